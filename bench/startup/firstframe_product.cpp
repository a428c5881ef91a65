// The program's own start, step for step as in main.cpp, reporting its first painted frame.
#include "app/unit1.h"
#include "firstframe.h"
#include "platform/hugepages.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv);
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication app(argc, argv);
    QTemporaryDir noResumeFile;
    TForm1 form(noResumeFile.path());
    FirstFrameProbe probe;
    form.ui.Image1->installEventFilter(&probe);
    form.show();
    return app.exec();
}
