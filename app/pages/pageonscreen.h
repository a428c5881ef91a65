#pragma once

#include "app/pages/pageref.h"
#include "app/pageviews/pageviewstore.h"

// The page actually on screen: its file, its page, how many pages the file had and the key its
// view is kept under. Only a page that was shown replaces it; a page chosen that failed to show
// leaves it as it was (that one is only the paging position, ImageFileName's). The zoom, the
// turn, the page views, the decode ahead and the line step ask it; nothing but pages/ writes it.
class PageOnScreen {
public:
    // False for the built-in picture: no file, no view of its own.
    bool isFile() const { return !m_page.path.isEmpty(); }
    const PageRef &page() const { return m_page; }
    int count() const { return m_count; }
    const PageKey &viewKey() const { return m_viewKey; }
    bool is(const PageRef &page) const { return isFile() && m_page == page; }

    void replace(const PageRef &page, int count, const PageKey &viewKey) {
        m_page = page;
        m_count = count;
        m_viewKey = viewKey;
    }
    void clear() { *this = PageOnScreen(); } // the built-in picture is shown

private:
    PageRef m_page;
    int m_count = 1;
    PageKey m_viewKey;
};
