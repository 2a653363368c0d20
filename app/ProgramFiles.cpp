#include "app/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ll {

QString programFile(const QString &name, const QString &programFolder)
{
    const QString beside = QDir(programFolder).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // Where the build installs the files the same on every architecture, seen from the program.
    const QString shared = QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(LL_SHARED_DATA_FROM_PROGRAM "/") + name));
    return QFileInfo::exists(shared) ? shared : beside;
}

QString programFile(const QString &name)
{
    return programFile(name, QCoreApplication::applicationDirPath());
}

} // namespace ll
