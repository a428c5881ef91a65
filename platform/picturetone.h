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

// The picture box's drawing through a tone table: the clipped, scaled part on screen is drawn
// into a buffer of just its size, looked up there and put on screen, so the cost follows the
// window's size, never the picture's.
class TonedDrawing {
public:
    void setTable(const ToneTable &table);
    const ToneTable &table() const { return m_table; }
    bool isActive() const { return m_active; }
    // Draws source scaled into target, only where it meets part (both in the painter's
    // coordinates), through the table, without smoothing.
    void draw(QPainter &painter, QRect part, QRect target, const QImage &source);

private:
    ToneTable m_table = ToneTable::identity();
    bool m_active = false;
    QImage m_buffer; // kept between paints: a drag repaints the same size again and again
};

} // namespace platform
