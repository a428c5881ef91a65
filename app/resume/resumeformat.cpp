#include "app/resume/resumeformat.h"

namespace {

constexpr char CtrlZ = '\x1A';

// Takes one line from the front of rest, and its line end.
QByteArray takeLine(QByteArrayView &rest) {
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '\r' && rest[end] != '\n')
        ++end;
    const QByteArray line = rest.first(end).toByteArray();
    if (end < rest.size()) // one line end: LF, CR, or CR LF
        end += rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
    rest = rest.sliced(end);
    return line;
}

} // namespace

ResumeLines parseResumeFile(QByteArrayView bytes) {
    const qsizetype endOfFile = bytes.indexOf(CtrlZ);
    QByteArrayView rest = endOfFile < 0 ? bytes : bytes.first(endOfFile);
    ResumeLines lines;
    lines.textFileName = takeLine(rest);
    lines.imageFileName = takeLine(rest);
    return lines;
}

QByteArray formatResumeFile(const QByteArray &textFileName, const QByteArray &imageFileName) {
    return textFileName + "\r\n" + imageFileName + "\r\n";
}
