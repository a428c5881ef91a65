/*
 * Keeps page views in a list ordered from oldest to newest and carries it to and from JSON. A page
 * remembered again moves to the end, and what exceeds the capacity is dropped from the front.
 * toJson writes the list in that order and fromJson feeds it back through remember, so the order
 * of age survives the round trip.
 */
#include "app/pageviews/pageviewstore.h"
#include "platform/pathform.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The zoom slider's range.
constexpr int kLeastZoom = 1;
constexpr int kMostZoom = 5000;
// Far beyond any window: a position outside this is not one the program left.
constexpr double kFarthest = 1e7;

// Nothing unless the value is a number without a fraction from least to most, both included: as a
// zoom, 100 and 5000 pass, while 2.5, 5001 and the text "100" do not. The range is checked before
// the cast, because converting a double that qint64 cannot hold is undefined.
std::optional<qint64> wholeNumber(const QJsonValue &value, double least, double most) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < least || number > most)
        return std::nullopt;
    return qint64(number);
}

} // namespace

// For a path that is no existing file the key comes back unfilled. Otherwise it records the file's
// size and modification time as they are at this call, beside the path and the page's index from
// 0.
PageKey pageKeyOf(const QString &path, int page) {
    const QFileInfo file(path);
    PageKey key;
    if (!file.isFile())
        return key;
    key.path = platform::canonicalSystemPath(path);
    key.size = file.size();
    key.modified = file.lastModified().toMSecsSinceEpoch();
    key.page = page;
    return key;
}

std::optional<PageView> PageViewStore::find(const PageKey &key) const {
    if (!key.isValid())
        return std::nullopt;
    const auto found = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                    [&](const Entry &entry) { return entry.key == key; });
    if (found == m_entries.rend())
        return std::nullopt;
    return found->view;
}

void PageViewStore::remember(const PageKey &key, const PageView &view) {
    if (!key.isValid() || m_capacity <= 0)
        return;
    // Removed before it is added, so that a page has one entry and its new view stands at the
    // newest end.
    std::erase_if(m_entries, [&](const Entry &entry) { return entry.key == key; });
    m_entries.push_back({key, view});
    // With a capacity of 3 and a fourth entry just added, end - 3 is the second entry, so only the
    // oldest goes.
    if (int(m_entries.size()) > m_capacity)
        m_entries.erase(m_entries.begin(), m_entries.end() - m_capacity);
}

QJsonValue PageViewStore::toJson() const {
    QJsonArray pages;
    for (const Entry &entry : m_entries) {
        QJsonObject page{{"path", entry.key.path},
                         {"size", double(entry.key.size)},
                         {"modified", double(entry.key.modified)},
                         {"zoom", entry.view.zoom},
                         {"left", entry.view.position.x()},
                         {"top", entry.view.position.y()},
                         {"turn", entry.view.quarterTurns}};
        // Left out for the first page; fromJson reads a missing "page" as 0.
        if (entry.key.page != 0)
            page.insert(QStringLiteral("page"), entry.key.page);
        if (!entry.view.adjustments.isUndefined() && !entry.view.adjustments.isNull())
            page.insert(QStringLiteral("adjustments"), entry.view.adjustments);
        pages.append(page);
    }
    return pages;
}

// The names that identify a record must stay the ones toJson writes.
SectionMerge PageViewStore::jsonMerge() {
    return SectionMerge::records(QString(), {"path", "size", "modified", "page"}, false);
}

PageViewStore PageViewStore::fromJson(const QJsonValue &json, int capacity) {
    PageViewStore store(capacity);
    const QJsonArray pages = json.toArray();
    // 2^53: the largest whole number a JSON reader keeps exactly.
    constexpr double kExact = 9007199254740992.0;
    // An entry with an unusable field is skipped alone and the others still load; JSON that is not
    // an array gives an empty store.
    for (const QJsonValue &value : pages) {
        const QJsonObject page = value.toObject();
        PageKey key;
        // Older versions kept Qt's form (C:/…): a page seen then is still the same page.
        key.path = platform::systemPathForm(page.value(QStringLiteral("path")).toString());
        const auto size = wholeNumber(page.value(QStringLiteral("size")), 0, kExact);
        const auto modified = wholeNumber(page.value(QStringLiteral("modified")), -kExact, kExact);
        const auto index = page.contains(QStringLiteral("page"))
                               ? wholeNumber(page.value(QStringLiteral("page")), 0, 1 << 30)
                               : std::optional<qint64>(0);
        const auto zoom = wholeNumber(page.value(QStringLiteral("zoom")), kLeastZoom, kMostZoom);
        const auto left = wholeNumber(page.value(QStringLiteral("left")), -kFarthest, kFarthest);
        const auto top = wholeNumber(page.value(QStringLiteral("top")), -kFarthest, kFarthest);
        const auto turn = wholeNumber(page.value(QStringLiteral("turn")), 0, 3);
        if (key.path.isEmpty() || !size || !modified || !index || !zoom || !left || !top || !turn)
            continue;
        key.size = *size;
        key.modified = *modified;
        key.page = int(*index);
        PageView view;
        view.zoom = int(*zoom);
        view.position = QPoint(int(*left), int(*top));
        view.quarterTurns = int(*turn);
        if (page.contains(QStringLiteral("adjustments")))
            view.adjustments = page.value(QStringLiteral("adjustments"));
        // Entries are read oldest first, so of two with the same key the later view stays, and
        // beyond the capacity the earliest read are dropped.
        store.remember(key, view);
    }
    return store;
}
