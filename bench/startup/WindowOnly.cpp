// kf_window_only: the program's main window without the work its created event does, for the
// start-up benchmark's breakdown. Without arguments it builds and shows the window alone; with
// --with-skin its created event applies skin 13 as the program's does. Neither fetches the version
// page, so what the program takes beyond these two is the version check. It stays open until it is
// ended from outside.
#include <QApplication>
#include <cstring>
#include <utility>

#include "app/MainWindow.h"
#include "startup/SkinInstall.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const bool withSkin = argc > 1 && std::strcmp(argv[1], "--with-skin") == 0;
    kf::MainWindowHandlers handlers;
    if (withSkin) {
        handlers.created = [] { kf::InstallSkin(13); };
    }
    kf::MainWindow window(std::move(handlers));
    window.show();
    return QApplication::exec();
}
