#include "platform/pdfscan.h"

#include "platform/popplercore.h"

#include <poppler/GfxState.h>
#include <poppler/GlobalParams.h>
#include <poppler/OutputDev.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>

#include <cmath>
#include <memory>

namespace platform {

namespace {

// Plays the page's drawing without drawing anything, and notes what it would draw: the
// pictures with their place, and whether anything else would show.
class DrawingWatcher : public OutputDev {
public:
    bool upsideDown() override { return true; } // y grows down, as in the picture
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return true; }

    int pictures = 0;
    bool otherMarks = false;
    std::optional<EmbeddedJpeg> jpeg;

    void stroke(GfxState *) override { otherMarks = true; }
    void fill(GfxState *) override { otherMarks = true; }
    void eoFill(GfxState *) override { otherMarks = true; }
    void drawChar(GfxState *state, double, double, double, double, double, double, CharCode, int,
                  const Unicode *, int) override {
        if (state->getRender() != 3) // 3: neither filled nor stroked, a text layer
            otherMarks = true;
    }
    bool beginType3Char(GfxState *, double, double, double, double, CharCode, const Unicode *,
                        int) override {
        otherMarks = true;
        return true; // not interpreted
    }
    void drawImageMask(GfxState *, Object *, Stream *, int, int, bool, bool, bool) override {
        ++pictures;
    }
    void drawMaskedImage(GfxState *, Object *, Stream *, int, int, GfxImageColorMap *, bool,
                         Stream *, int, int, bool, bool) override {
        ++pictures;
    }
    void drawSoftMaskedImage(GfxState *, Object *, Stream *, int, int, GfxImageColorMap *, bool,
                             Stream *, int, int, GfxImageColorMap *, bool) override {
        ++pictures;
    }

    void drawImage(GfxState *state, Object *, Stream *str, int width, int height,
                   GfxImageColorMap *colorMap, bool, const int *maskColors,
                   bool inlineImg) override {
        ++pictures;
        if (inlineImg || maskColors || !colorMap || str->getKind() != strDCT ||
            !plainColours(*colorMap) || !coversPage(*state))
            return;
        // The JPEG's bytes as stored: DCT its only filter, read straight from the file.
        Stream *stored = str->getNextStream();
        if (!stored || stored != str->getBaseStream() || stored->getKind() != strFile)
            return;
        BaseStream *base = str->getBaseStream();
        if (base->getLength() <= 0)
            return;
        jpeg =
            EmbeddedJpeg{qint64(base->getStart()), qint64(base->getLength()), QSize(width, height)};
    }

private:
    // Grey or RGB as a JPEG decoder gives them: no other colour space, no Decode array.
    static bool plainColours(GfxImageColorMap &colorMap) {
        GfxColorSpace *space = colorMap.getColorSpace();
        GfxColorSpaceMode mode = space->getMode();
        if (mode == csICCBased)
            mode = space->getNComps() == 3   ? csDeviceRGB
                   : space->getNComps() == 1 ? csDeviceGray
                                             : csLab;
        if (mode != csDeviceRGB && mode != csDeviceGray)
            return false;
        for (int i = 0; i < space->getNComps(); ++i) {
            if (colorMap.getDecodeLow(i) != 0 || colorMap.getDecodeHigh(i) != 1)
                return false;
        }
        return true;
    }

    // The picture's unit square on the whole visible page, upright: its top row at the top,
    // within a point of each edge.
    static bool coversPage(const GfxState &state) {
        const double *m = state.getCTM();
        constexpr double kPoint = 1.0;
        return m[1] == 0 && m[2] == 0 && m[0] > 0 && m[3] < 0 && std::abs(m[4]) <= kPoint &&
               std::abs(m[4] + m[0] - state.getPageWidth()) <= kPoint &&
               std::abs(m[5] - state.getPageHeight()) <= kPoint && std::abs(m[5] + m[3]) <= kPoint;
    }
};

bool annotationFound(Annot *, void *found) {
    *static_cast<bool *>(found) = true;
    return false;
}

} // namespace

std::optional<ScannedPage> scannedPageOf(const QString &utf8Path, int pageIndex) {
    // Poppler's settings, shared with its Qt binding, live while any user holds them.
    static const auto quiet = [](ErrorCategory, Goffset, const char *) {};
    const GlobalParamsIniter settings(quiet);
    const std::unique_ptr<PDFDoc> opened = openPopplerCoreDocument(utf8Path);
    if (!opened)
        return std::nullopt;
    PDFDoc &document = *opened;
    if (!document.isOk() || document.isEncrypted() || pageIndex < 0 ||
        pageIndex >= document.getNumPages())
        return std::nullopt;
    Page *page = document.getPage(pageIndex + 1);
    if (!page || page->getRotate() % 360 != 0)
        return std::nullopt;
    DrawingWatcher watcher;
    bool annotations = false;
    page->displaySlice(&watcher, 72, 72, 0, false, true, -1, -1, -1, -1, false, nullptr, nullptr,
                       annotationFound, &annotations);
    if (annotations || watcher.otherMarks || watcher.pictures != 1 || !watcher.jpeg)
        return std::nullopt;
    const QSizeF points(page->getCropWidth(), page->getCropHeight()); // unrotated, as checked
    if (points.isEmpty())
        return std::nullopt;
    return ScannedPage{*watcher.jpeg, points, document.getNumPages()};
}

} // namespace platform
