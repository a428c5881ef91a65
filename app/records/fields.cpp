/*
 * Splits a line into byte spans at each separator. fieldCount(), fieldIndexAt() and fieldSpan()
 * all run on forEachField(), so they agree on where fields begin and end; each differs only in
 * what its visitor records and when it stops.
 */
#include "app/records/fields.h"

#include <cstring>
#include <string_view>

const char *findSeparator(const char *from, const char *end, QByteArrayView separator) {
    const std::size_t length = std::size_t(end - from);
    if (separator.size() == 1)
        return static_cast<const char *>(std::memchr(from, separator.front(), length));
#ifdef _WIN32
    // The Windows C library has no memmem.
    const std::string_view haystack(from, length);
    const std::size_t at =
        haystack.find(std::string_view(separator.data(), std::size_t(separator.size())));
    return at == std::string_view::npos ? nullptr : from + at;
#else
    return static_cast<const char *>(
        ::memmem(from, length, separator.data(), std::size_t(separator.size())));
#endif
}

namespace {

// Calls visit(span) for each field in order until it returns false.
template <typename Visit>
void forEachField(QByteArrayView line, QByteArrayView separator, Visit visit) {
    const char *const start = line.data();
    const char *const end = start + line.size();
    const char *from = start;
    // An empty separator must not reach findSeparator(), which reads its first byte or searches
    // for it as a string.
    while (!separator.isEmpty() && from != end) {
        const char *hit = findSeparator(from, end, separator);
        if (!hit)
            break;
        if (!visit(FieldSpan{from - start, hit - start}))
            return;
        // Skipping the whole separator prevents overlaps: with ";;", the line "a;;;b" splits into
        // "a" and ";b".
        from = hit + separator.size();
    }
    // The rest is a field even when it is empty, so an empty line has one field and "a;" has two.
    visit(FieldSpan{from - start, end - start});
}

} // namespace

int fieldCount(QByteArrayView line, QByteArrayView separator) {
    int count = 0;
    forEachField(line, separator, [&](FieldSpan) {
        ++count;
        return true;
    });
    return count;
}

// With separator "||" in "a||b", offset 2 gives index 0 and offset 3 gives index 1. An offset past
// the end gives the last field.
int fieldIndexAt(QByteArrayView line, QByteArrayView separator, qsizetype at) {
    int index = -1;
    forEachField(line, separator, [&](FieldSpan span) {
        ++index;
        // The next field starts after this one's separator: a caret before that stays here.
        return at >= span.end + separator.size();
    });
    return index;
}

std::optional<FieldSpan> fieldSpan(QByteArrayView line, QByteArrayView separator, int index) {
    std::optional<FieldSpan> found;
    int current = 0;
    forEachField(line, separator, [&](FieldSpan span) {
        if (current++ != index)
            return true;
        found = span;
        return false;
    });
    return found;
}
