// The resume file reader on any bytes, and its round trip through the writer.
#include "app/resume/resumeformat.h"
#include "propertycheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool isLineFree(const QByteArray &name) {
    return !name.contains('\r') && !name.contains('\n') && !name.contains('\x1A');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ResumeLines lines = parseResumeFile(bytes);
    // A name never holds a line end or the end-of-file byte, and the first one is where the
    // file starts.
    check(isLineFree(lines.textFileName) && isLineFree(lines.imageFileName));
    check(bytes.startsWith(lines.textFileName));
    // What the program writes, it reads back unchanged.
    const QByteArray written = formatResumeFile(lines.textFileName, lines.imageFileName);
    check(written.endsWith("\r\n"));
    const ResumeLines again = parseResumeFile(written);
    check(again.textFileName == lines.textFileName);
    check(again.imageFileName == lines.imageFileName);
    return 0;
}
