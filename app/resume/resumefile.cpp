#include "app/pages/paging.h"
#include "app/resume/resumeformat.h"
#include "app/textpane/textcodec.h"
#include "app/textpane/textfile.h"
#include "app/unit1.h"
#include "platform/textfiles.h"

#include <QFileInfo>
#include <QSet>

namespace {

// Far beyond two paths, yet a bound: a stray huge file beside the program cannot eat memory.
constexpr qint64 kMaxResumeFileBytes = qint64(64) * 1024 * 1024;

// The temporaries that saves killed in an earlier run left beside these files; one that a running
// window is writing is kept.
void removeLeftoverTemporaries(const QStringList &files) {
    QSet<QString> folders;
    for (const QString &file : files) {
        if (file.isEmpty() || file == NotSpecifiedMark)
            continue;
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder)) {
            folders.insert(folder);
            platform::removeStaleSaveTemporaries(platform::ToSystemPath(folder));
        }
    }
}

} // namespace

void TForm1::WriteResumeFile() {
    const QString path = ResumeFilePath();
    platform::saveWholeFile(
        platform::ToSystemPath(path),
        formatResumeFile(Workspace.TextFileName.toUtf8(), Workspace.ImageFileName.toUtf8()),
        platform::FileErrorTexts::Sequential, path);
}

void TForm1::ReadResumeFile() {
    const QString path = ResumeFilePath();
    const ResumeLines lines = parseResumeFile(platform::readRegularFile(
        platform::ToSystemPath(path), kMaxResumeFileBytes, platform::FileErrorTexts::Sequential,
        path, QStringLiteral("Файл \"%1\" слишком велик: больше 64 МБ").arg(path)));
    Workspace.TextFileName = decodeUtf8(lines.textFileName);
    Workspace.ImageFileName = decodeUtf8(lines.imageFileName);
}

void TForm1::RestoreWorkspace() {
    // Only regular files count as present: a FIFO would block and a device read without end.
    if (platform::regularFileExists(platform::ToSystemPath(ResumeFilePath())))
        ReadResumeFile();
    removeLeftoverTemporaries({ResumeFilePath(), Workspace.TextFileName});
    if (platform::regularFileExists(platform::ToSystemPath(Workspace.TextFileName))) {
        const QString name = Workspace.TextFileName;
        // Unbound until its text is in the pane: should the read fail, a quick save must not
        // overwrite that file with the sample line.
        Workspace.TextFileName = NotSpecifiedMark;
        const DecodedTextFile decoded = readTextFile(name);
        ui.Memo1->setPlainText(decoded.text);
        Workspace.TextFileName = name;
        TextFileShown(decoded);
    }
    if (platform::regularFileExists(platform::ToSystemPath(Workspace.ImageFileName)))
        Pages->restorePicture(Workspace.ImageFileName);
}
