#pragma once

#include <QString>

// The text file whose bytes the pane shows with marks (NULs, ill-formed UTF-8): saving the pane
// over it would put the marks in place of those bytes, so that save is not made unasked.
class MarkedSource {
public:
    // The pane now holds the text of this file; marked: as marks in place of some of its bytes.
    void opened(const QString &path, bool marked);
    // The pane took back a copy of its unsaved text bound to this file: marks in it may stand
    // for bytes of that file.
    void restored(const QString &path, const QString &text);
    // The pane's text was written to this file: it holds the marks as they stand now.
    void overwritten(const QString &path);
    // True when the pane holds this file's text with marks.
    bool isMarked(const QString &path) const;

private:
    QString m_path; // empty when the pane's text came from no marked file
};

// What the person is told when a text file opens with marks; line: the first marked one.
QString markedTextNotice(const QString &path, qsizetype line);
// Why the quick save onto the marked file is refused.
QString markedQuickSaveRefusal(const QString &path);
// The question before a dialog save onto the marked file.
QString markedOverwriteQuestion(const QString &path);
