#include "app/linestep/linestep.h"
#include "app/pages/paging.h"
#include "app/pageviews/pageviews.h"
#include "app/prefetch/decodeahead.h"
#include "app/scanview/pageorder.h"
#include "app/scanview/wholepicture.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"
#include "platform/pictureloader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// A whole picture larger than this is made by the worker: its decode would hold the window
// (0.8 s for 140 megapixels); a smaller one is made in the handler, in some tens of ms.
constexpr qint64 kWholePictureWaitedPixels = qint64(12) << 20;

} // namespace

void TForm1::Button1Click() {
    Workspace.ImageFileName = ExecuteFileDialog(OpenDialog1());
    if (Workspace.ImageFileName.isEmpty()) {
        Pages->forgetChosenPage(); // no file, so no page of one
        platform::ShowMessage(QStringLiteral("Передумали открывать? ;("));
        return;
    }
    OpenPicture(Workspace.ImageFileName);
}

void TForm1::OpenPicture(const QString &utf8Path) {
    // No existence test first: the loader's own error names the path. A file of several pages
    // opens at its first.
    Pages->openFile(utf8Path, ui.Image1->y());
}

void TForm1::TurnPicture(int quarterTurns) {
    // A first frame is no picture to turn; a failure reaches the error box here, not in a paint.
    platform::runGuarded([this] { PagesAhead->ensureShownPicture(); });
    ui.Image1->setQuarterTurns(ui.Image1->quarterTurns() + quarterTurns);
    PrepareWholePicture();
    PagesAhead->pageShown(); // the neighbours, turned too
    PagesAhead->askForShownPicture();
    Views->changed();
    LineSteps->prepare();
}

void TForm1::ScrollBar1Change() {
    // A page shown by its first frame gets its picture first, to be drawn at the new size; should
    // that fail, the error box says so and the frame is drawn enlarged.
    platform::runGuarded([this] { PagesAhead->ensureShownPicture(); });
    ui.Image1->resize(ui.Image1->width(), ui.ScrollBar1->value());
    PrepareWholePicture();
    PagesAhead->pageShown(); // the neighbours, at this zoom
    PagesAhead->askForShownPicture();
}

void TForm1::StartWholePictures() {
    WholePictures =
        std::make_unique<WholePictureMaker>([this](const platform::PictureBox::WholePictureJob &job,
                                                   QImage whole, std::exception_ptr failure) {
            // On the worker's thread; the window outlives it (it stops with the window).
            QMetaObject::invokeMethod(
                this,
                [this, picture = job.picture, turns = job.quarterTurns, whole = std::move(whole),
                 failure]() mutable {
                    platform::runGuarded(
                        [&] { WholePictureLanded(picture, turns, std::move(whole), failure); });
                },
                Qt::QueuedConnection);
        });
}

bool TForm1::WholePictureWaits(QSize size) const {
    return WholePictures && qint64(size.width()) * size.height() > kWholePictureWaitedPixels;
}

void TForm1::PrepareWholePicture() {
    // Beyond what the reduced copy serves, the whole picture is decoded (or turned) here, under
    // the busy cursor and where a failure reaches the error box, never in the paint that
    // follows; a failure is tried again at the next zoom or turn. A large one is made by the
    // worker, the reduced copy shown enlarged until it lands.
    if (ui.Image1->needsWholePicture()) {
        if (WholePictureWaits(ui.Image1->pictureSize())) {
            if (std::optional<platform::PictureBox::WholePictureJob> job =
                    ui.Image1->wholePictureJob())
                WholePictures->request(std::move(*job));
        } else {
            const platform::BusyCursor busy;
            ui.Image1->picture();
        }
    }
    ui.Image1->renderShownPart(); // a rendered page, at the size now drawn
}

void TForm1::WholePictureLanded(quint64 picture, int quarterTurns, QImage whole,
                                std::exception_ptr failure) {
    if (picture != ui.Image1->pictureSerial())
        return; // another page meanwhile
    if (failure)
        std::rethrow_exception(failure); // the reduced copy goes on showing; the next step retries
    ui.Image1->setWholePicture(picture, quarterTurns, std::move(whole));
    PrepareWholePicture(); // turned meanwhile, or zoomed back: whatever is owed now
}
