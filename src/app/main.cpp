// The process entry: the Qt application object, then the program's start routine.
#include <QApplication>

#include "app/ProgramStart.h"
#include "app/QtSeams.h"
#include "http/CurlLibrary.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // libcurl loads while the window is built: the version check needs it before the window shows.
    // Started after the platform plugin is loaded, so that the two do not wait for each other.
    const kf::CurlWarmUp curlWarmUp;
    kf::QtMessageBoxes boxes;
    kf::QtShellOpen shell;
    const kf::ProgramServices services {boxes, shell, kf::OnMainWindowCreated, {}};
    return kf::ProgramStart(services);
}
