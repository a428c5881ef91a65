#pragma once

#include "app/pages/pagesource.h"
#include "platform/filestamp.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// How many pages each file holds, counted once for each state of the file (its stamp): paging
// and the decode ahead ask again and again, and a damaged PDF or a TIFF of many thousand pages
// takes seconds to open and count. A file written meanwhile is counted afresh. Any thread; a
// count runs outside the lock, so that no thread waits on another's count.
class PageCounts {
public:
    // The file's count; throws PlatformError when it cannot be counted.
    using Count = std::function<int(const QString &path)>;
    explicit PageCounts(Count count = pageCount) : m_count(std::move(count)) {}

    // The count, or `otherwise` where the file cannot be counted.
    int countOr(const QString &path, int otherwise);
    // A count found while the file had this stamp (by a decode of one of its pages).
    void note(const QString &path, const platform::FileStamp &stamp, int count);
    // The count kept for the file with this stamp, if any; counts nothing.
    std::optional<int> known(const QString &path, const platform::FileStamp &stamp);

private:
    struct Entry {
        platform::FileStamp stamp;
        std::optional<int> count; // empty: the file could not be counted
    };
    void keep(const QString &path, const Entry &entry);

    const Count m_count;
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

// The page decoded for the view, its file's count noted when the file stayed the same meanwhile.
PageForView decodeCountedPage(PageCounts &counts, const PageRef &page, const ViewFrame &frame,
                              const platform::ReadProgress &progress = {});
