// Paging through the pages of a folder, and through the pages inside its PDFs and multi-page
// TIFFs, as if each were a picture of the folder.
#include "app/linestep/linestep.h"
#include "app/pages/pagecounts.h"
#include "app/pages/pagememory.h"
#include "app/pages/pagesource.h"
#include "app/pages/preparedpage.h"
#include "app/pageviews/pageviews.h"
#include "app/scanview/pageorder.h"
#include "app/settings/settingsstore.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/handlerguard.h"
#include "platform/pathform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// Where the picture's top lies at start; a new page is shown from here, to be read from its top.
constexpr int kPictureTopAtStart = 0;

} // namespace

PageRef TForm1::ShownPage() const {
    return {Workspace.ImageFileName, ImagePage.index};
}

ViewFrame TForm1::PageFrame(int boxTop) const {
    const QRect box(QPoint(0, 0), ui.Image1->size());
    const QRect area(QPoint(-ui.Image1->x(), -boxTop), ui.Image1->parentWidget()->size());
    return {ui.Image1->size(), area & box, ui.Image1->quarterTurns(),
            ui.Image1->devicePixelRatioF()};
}

int TForm1::ShowPreparedPage(PreparedPage page) {
    if (page.rendered)
        ui.Image1->setRenderedPage(std::move(page.rendered), std::move(page.rendering.picture),
                                   std::move(page.rendering.decodeFull));
    else
        ui.Image1->setPrepared(std::move(page.picture));
    return page.pageCount;
}

bool TForm1::LoadPage(const PageRef &page, int boxTop) {
    // Also when it fails: its neighbours are the next key's pages all the same.
    const auto shown = qScopeGuard([this] { PageShown(); });
    Views->remember(); // the page being left, as it is left
    const PageKey key = pageKeyOf(page.path, page.index);
    const std::optional<PageView> view = Views->remembered(key);
    // Turned first, so that the decode's scale is chosen for the page as it will be shown; the
    // turn goes back if the page cannot be shown.
    const int turnsBefore = ui.Image1->quarterTurns();
    auto turnBack = qScopeGuard([&] { ui.Image1->setQuarterTurns(turnsBefore); });
    if (view)
        ui.Image1->setQuarterTurns(view->quarterTurns);
    const int top = view ? view->position.y() : boxTop;
    std::optional<int> count = ShowPrefetchedPage(page, top);
    if (!count) {
        const platform::BusyCursor busy;
        // The shown picture is replaced only once the new page is decoded (or rendered)
        // completely.
        QElapsedTimer took;
        took.start();
        const ViewFrame frame = PageFrame(top);
        count =
            ShowPreparedPage(preparePage(decodeCountedPage(*FilePageCounts, page, frame), frame));
        PageDecodedOnDemand(page, std::chrono::nanoseconds(took.nsecsElapsed()));
    }
    turnBack.dismiss();
    OnScreen.replace(page, *count, key);
    if (view)
        Views->show(*view);
    LineSteps->prepare();
    return view.has_value();
}

void TForm1::LoadPicture(const QString &utf8Path) {
    LoadPage({utf8Path, 0}, ui.Image1->y());
}

bool TForm1::ShowPage(const PageRef &chosen, int boxTop) {
    // Named in the system's form, as the dialog names it.
    const PageRef page{platform::systemPathForm(chosen.path), chosen.index};
    // The position follows the page last chosen, also one that failed to show, so that the next
    // key goes past it; a file that cannot even be counted is passed as one page.
    const bool sameFile = page.path == Workspace.ImageFileName;
    const int countBefore = sameFile ? ImagePage.count : 1;
    Workspace.ImageFileName = page.path;
    ImagePage = {page.index, countBefore};
    // Counted by the decode that showed it; counted apart only when the page failed.
    bool viewRestored = false;
    try {
        viewRestored = LoadPage(page, boxTop);
    } catch (...) {
        ImagePage.count = FilePageCounts->countOr(page.path, countBefore);
        throw;
    }
    ImagePage.count = OnScreen.count();
    UpdateBanner();
    RememberShownPage();
    return viewRestored;
}

std::optional<PageRef> TForm1::NeighbourPage(int step) const {
    // The built-in picture has no folder.
    const QString current = Workspace.ImageFileName;
    if (current.isEmpty() || current == BuiltInImageMark)
        return std::nullopt;
    const QString folder = QFileInfo(current).absolutePath();
    // Counted afresh for a file changed since, as the folder is read afresh: pages scanned into
    // the file meanwhile count.
    PageCounts &counts = *FilePageCounts;
    const int count = counts.countOr(current, ImagePage.count);
    return neighbourPageOf(pageFileNames(folder), {current, ImagePage.index}, count, step,
                           [&counts](const QString &path) { return counts.countOr(path, 1); });
}

void TForm1::ShowNeighbourPage(int step) {
    const QString current = Workspace.ImageFileName;
    if (current.isEmpty() || current == BuiltInImageMark)
        return;
    const std::optional<PageRef> next = NeighbourPage(step);
    if (!next) {
        QApplication::beep();
        return;
    }
    platform::runGuarded([&] {
        // A page seen before comes back as it was left; a new one from its top.
        if (!ShowPage(*next, kPictureTopAtStart))
            ui.Image1->move(ui.Image1->x(), kPictureTopAtStart);
    });
}

void TForm1::RestorePicture(const QString &utf8Path) {
    const int count = FilePageCounts->countOr(utf8Path, 1);
    const int remembered = rememberedPage(Settings->section(kPageMemorySection),
                                          platform::canonicalSystemPath(utf8Path));
    ImagePage = {qBound(0, remembered, count - 1), count};
    LoadPage({utf8Path, ImagePage.index}, ui.Image1->y());
}

void TForm1::RememberShownPage() {
    if (!OnScreen.isFile() || OnScreen.count() <= 1)
        return;
    Settings->setSection(kPageMemorySection,
                         rememberPage(Settings->section(kPageMemorySection),
                                      platform::canonicalSystemPath(OnScreen.page().path),
                                      OnScreen.page().index),
                         pageMemoryMerge());
}
