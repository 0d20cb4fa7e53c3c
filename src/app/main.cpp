// The process entry: the Qt application object, then the program's start routine.
#include <QApplication>

#include "app/ProgramStart.h"
#include "app/QtSeams.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // libcurl is loaded by the version check's first request, on the check's own thread once the
    // window is shown, so that it slows neither the building of the window nor its first showing.
    kf::QtMessageBoxes boxes;
    kf::QtShellOpen shell;
    const kf::ProgramServices services {boxes, shell, kf::OnMainWindowCreated, {}};
    return kf::ProgramStart(services);
}
