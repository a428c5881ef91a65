#include "app/pages/paging.h"

#include "app/pages/pagecounts.h"
#include "app/pages/pagememory.h"
#include "app/pages/pagesource.h"
#include "app/pages/preparedpage.h"
#include "app/scanview/pageorder.h"
#include "app/settings/settingsstore.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/handlerguard.h"
#include "platform/pathform.h"
#include "platform/picturebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>

namespace {

// Where the picture's top lies at start; a new page is shown from here, to be read from its top.
constexpr int kPictureTopAtStart = 0;

} // namespace

Paging::Paging(platform::PictureBox &box, SettingsStore &settings, QString &chosenFile,
               PagingPartners partners)
    : m_box(box), m_settings(settings), m_chosenFile(chosenFile), m_partners(std::move(partners)),
      m_counts(std::make_shared<PageCounts>()) {}

Paging::~Paging() = default;

PageRef Paging::chosenPage() const {
    return {m_chosenFile, m_chosen.index};
}

void Paging::forgetChosenPage() {
    m_chosen = {};
}

void Paging::openFile(const QString &utf8Path, int boxTop) {
    m_chosen = {}; // a file newly chosen, even under the shown one's name
    showPage({utf8Path, 0}, boxTop);
}

void Paging::showBuiltInPicture() {
    m_onScreen.clear();
    const QString resource = QStringLiteral(":/sample_page.jpg");
    QImageReader reader(resource);
    const QSize fullSize = reader.size();
    // Half size comes straight from the decoder (libjpeg scales while decoding) and serves the
    // zoom values up to 1408; the full decode waits until a larger zoom or a caller needs it.
    reader.setScaledSize(fullSize / 2);
    QImage half = reader.read();
    if (half.isNull()) {
        m_box.setPicture(QImage(resource));
        return;
    }
    m_box.setDeferredPicture(fullSize, std::move(half), [resource] { return QImage(resource); });
}

bool Paging::loadPage(const PageRef &page, int boxTop) {
    // Also when it fails: its neighbours are the next key's pages all the same.
    const auto shown = qScopeGuard([this] { m_partners.pageTried(); });
    m_partners.leavingPage(); // the page being left, as it is left
    const PageKey key = pageKeyOf(page.path, page.index);
    const std::optional<PageView> view = m_partners.rememberedView(key);
    // Turned first, so that the decode's scale is chosen for the page as it will be shown; the
    // turn goes back if the page cannot be shown.
    const int turnsBefore = m_box.quarterTurns();
    auto turnBack = qScopeGuard([&] { m_box.setQuarterTurns(turnsBefore); });
    if (view)
        m_box.setQuarterTurns(view->quarterTurns);
    const int top = view ? view->position.y() : boxTop;
    std::optional<int> count = m_partners.showDecodedAhead(page, top);
    if (!count) {
        const platform::BusyCursor busy;
        // The shown picture is replaced only once the new page is decoded (or rendered)
        // completely.
        QElapsedTimer took;
        took.start();
        const ViewFrame frame = pageFrameOf(m_box, top);
        count =
            showPreparedPage(m_box, preparePage(decodeCountedPage(*m_counts, page, frame), frame));
        m_partners.decodedHere(page, std::chrono::nanoseconds(took.nsecsElapsed()));
    }
    turnBack.dismiss();
    m_onScreen.replace(page, *count, key);
    if (view)
        m_partners.showView(*view);
    m_partners.pageCameUp();
    return view.has_value();
}

void Paging::loadPicture(const QString &utf8Path) {
    loadPage({utf8Path, 0}, m_box.y());
}

bool Paging::showPage(const PageRef &chosen, int boxTop) {
    // Named in the system's form, as the dialog names it.
    const PageRef page{platform::systemPathForm(chosen.path), chosen.index};
    // The position follows the page last chosen, also one that failed to show, so that the next
    // key goes past it; a file that cannot even be counted is passed as one page.
    const bool sameFile = page.path == m_chosenFile;
    const int countBefore = sameFile ? m_chosen.count : 1;
    m_chosenFile = page.path;
    m_chosen = {page.index, countBefore};
    // Counted by the decode that showed it; counted apart only when the page failed.
    bool viewRestored = false;
    try {
        viewRestored = loadPage(page, boxTop);
    } catch (...) {
        m_chosen.count = m_counts->countOr(page.path, countBefore);
        throw;
    }
    m_chosen.count = m_onScreen.count();
    emit chosenPageShown();
    rememberShownPage();
    return viewRestored;
}

std::optional<PageRef> Paging::neighbourPage(int step) const {
    // The built-in picture has no folder.
    const QString current = m_chosenFile;
    if (current.isEmpty() || current == BuiltInImageMark)
        return std::nullopt;
    const QString folder = QFileInfo(current).absolutePath();
    // Counted afresh for a file changed since, as the folder is read afresh: pages scanned into
    // the file meanwhile count.
    PageCounts &counts = *m_counts;
    const int count = counts.countOr(current, m_chosen.count);
    return neighbourPageOf(pageFileNames(folder), {current, m_chosen.index}, count, step,
                           [&counts](const QString &path) { return counts.countOr(path, 1); });
}

void Paging::showNeighbourPage(int step) {
    const QString current = m_chosenFile;
    if (current.isEmpty() || current == BuiltInImageMark)
        return;
    const std::optional<PageRef> next = neighbourPage(step);
    if (!next) {
        QApplication::beep();
        return;
    }
    platform::runGuarded([&] {
        // A page seen before comes back as it was left; a new one from its top.
        if (!showPage(*next, kPictureTopAtStart))
            m_box.move(m_box.x(), kPictureTopAtStart);
    });
}

void Paging::restorePicture(const QString &utf8Path) {
    const int count = m_counts->countOr(utf8Path, 1);
    const int remembered = rememberedPage(m_settings.section(kPageMemorySection),
                                          platform::canonicalSystemPath(utf8Path));
    m_chosen = {qBound(0, remembered, count - 1), count};
    loadPage({utf8Path, m_chosen.index}, m_box.y());
}

void Paging::rememberShownPage() {
    if (!m_onScreen.isFile() || m_onScreen.count() <= 1)
        return;
    m_settings.setSection(kPageMemorySection,
                          rememberPage(m_settings.section(kPageMemorySection),
                                       platform::canonicalSystemPath(m_onScreen.page().path),
                                       m_onScreen.page().index),
                          pageMemoryMerge());
}
