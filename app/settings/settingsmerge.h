#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// How the settings file takes the changes of several windows that write it: each window's
// changes are noted in parts of a section (the section's granules), and at a write the file as
// it is on disk gets this window's parts where they are newer than the file's, the rest as the
// other windows left it. The change times are kept in the file beside the sections.

// How a section is cut into the parts two windows may change apart.
struct SectionMerge {
    enum class Granularity {
        WholeSection, // one part: the newest whole section wins
        TopLevelKey,  // each key of the section's object
        Record        // each record of an array of objects, named by its identity fields
    };
    Granularity granularity = Granularity::TopLevelKey;
    QString recordsKey;       // Record: the array under this key of the section; empty: the section
    QStringList identity;     // Record: the fields that name a record
    bool newestFirst = false; // Record: the array's order by change time

    static SectionMerge wholeSection() { return {Granularity::WholeSection, {}, {}, false}; }
    static SectionMerge records(const QString &recordsKey, const QStringList &identity,
                                bool newestFirst) {
        return {Granularity::Record, recordsKey, identity, newestFirst};
    }
};

// One part's change: its new value (undefined when it was removed) and when it was made.
struct PartChange {
    QJsonValue value;
    qint64 time = 0; // milliseconds since the epoch
};

// A window's changes of one section not yet written.
struct SectionChanges {
    std::optional<PartChange> whole; // the section replaced as a whole (a shape its parts lack)
    QMap<QString, PartChange> parts; // by part name; after `whole` when both are there
    bool isEmpty() const { return !whole && parts.isEmpty(); }
};

// Notes the change from `before` to `after` part by part, as made at `time`.
void noteChanges(SectionChanges &changes, const SectionMerge &how, const QJsonValue &before,
                 const QJsonValue &after, qint64 time);

// The file's content (sections and their change times) with the changes applied where they are
// newer than what the file holds.
QJsonObject mergedSettings(const QJsonObject &onDisk, const QMap<QString, SectionMerge> &how,
                           const QMap<QString, SectionChanges> &changes);

// The top-level key of the file that keeps the change times, apart from the sections.
inline const QString kChangeTimesKey = QStringLiteral("changedAt");
