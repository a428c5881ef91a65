#include "app/pageviews/pageviews.h"
#include "app/scanview/pageorder.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"
#include "platform/pictureloader.h"

#include <QApplication>
#include <QDir>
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

bool TForm1::OpenPicture(const QString &utf8Path) {
    Workspace.ImageFileName = platform::systemPathForm(utf8Path);
    // No existence test first: the loader's own error names the path.
    const bool viewRestored = LoadPicture(Workspace.ImageFileName);
    UpdateBanner();
    return viewRestored;
}

void TForm1::ShowNeighbourPage(int step) {
    // The position follows the name last chosen, also one that failed to load, so that the next
    // key goes past a broken page; the built-in picture has no folder.
    const QString current = Workspace.ImageFileName;
    if (current.isEmpty() || current == BuiltInImageMark)
        return;
    const QFileInfo currentFile(current);
    const QString folder = currentFile.absolutePath();
    const QString next = neighbourPage(pageFileNames(folder), currentFile.fileName(), step);
    if (next.isEmpty()) {
        QApplication::beep();
        return;
    }
    platform::runGuarded([&] {
        // A page seen before comes back as it was left; a new one from its top.
        if (!OpenPicture(QDir(folder).filePath(next)))
            ui.Image1->move(ui.Image1->x(), kPictureTopAtStart);
    });
}

void TForm1::TurnPicture(int quarterTurns) {
    ui.Image1->setQuarterTurns(ui.Image1->quarterTurns() + quarterTurns);
    PrepareWholePicture();
    PageViewChanged();
    PrepareLineStep();
}

void TForm1::ScrollBar1Change() {
    ui.Image1->resize(ui.Image1->width(), ui.ScrollBar1->value());
    PrepareWholePicture();
}

void TForm1::PrepareWholePicture() {
    // Beyond what the reduced copy serves, the whole picture is decoded (or turned) here, under
    // the busy cursor and where a failure reaches the error box, never in the paint that
    // follows; a failure is tried again at the next zoom or turn.
    if (ui.Image1->needsWholePicture()) {
        const platform::BusyCursor busy;
        ui.Image1->picture();
    }
}

bool TForm1::LoadPicture(const QString &utf8Path) {
    const platform::BusyCursor busy;
    RememberPageView(); // the page being left, as it is left
    const PageKey page = pageKeyOf(utf8Path);
    const std::optional<PageView> view = RememberedPageView(page);
    // Turned first, so that the decode's scale is chosen for the page as it will be shown; the
    // turn goes back if the page cannot be shown.
    const int turnsBefore = ui.Image1->quarterTurns();
    auto turnBack = qScopeGuard([&] { ui.Image1->setQuarterTurns(turnsBefore); });
    if (view)
        ui.Image1->setQuarterTurns(view->quarterTurns);
    // The shown picture is replaced only once the new one is decoded completely. A large JPEG
    // is decoded at the scale the zoom values up to the served one need; its whole waits.
    platform::PictureForView loaded = platform::loadPictureForView(
        utf8Path, [this](QSize upright) { return ui.Image1->decodeScaleFor(upright); });
    if (loaded.decodeFull)
        ui.Image1->setDeferredPicture(loaded.fullSize, std::move(loaded.picture),
                                      std::move(loaded.decodeFull));
    else
        ui.Image1->setPicture(std::move(loaded.picture));
    turnBack.dismiss();
    PageViews->shown = page;
    if (view)
        ShowPageView(*view);
    PrepareLineStep();
    return view.has_value();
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
