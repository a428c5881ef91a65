#include "app/scanview/pagedecode.h"
#include "app/scanview/pageorder.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>

namespace {

// Where the picture's top lies at start; a new page is shown from here, to be read from its top.
constexpr int kPictureTopAtStart = 0;

} // namespace

void TForm1::Button1Click() {
    Workspace.ImageFileName = ExecuteFileDialog(OpenDialog1());
    if (Workspace.ImageFileName.isEmpty()) {
        platform::ShowMessage(QStringLiteral("Передумали открывать? ;("));
        return;
    }
    OpenPicture(Workspace.ImageFileName);
}

void TForm1::OpenPicture(const QString &utf8Path) {
    Workspace.ImageFileName = utf8Path;
    // No existence test first: the loader's own error names the path.
    LoadPicture(utf8Path);
    UpdateBanner();
}

QString TForm1::NeighbourPagePath(int step) const {
    // The position follows the name last chosen, also one that failed to load, so that the next
    // key goes past a broken page; the built-in picture has no folder.
    const QString current = Workspace.ImageFileName;
    if (current.isEmpty() || current == BuiltInImageMark)
        return QString();
    const QFileInfo currentFile(current);
    const QString folder = currentFile.absolutePath();
    const QString next = neighbourPage(pageFileNames(folder), currentFile.fileName(), step);
    return next.isEmpty() ? QString() : QDir(folder).filePath(next);
}

void TForm1::ShowNeighbourPage(int step) {
    const QString current = Workspace.ImageFileName;
    if (current.isEmpty() || current == BuiltInImageMark)
        return;
    const QString next = NeighbourPagePath(step);
    if (next.isEmpty()) {
        QApplication::beep();
        return;
    }
    platform::runGuarded([&] {
        OpenPicture(next);
        ui.Image1->move(ui.Image1->x(), kPictureTopAtStart);
    });
}

void TForm1::TurnPicture(int quarterTurns) {
    // A first frame is no picture to turn; a failure reaches the error box here, not in a paint.
    platform::runGuarded([this] { EnsureShownPicture(); });
    ui.Image1->setQuarterTurns(ui.Image1->quarterTurns() + quarterTurns);
    PageShown(); // the neighbours, turned too
}

void TForm1::ScrollBar1Change() {
    // A page shown by its first frame gets its picture first, to be drawn at the new size; should
    // that fail, the error box says so and the frame is drawn enlarged.
    platform::runGuarded([this] { EnsureShownPicture(); });
    ui.Image1->resize(ui.Image1->width(), ui.ScrollBar1->value());
    PageShown(); // the neighbours, at this zoom
    // Beyond what the reduced decode serves, the whole picture is decoded (or turned) here,
    // where a failure reaches the error box, rather than in the paint that follows.
    if (ui.Image1->needsWholePicture()) {
        const platform::BusyCursor busy;
        ui.Image1->picture();
    }
}

void TForm1::LoadPicture(const QString &utf8Path) {
    // Also when it fails: its neighbours are the next key's pages all the same.
    const auto shown = qScopeGuard([this] { PageShown(); });
    if (ShowPrefetchedPage(utf8Path))
        return;
    const platform::BusyCursor busy;
    // The shown picture is replaced only once the new one is decoded completely. A large JPEG
    // is decoded at the scale the zoom values up to the served one need; its whole waits.
    QElapsedTimer took;
    took.start();
    ui.Image1->setPrepared(decodePageForBox(utf8Path, ui.Image1->boxGeometry()));
    PageDecodedOnDemand(utf8Path, std::chrono::nanoseconds(took.nsecsElapsed()));
}

void TForm1::ShowBuiltInPicture() {
    const QString resource = QStringLiteral(":/sample_page.jpg");
    QImageReader reader(resource);
    const QSize fullSize = reader.size();
    // Half size comes straight from the decoder (libjpeg scales while decoding) and serves the
    // zoom values up to 1408; the full decode waits until a larger zoom or a caller needs it.
    reader.setScaledSize(fullSize / 2);
    QImage half = reader.read();
    if (half.isNull()) {
        ui.Image1->setPicture(QImage(resource));
        return;
    }
    ui.Image1->setDeferredPicture(fullSize, std::move(half),
                                  [resource] { return QImage(resource); });
}
