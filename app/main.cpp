#include "app/FirstPaintExit.h"
#include "app/Startup.h"
#include "app/mdiMain.h"

#include <QApplication>
#include <QCommandLineParser>

#include <malloc.h>
#include <memory>

int main(int argc, char *argv[])
{
    // Long work runs on threads of their own. glibc would give each such thread a heap of its
    // own, whose free memory it never gives back: a long report read beside the window left
    // ten megabytes behind after its preview closed. One heap for the program gives it back.
    mallopt(M_ARENA_MAX, 1);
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
