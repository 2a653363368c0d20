#include "app/FirstPaintExit.h"
#include "app/Startup.h"
#include "app/mdiMain.h"

#include <QApplication>
#include <QCommandLineParser>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A database file may be named after the options, as the desktop does on a double-click.
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The database file to open."));
    parser.parse(QCoreApplication::arguments());
    std::unique_ptr<ll::mdiMain> main(ll::startUp(parser.positionalArguments().value(0)));
    if (ll::exitRequested())
        return 0;
    return QApplication::exec();
}
