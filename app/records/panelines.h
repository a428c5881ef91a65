#pragma once

#include <QString>
#include <optional>

class QTextDocument;

// The pane's text lines as the table export sees them: the document's paragraphs, each split
// further at its typed line separators (Shift+Enter).
struct PaneLine {
    int start = 0; // document position of the line's first character
    QString text;  // without a line break
};

// The line that holds a document position.
PaneLine paneLineAt(const QTextDocument &document, int position);
// The line before it; none for the first line of the text.
std::optional<PaneLine> paneLineAbove(const QTextDocument &document, const PaneLine &line);

// A paragraph's text as the export reads it: UTF-8, its line separators as '\n'.
QByteArray paragraphBytes(const QString &paragraph);
