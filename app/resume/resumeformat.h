#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The two names the resume file holds, as the bytes written.
struct ResumeLines {
    QByteArray textFileName;  // line 1
    QByteArray imageFileName; // line 2
};

// Reads the two lines: a line ends at CR, LF or CR LF; Ctrl-Z ends the file; a line past the
// end is empty. Bytes are taken as they are (a byte-order mark is part of the first name).
ResumeLines parseResumeFile(QByteArrayView bytes);

// The file's content: each name's bytes followed by CR LF.
QByteArray formatResumeFile(const QByteArray &textFileName, const QByteArray &imageFileName);
