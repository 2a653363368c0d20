#include "app/FirstPaintExit.h"
#include "app/Startup.h"
#include "app/mdiMain.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::unique_ptr<ll::mdiMain> main(ll::startUp());
    if (ll::exitRequested())
        return 0;
    return QApplication::exec();
}
