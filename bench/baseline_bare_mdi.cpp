// The yardstick for bench_startup: the least a Qt program with the same kind of main window
// does before its first paint. It ends after that paint by the same rule as Ledgerline
// (LEDGERLINE_EXIT_AFTER_FIRST_PAINT=1), taken from the same header-only piece; it links
// nothing but Qt Widgets.
//
// With --captions it also carries Ledgerline's menu bar and a tool bar of its twelve
// captions, without pictures: what showing that text costs any Qt program, for telling the
// program's own start from the price of its first text.
#include "app/FirstPaintExit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setCentralWidget(new QMdiArea(&window));
    if (QCoreApplication::arguments().contains(QStringLiteral("--captions"))) {
        for (const char *menu : {"&File", "&Log", "&Maintain", "&Reports", "&Window", "&Help"})
            window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Item"));
        auto *bar = new QToolBar(&window);
        window.addToolBar(bar);
        for (const char *caption : {"Exit", "Overview", "New Project", "Project List", "Task Entry", "Log View",
                                    "Materials", "Clients", "Employees", "Reports", "Mobile Log", "Help"}) {
            auto *button = new QToolButton(bar);
            button->setText(QString::fromLatin1(caption));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            bar->addWidget(button);
        }
    }
    ll::exitAfterFirstPaintIfAsked(&window);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    if (ll::exitRequested())
        return 0;
    return QApplication::exec();
}
