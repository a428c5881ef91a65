/*
 * Builds the main window around the Qt event loop, and hands the loop's exit code back as the
 * program's.
 */
#include "app/prefetch/programend.h"
#include "app/recovery/recoverystore.h"
#include "app/resume/resumefolder.h"
#include "app/unit1.h"
#include "app/window/windowsizing.h"
#include "platform/hugepages.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv);
    QApplication::setApplicationName(platform::kApplicationTitle);
    // Ties the window to the installed menu entry (its icon in docks and task switchers).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillora.Quillora"));
    QApplication app(argc, argv);
    // applicationDirPath() needs the application object, so the folders are asked for only after
    // it exists.
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    int code = 0;
    {
        // The inner block destroys the form while app still lives, and before the check for
        // decodes left running.
        TForm1 form(chooseResumeFolder(programFolder, configFolder),
                    recoveryFolderFor(programFolder), configFolder);
        form.WindowSize->showMainWindow();
        code = app.exec();
    }
    endNowIfDecodesLeftRunning(code);
    return code;
}
