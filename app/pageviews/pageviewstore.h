#pragma once

#include "app/settings/settingsmerge.h"

#include <QJsonValue>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

// Every page's view as it was left, so that coming back to it shows it the same.

// A page: its file (canonical path, size, modification time) and its place in that file.
struct PageKey {
    QString path;        // canonical, in the system's form: the same file by any name is one page
    qint64 size = 0;     // bytes
    qint64 modified = 0; // milliseconds since the epoch, UTC
    int page = 0;        // within a file of several pages; 0 for a single picture
    bool isValid() const { return !path.isEmpty(); }
    bool operator==(const PageKey &) const = default;
};

// The key of the picture file at that path as it is now; invalid when there is no such file.
PageKey pageKeyOf(const QString &path, int page = 0);

// How a page was shown.
struct PageView {
    int zoom = 0;           // the zoom slider's value
    QPoint position;        // the picture's top-left corner in the window
    int quarterTurns = 0;   // clockwise, 0 to 3
    QJsonValue adjustments; // how the picture's tones were adjusted, as that concern keeps them
    bool operator==(const PageView &) const = default;
};

// The views of the pages seen last, the oldest forgotten first.
class PageViewStore {
public:
    static constexpr int kPagesKept = 300;

    explicit PageViewStore(int capacity = kPagesKept) : m_capacity(capacity) {}

    std::optional<PageView> find(const PageKey &key) const;
    // Keeps the view as the page's newest.
    void remember(const PageKey &key, const PageView &view);
    int size() const { return int(m_entries.size()); }

    // As kept in the settings: an array, oldest first. Entries that do not make sense (a
    // damaged or hand-edited file) are left out on reading.
    QJsonValue toJson() const;
    static PageViewStore fromJson(const QJsonValue &json, int capacity = kPagesKept);
    // Two windows' views combine page by page.
    static SectionMerge jsonMerge();

private:
    struct Entry {
        PageKey key;
        PageView view;
    };
    int m_capacity;
    std::vector<Entry> m_entries; // oldest first
};
