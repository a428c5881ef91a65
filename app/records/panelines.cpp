/*
 * Finds the typed line around a document position and the one before it, and converts paragraph
 * text to bytes.
 */
#include "app/records/panelines.h"

#include <QTextBlock>
#include <QTextDocument>

PaneLine paneLineAt(const QTextDocument &document, int position) {
    const QTextBlock block = document.findBlock(position);
    const QString text = block.text();
    const int offset = qBound(0, position - block.position(), int(text.size()));
    // Searching from offset - 1 leaves a position on a separator in the line it ends. Offset 0
    // needs its own case, since lastIndexOf() takes -1 as the last character.
    const int from = offset == 0 ? 0 : int(text.lastIndexOf(QChar::LineSeparator, offset - 1)) + 1;
    int to = int(text.indexOf(QChar::LineSeparator, offset));
    if (to < 0)
        to = int(text.size());
    return {block.position() + from, text.mid(from, to - from)};
}

std::optional<PaneLine> paneLineAbove(const QTextDocument &document, const PaneLine &line) {
    const QTextBlock block = document.findBlock(line.start);
    if (line.start > block.position()) // after a line separator within the paragraph
        return paneLineAt(document, line.start - 1);
    const QTextBlock previous = block.previous();
    if (!previous.isValid())
        return std::nullopt;
    // This is the previous paragraph's own separator, so its last typed line is returned.
    return paneLineAt(document, previous.position() + previous.length() - 1);
}

QByteArray paragraphBytes(const QString &paragraph) {
    QString text = paragraph;
    for (QChar &c : text) {
        if (c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text.toUtf8();
}
