/*
 * Cuts a section into named parts, so that changes made by different windows can be told apart and
 * joined. noteChanges() compares two values of a section and adds the parts that differ, with
 * their time, to the pending changes; mergedSettings() later weighs those times against the ones
 * stored in the file and rebuilds each changed section from the winners. Both go through
 * partsOf(), so a part has the same name when it is noted and when it is merged.
 */
#include "app/settings/settingsmerge.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace {

// Keys within one section's entry under kChangeTimesKey, as in {"whole": 50, "parts": {"a": 70}}.
// Renaming them would make the times in existing files read as 0, older than any change.
const QString kWholeTime = QStringLiteral("whole");
const QString kPartTimes = QStringLiteral("parts");

// A section's parts in the section's own order (records oldest first).
struct Part {
    QString name;
    QJsonValue value;
};
using Parts = std::vector<Part>;

QString recordName(const SectionMerge &how, const QJsonObject &record) {
    // The name is the identity values as a compact JSON array, such as ["a.pdf",2]. The quotes and
    // commas keep "a","bc" apart from "ab","c", and the number 1 apart from the text "1".
    QJsonArray identity;
    for (const QString &field : how.identity)
        identity.append(record.value(field));
    return QString::fromUtf8(QJsonDocument(identity).toJson(QJsonDocument::Compact));
}

// The parts of a section, or nothing when the value has not the shape they need.
std::optional<Parts> partsOf(const SectionMerge &how, const QJsonValue &section) {
    // An absent section has no parts, which is not the same as a wrong shape: everything set in it
    // later counts as new.
    if (section.isUndefined())
        return Parts{};
    if (how.granularity == SectionMerge::Granularity::TopLevelKey) {
        if (!section.isObject())
            return std::nullopt;
        Parts parts;
        const QJsonObject object = section.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            parts.push_back({it.key(), it.value()});
        return parts;
    }
    if (how.granularity != SectionMerge::Granularity::Record)
        return std::nullopt;
    if (!how.recordsKey.isEmpty() && !section.isObject())
        return std::nullopt;
    const QJsonValue array = how.recordsKey.isEmpty() ? section : section[how.recordsKey];
    if (!array.isArray() && !array.isUndefined())
        return std::nullopt;
    Parts parts;
    const QJsonArray records = array.toArray();
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Oldest first, whichever way the array runs.
        const QJsonValue record = records[how.newestFirst ? records.size() - 1 - i : i];
        if (!record.isObject())
            return std::nullopt;
        const QString name = recordName(how, record.toObject());
        // Of records with the same name the newest stays, at its own place: A1, B, A2 becomes B,
        // A2.
        std::erase_if(parts, [&](const Part &part) { return part.name == name; });
        parts.push_back({name, record});
    }
    return parts;
}

QJsonValue sectionOf(const SectionMerge &how, const Parts &parts) {
    if (how.granularity == SectionMerge::Granularity::TopLevelKey) {
        QJsonObject object;
        for (const Part &part : parts)
            object.insert(part.name, part.value);
        return object;
    }
    QJsonArray records;
    for (const Part &part : parts) {
        if (how.newestFirst)
            records.prepend(part.value);
        else
            records.append(part.value);
    }
    if (how.recordsKey.isEmpty())
        return records;
    return QJsonObject{{how.recordsKey, records}};
}

// Null when no part has this name. The pointer goes into `parts` and holds only until that vector
// changes.
const QJsonValue *valueOf(const Parts &parts, const QString &name) {
    const auto found = std::find_if(parts.begin(), parts.end(),
                                    [&](const Part &part) { return part.name == name; });
    return found == parts.end() ? nullptr : &found->value;
}

} // namespace

void noteChanges(SectionChanges &changes, const SectionMerge &how, const QJsonValue &before,
                 const QJsonValue &after, qint64 time) {
    const std::optional<Parts> was = partsOf(how, before);
    // A removed section must not pass for one without parts, so it is noted as a whole change with
    // an undefined value.
    const std::optional<Parts> is = after.isUndefined() ? std::nullopt : partsOf(how, after);
    if (!was || !is) {
        changes.whole = PartChange{after, time};
        // The whole value already contains the parts noted earlier; parts noted after it are
        // applied on top of it.
        changes.parts.clear();
        return;
    }
    QHash<QString, qsizetype> placeBefore;
    for (qsizetype i = 0; i < qsizetype(was->size()); ++i)
        placeBefore.insert((*was)[i].name, i);
    // A record moved to the newest end is changed too: it is the last to be forgotten.
    qsizetype newestBefore = -1;
    for (const Part &part : *is) {
        const auto old = placeBefore.constFind(part.name);
        bool changed = old == placeBefore.cend() || (*was)[*old].value != part.value;
        if (old != placeBefore.cend() && how.granularity == SectionMerge::Granularity::Record) {
            // A record is moved if one that used to be newer now stands before it. When A, B, C
            // becomes B, C, A, the old places run 1, 2, 0, so only A is noted.
            changed = changed || *old < newestBefore;
            newestBefore = qMax(newestBefore, *old);
        }
        if (changed)
            changes.parts.insert(part.name, {part.value, time});
        // What is left here after the loop was in `before` alone, and is noted below as removed.
        placeBefore.remove(part.name);
    }
    for (auto gone = placeBefore.cbegin(); gone != placeBefore.cend(); ++gone)
        changes.parts.insert(gone.key(), {QJsonValue(QJsonValue::Undefined), time});
}

QJsonObject mergedSettings(const QJsonObject &onDisk, const QMap<QString, SectionMerge> &how,
                           const QMap<QString, SectionChanges> &changes) {
    QJsonObject merged = onDisk;
    QJsonObject times = onDisk.value(kChangeTimesKey).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString &name = it.key();
        const SectionChanges &change = it.value();
        const SectionMerge rule = how.value(name);
        QJsonObject sectionTimes = times.value(name).toObject();
        qint64 wholeTime = sectionTimes.value(kWholeTime).toInteger();
        QJsonObject partTimes = sectionTimes.value(kPartTimes).toObject();
        QJsonValue section = merged.value(name);

        if (change.whole) {
            // The whole value would overwrite every part, so it must be at least as new as the
            // newest of them: with a part changed at 120 on disk, a whole change made at 100 is
            // dropped.
            qint64 newestOnDisk = wholeTime;
            for (const QJsonValue &time : partTimes)
                newestOnDisk = qMax(newestOnDisk, time.toInteger());
            if (change.whole->time >= newestOnDisk) {
                section = change.whole->value;
                wholeTime = change.whole->time;
                partTimes = {};
            }
        }
        if (!change.parts.isEmpty()) {
            // A section whose shape does not fit starts with no parts.
            Parts parts = partsOf(rule, section).value_or(Parts{});
            for (auto part = change.parts.begin(); part != change.parts.end(); ++part) {
                // Replacing the whole section dated its parts too: with the whole at 100 and the
                // part at 80, a change made at 90 loses and one made at 100 wins.
                const qint64 diskTime = qMax(wholeTime, partTimes.value(part.key()).toInteger());
                if (part->time < diskTime)
                    continue; // another window changed it since, and later
                std::erase_if(parts, [&](const Part &p) { return p.name == part.key(); });
                if (part->value.isUndefined()) {
                    partTimes.remove(part.key());
                    continue;
                }
                parts.push_back({part.key(), part->value});
                partTimes.insert(part.key(), part->time);
            }
            // The changes were appended in order of name, not of time. With A and B untimed, C at
            // 50 and A now changed at 90, sorting gives B, C, A.
            if (rule.granularity == SectionMerge::Granularity::Record) {
                // Oldest first by change time; records without one keep their place, oldest.
                std::stable_sort(parts.begin(), parts.end(), [&](const Part &a, const Part &b) {
                    return partTimes.value(a.name).toInteger() <
                           partTimes.value(b.name).toInteger();
                });
            }
            section = sectionOf(rule, parts);
        }

        // Times of parts no longer there are not kept.
        const std::optional<Parts> kept = partsOf(rule, section);
        // keys() returns a list of its own, so entries can be removed during the loop.
        for (const QString &part : partTimes.keys()) {
            if (!kept || !valueOf(*kept, part))
                partTimes.remove(part);
        }
        if (section.isUndefined())
            merged.remove(name);
        else
            merged.insert(name, section);
        // A removed section keeps its whole time, so that an older change from another window
        // still loses to the removal.
        sectionTimes = {};
        if (wholeTime > 0)
            sectionTimes.insert(kWholeTime, wholeTime);
        if (!partTimes.isEmpty())
            sectionTimes.insert(kPartTimes, partTimes);
        if (sectionTimes.isEmpty())
            times.remove(name);
        else
            times.insert(name, sectionTimes);
    }
    if (times.isEmpty())
        merged.remove(kChangeTimesKey);
    else
        merged.insert(kChangeTimesKey, times);
    return merged;
}
