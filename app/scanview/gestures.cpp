#include "app/scanview/gestures.h"
#include "app/scanview/fitzoom.h"
#include "app/unit1.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr double ZoomFactorPerNotch = 1.1;
constexpr double AngleUnitsPerNotch = 120.0;
} // namespace

QPoint wheelPan(QPoint angleDelta, QPoint pixelDelta, bool shift, int windowHeight) {
    QPoint move = !pixelDelta.isNull()
                      ? pixelDelta
                      : QPoint(qRound(angleDelta.x() / AngleUnitsPerNotch * windowHeight / 10.0),
                               qRound(angleDelta.y() / AngleUnitsPerNotch * windowHeight / 10.0));
    // Some systems already turn Shift+wheel into a horizontal delta; don't turn it back.
    if (shift && move.x() == 0)
        move = QPoint(move.y(), 0);
    return move;
}

int zoomAfterNotches(int value, double notches, int minimum, int maximum) {
    if (notches == 0)
        return value;
    long next = std::lround(value * std::pow(ZoomFactorPerNotch, notches));
    if (next == value)
        next += notches > 0 ? 1 : -1;
    return int(std::clamp<long>(next, minimum, maximum));
}

void TForm1::PanPicture(QPoint by) {
    ui.Image1->move(ui.Image1->pos() + by);
}

void TForm1::StepZoom(double notches) {
    // Through the slider, so that ScrollBar1Change does the work and the slider shows it.
    ui.ScrollBar1->setValue(zoomAfterNotches(ui.ScrollBar1->value(), notches,
                                             ui.ScrollBar1->minimum(), ui.ScrollBar1->maximum()));
}

void TForm1::FitPageWidth() {
    // Through the slider, as a step does.
    const ZoomRange range{ui.ScrollBar1->minimum(), ui.ScrollBar1->maximum()};
    ui.ScrollBar1->setValue(zoomToFitWidth(ui.Image1->uprightSize(), ui.Image1->quarterTurns(),
                                           ui.Image1->width(), width(), range));
    ui.Image1->move(0, ui.Image1->y());
}

void TForm1::FitPageHeight() {
    const int bannerFoot = ui.Label1->geometry().bottom() + 1;
    const ZoomRange range{ui.ScrollBar1->minimum(), ui.ScrollBar1->maximum()};
    ui.ScrollBar1->setValue(zoomToFitHeight(height() - bannerFoot, range));
    ui.Image1->move(ui.Image1->x(), bannerFoot);
}

void TForm1::PictureWheel(QWheelEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        const QPoint angle = event->angleDelta();
        StepZoom((angle.y() != 0 ? angle.y() : angle.x()) / AngleUnitsPerNotch);
    } else {
        PanPicture(wheelPan(event->angleDelta(), event->pixelDelta(),
                            event->modifiers() & Qt::ShiftModifier, height()));
    }
    event->accept();
}

void TForm1::wheelEvent(QWheelEvent *event) {
    // Turns over the window's background, where the picture was dragged away, pan it too.
    PictureWheel(event);
}
