/*
 * Keeps page counts by path, each valid only for the stamp its file had when counted. Counts come
 * from countOr(), which counts on demand, and from decodeCountedPage(), which notes what a decode
 * found. Both take the stamp before and after the slow work and keep the result only if the two
 * agree.
 */
#include "app/pages/pagecounts.h"

#include "platform/fileerrors.h"

namespace {

// Past this many files the counts are forgotten: a folder is paged through, not the disk.
constexpr qsizetype kFilesKept = 512;

} // namespace

int PageCounts::countOr(const QString &path, int otherwise) {
    const platform::FileStamp before = platform::fileStamp(path);
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_entries.constFind(path);
        if (found != m_entries.cend() && found->stamp == before)
            return found->count.value_or(otherwise);
    }
    Entry entry{before, std::nullopt};
    try {
        // A PlatformError leaves the count empty, and that is kept as well, so a damaged file is
        // not tried again while its stamp and entry last.
        entry.count = m_count(path);
    } catch (const platform::PlatformError &) {
    }
    if (platform::fileStamp(path) == before)
        keep(path, entry);
    return entry.count.value_or(otherwise);
}

void PageCounts::note(const QString &path, const platform::FileStamp &stamp, int count) {
    keep(path, {stamp, count});
}

std::optional<int> PageCounts::known(const QString &path, const platform::FileStamp &stamp) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(path);
    if (found == m_entries.cend() || found->stamp != stamp)
        return std::nullopt;
    // A kept failure is empty too, so the caller cannot tell it from an unknown file.
    return found->count;
}

void PageCounts::keep(const QString &path, const Entry &entry) {
    if (!entry.stamp.exists)
        return;
    const std::lock_guard lock(m_mutex);
    // A 513th file empties the table first; a new count for a file already in it just replaces the
    // entry.
    if (m_entries.size() >= kFilesKept && !m_entries.contains(path))
        m_entries.clear();
    m_entries.insert(path, entry);
}

PageForView decodeCountedPage(PageCounts &counts, const PageRef &page, const ViewFrame &frame,
                              const platform::ReadProgress &progress) {
    const platform::FileStamp before = platform::fileStamp(page.path);
    // A PDF's count comes with the document the page is rendered from: only a picture's is
    // looked up.
    PageForView decoded = decodePageForView(page, frame, progress, counts.known(page.path, before));
    if (platform::fileStamp(page.path) == before)
        counts.note(page.path, before, decoded.pageCount);
    return decoded;
}
