// The yardstick for bench_startup: the least a Qt program with the same kind of main window
// does before its first paint. It ends after that paint by the same rule as Ledgerline
// (LEDGERLINE_EXIT_AFTER_FIRST_PAINT=1), taken from the same header-only piece; it links
// nothing but Qt Widgets.
#include "app/FirstPaintExit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setCentralWidget(new QMdiArea(&window));
    ll::exitAfterFirstPaintIfAsked(&window);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    if (ll::exitRequested())
        return 0;
    return QApplication::exec();
}
