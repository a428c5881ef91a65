#pragma once

#include <QImage>
#include <QRect>

#include <array>

class QPainter;

namespace platform {

// What is done to each pixel on its way to the screen (lighter, more contrast, grey,
// inverted…), while the picture itself stays as decoded.
struct ToneTable {
    using Curve = std::array<quint8, 256>;
    Curve red, green, blue; // each channel looked up in its own curve first
    bool grey = false;      // then, for grey, the three mixed into one value…
    Curve greyCurve;        // …which is looked up here and given to all three

    static Curve straight(); // every value maps to itself
    static ToneTable identity();
    bool isIdentity() const;
    bool operator==(const ToneTable &) const = default;
};

// The grey value of a colour: the luma weights of ITU-R BT.601, in 8-bit fixed point.
inline int greyOf(int red, int green, int blue) {
    return (77 * red + 150 * green + 29 * blue + 128) >> 8;
}

// Looks every pixel of part up in the table, in place. For 32-bit pictures (RGB32, ARGB32,
// ARGB32_Premultiplied); alpha stays, translucent pixels are looked up by their own colour.
void applyToneTable(QImage &image, QRect part, const ToneTable &table);

// The picture box's step after it has drawn a part of the picture (part in the painter's
// coordinates): what was just drawn there is looked up in place, where it landed, so the cost
// follows the part on screen, never the picture's size. False, and the part left as drawn, when
// the painting does not land in a 32-bit image (a printer, a recording) or is turned on its way.
bool toneDrawnPart(QPainter &painter, QRect part, const ToneTable &table);

// Draws source scaled into target (nearest pixel, as the picture box draws it), only within
// part, and looks each pixel up on its way: one pass over the part instead of a drawing and a
// lookup. False, with nothing drawn, where it cannot (a source other than RGB32, a device that
// is no 32-bit image, a fractional pixel ratio): the caller then draws and calls toneDrawnPart.
bool drawTonedPart(QPainter &painter, QRect target, const QImage &source, QRect part,
                   const ToneTable &table);

} // namespace platform
