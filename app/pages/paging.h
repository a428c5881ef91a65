#pragma once

#include "app/pages/pageonscreen.h"
#include "app/pages/pageref.h"
#include "app/pageviews/pageviewstore.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PageCounts;
class SettingsStore;
namespace platform {
class PictureBox;
}

// What paging asks of the rooms beside it while it turns to a page, in the order it asks.
struct PagingPartners {
    // The page views: the page being left is noted as it is left; a page seen before has a view.
    std::function<void()> leavingPage;
    std::function<std::optional<PageView>(const PageKey &)> rememberedView;
    std::function<void(const PageView &)> showView;
    // The decode ahead: the page shown from what was decoded ahead, with its file's page count,
    // or nothing when it is not ready; a page decoded here instead, and how long that took.
    std::function<std::optional<int>(const PageRef &, int boxTop)> showDecodedAhead;
    std::function<void(const PageRef &, std::chrono::nanoseconds)> decodedHere;
    std::function<void()> pageTried; // a page was shown, or failed to be
    // The line step: a page came up, its profile may be made ahead.
    std::function<void()> pageCameUp;
};

// Paging through the pages of a folder, and through the pages inside its PDFs and multi-page
// TIFFs, as if each were a picture of the folder. The one owner of the page on screen and of
// the paging position (the page last chosen, of the file named last chosen), and of the files'
// page counts; the name itself is the window's (WorkspaceState), set here as a page is chosen.
class Paging : public QObject {
    Q_OBJECT

public:
    // chosenFile: the name last chosen (a path, BuiltInImageMark, or empty), which the handlers
    // set too.
    Paging(platform::PictureBox &box, SettingsStore &settings, QString &chosenFile,
           PagingPartners partners);
    ~Paging() override;

    const PageOnScreen &onScreen() const { return m_onScreen; }
    // The page last chosen: the name last chosen and the page within it, of how many; where
    // paging goes on from, also past a page that failed.
    PageRef chosenPage() const;
    const PageInFile &chosenInFile() const { return m_chosen; }
    // Files' page counts by their stamp, shared with the decodes on a worker.
    const std::shared_ptr<PageCounts> &pageCounts() const { return m_counts; }

    void forgetChosenPage();                            // no file chosen, so no page of one
    void openFile(const QString &utf8Path, int boxTop); // newly chosen: its first page
    void showBuiltInPicture();                          // the sample page embedded in the program
    void restorePicture(const QString &utf8Path);       // at start: the page of it last shown
    void loadPicture(const QString &utf8Path);          // the first page into the box, as it stands
    // Chosen, decoded, shown, banner updated; true when the page came back at its remembered view.
    bool showPage(const PageRef &page, int boxTop);
    // Decoded for the box as it will stand, or at the page's remembered view; true for the latter.
    bool loadPage(const PageRef &page, int boxTop);
    std::optional<PageRef> neighbourPage(int step) const; // of the last chosen; none at an end
    void showNeighbourPage(int step); // the next (1) or previous (-1) page of the folder

signals:
    void chosenPageShown(); // the banner names the page chosen

private:
    void rememberShownPage(); // for the next start, in the settings

    platform::PictureBox &m_box;
    SettingsStore &m_settings;
    QString &m_chosenFile;
    PagingPartners m_partners;
    PageOnScreen m_onScreen;
    PageInFile m_chosen;
    std::shared_ptr<PageCounts> m_counts;
};
