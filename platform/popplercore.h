#pragma once

#include <QString>

#include <poppler/PDFDoc.h>

#include <memory>

namespace platform {

// The file read by poppler's own classes (for what its Qt binding does not tell); nothing when it
// cannot be opened or is no regular file. The caller holds poppler's settings (a
// GlobalParamsIniter) for as long as the document lives.
std::unique_ptr<PDFDoc> openPopplerCoreDocument(const QString &utf8Path);

} // namespace platform
