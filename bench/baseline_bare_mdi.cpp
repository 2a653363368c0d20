// The yardstick for bench_startup: the least a Qt program with the same kind of main window
// does before its first paint. It ends after that paint under the same variable Ledgerline
// honours, LEDGERLINE_EXIT_AFTER_FIRST_PAINT=1.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>
#include <QTimer>

namespace {

class FirstPaintExit final : public QObject {
public:
    // Watches the whole application: the frame itself may be covered by its children, so
    // the first paint of any widget of the window counts.
    explicit FirstPaintExit(QWidget *window) : QObject(window), m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_done = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setCentralWidget(new QMdiArea(&window));
    if (qEnvironmentVariableIntValue("LEDGERLINE_EXIT_AFTER_FIRST_PAINT") == 1)
        new FirstPaintExit(&window);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return QApplication::exec();
}
