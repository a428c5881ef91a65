#include "platform/popplercore.h"

#include "platform/textfiles.h"

#include <QDir>

namespace platform {

std::unique_ptr<PDFDoc> openPopplerCoreDocument(const QString &utf8Path) {
#ifdef _WIN32
    // Any character of the name: poppler opens wide names on Windows.
    std::wstring name = QDir::toNativeSeparators(utf8Path).toStdWString();
    return std::make_unique<PDFDoc>(name.data(), int(name.size()));
#else
    return std::make_unique<PDFDoc>(
        std::make_unique<GooString>(ToSystemPath(utf8Path).toStdString()));
#endif
}

} // namespace platform
