/*
 * Maps keys and wheel turns to picture and page actions. The free functions only calculate, from
 * their arguments alone; the TForm1 methods read the focus and the controls, call them and carry
 * out the result. Keys pass through HandleGestureKey and keyGesture, wheel turns through
 * PictureWheel, and both end in the shared PanPicture and StepZoom.
 */
#include "app/gestures.h"
#include "app/pages/paging.h"
#include "app/unit1.h"
#include "platform/handlerguard.h"
#include "platform/shortcutkey.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr int PanStep = 16;
constexpr int FinePanStep = 1;
constexpr double ZoomFactorPerNotch = 1.1;
// Qt gives wheel angles in eighths of a degree; a usual notch is 15 degrees, hence 120. Finer
// wheels send less, which makes fractions of a notch.
constexpr double AngleUnitsPerNotch = 120.0;
} // namespace

// A combination that matches nothing comes back with kind None, which tells the caller to let the
// key through. The arrows are tested last, after the combinations with a fixed key.
KeyGesture keyGesture(int key, Qt::KeyboardModifiers modifiers, bool focusInTextField) {
    const bool alt = modifiers & Qt::AltModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    KeyGesture gesture;
    if (ctrl && !alt && key == Qt::Key_S && !(modifiers & Qt::ShiftModifier)) {
        gesture.kind = KeyGesture::QuickSave;
        return gesture;
    }
    // Key_Equal counts as plus because on many layouts the two share a key and plus needs Shift.
    // Shift is not tested here, so either way of pressing it zooms in.
    if (ctrl && !alt && (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus)) {
        gesture.kind = KeyGesture::Zoom;
        gesture.zoomNotches = key == Qt::Key_Minus ? -1 : 1;
        return gesture;
    }
    if (alt && !ctrl && (key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
        gesture.kind = KeyGesture::Page;
        gesture.pageStep = key == Qt::Key_PageDown ? 1 : -1;
        return gesture;
    }
    if (alt && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (ctrl) {
            gesture.kind = KeyGesture::TypewriterMode;
        } else {
            gesture.kind = KeyGesture::LineStep;
            gesture.lineStep = (modifiers & Qt::ShiftModifier) ? -1 : 1;
        }
        return gesture;
    }
    if (ctrl && !alt && key == Qt::Key_R) {
        gesture.kind = KeyGesture::Turn;
        gesture.quarterTurns = (modifiers & Qt::ShiftModifier) ? -1 : 1;
        return gesture;
    }
    // Ctrl and Alt together never pan; on Windows AltGr arrives as that pair.
    const bool panModifier = (alt && !ctrl) || (ctrl && !alt && !focusInTextField);
    if (!panModifier)
        return gesture;
    const int step = (modifiers & Qt::ShiftModifier) ? FinePanStep : PanStep;
    switch (key) {
    case Qt::Key_Left:
        gesture.pan = QPoint(-step, 0);
        break;
    case Qt::Key_Right:
        gesture.pan = QPoint(step, 0);
        break;
    case Qt::Key_Up:
        gesture.pan = QPoint(0, -step);
        break;
    case Qt::Key_Down:
        gesture.pan = QPoint(0, step);
        break;
    default:
        return gesture;
    }
    gesture.kind = KeyGesture::Pan;
    return gesture;
}

QPoint wheelPan(QPoint angleDelta, QPoint pixelDelta, bool shift, int windowHeight) {
    // Pixel deltas win when present. Otherwise one notch (120) in a window 800 high gives 120 /
    // 120 * 800 / 10 = 80 pixels, and half a notch gives 40.
    QPoint move = !pixelDelta.isNull()
                      ? pixelDelta
                      : QPoint(qRound(angleDelta.x() / AngleUnitsPerNotch * windowHeight / 10.0),
                               qRound(angleDelta.y() / AngleUnitsPerNotch * windowHeight / 10.0));
    // Some systems already turn Shift+wheel into a horizontal delta; don't turn it back.
    if (shift && move.x() == 0)
        move = QPoint(move.y(), 0);
    return move;
}

// Notches multiply, so fractions and several at once work: from 100, one notch gives 110, minus
// one gives 91 and half a notch 105.
int zoomAfterNotches(int value, double notches, int minimum, int maximum) {
    if (notches == 0)
        return value;
    long next = std::lround(value * std::pow(ZoomFactorPerNotch, notches));
    // Rounding can swallow a step at small values: 3 * 1.1 = 3.3 rounds back to 3, so it is pushed
    // on to 4. Without this the zoom would stick there.
    if (next == value)
        next += notches > 0 ? 1 : -1;
    // Clamped last, because the push by 1 can itself step outside the range, for instance at the
    // maximum.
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

// True means the key was used up as a gesture; false leaves it to its usual handling. With no
// focused widget inTextField is false, so Ctrl+arrows pan.
bool TForm1::HandleGestureKey(const QKeyEvent &event) {
    const QWidget *focus = focusWidget();
    const bool inTextField = focus == ui.Memo1 || qobject_cast<const QLineEdit *>(focus);
    // By the key's place, so that the gestures work with a Cyrillic layout active too.
    const KeyGesture gesture =
        keyGesture(platform::shortcutKey(event), event.modifiers(), inTextField);
    switch (gesture.kind) {
    case KeyGesture::None:
        // Typewriter mode: the Enter is typed as always, and the next line comes up.
        if (IsTypewriterEnter(event))
            StepLine(1);
        return false;
    case KeyGesture::Pan:
        PanPicture(gesture.pan);
        return true;
    case KeyGesture::Zoom:
        StepZoom(gesture.zoomNotches);
        return true;
    case KeyGesture::QuickSave:
        platform::runGuarded([this] { Memo1DblClick(); });
        return true;
    case KeyGesture::Page:
        Pages->showNeighbourPage(gesture.pageStep);
        return true;
    case KeyGesture::Turn:
        platform::runGuarded([&] { TurnPicture(gesture.quarterTurns); });
        return true;
    case KeyGesture::LineStep:
        StepLine(gesture.lineStep);
        return true;
    case KeyGesture::TypewriterMode:
        SwitchTypewriterMode();
        return true;
    }
    return false;
}

void TForm1::PictureWheel(QWheelEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Some systems report a wheel turn sideways while a modifier is held, so x stands in when
        // y is zero. The division is in floating point: an angle of 60 is 0.5 notch. If both are
        // zero, the zoom stays as it is.
        const QPoint angle = event->angleDelta();
        StepZoom((angle.y() != 0 ? angle.y() : angle.x()) / AngleUnitsPerNotch);
    } else {
        PanPicture(wheelPan(event->angleDelta(), event->pixelDelta(),
                            event->modifiers() & Qt::ShiftModifier, height()));
    }
    // Qt hands an ignored wheel event on to the parent widget; accepting it ends it here, so one
    // turn is not acted on again further up.
    event->accept();
}

void TForm1::wheelEvent(QWheelEvent *event) {
    // Turns over the window's background, where the picture was dragged away, pan it too.
    PictureWheel(event);
}
