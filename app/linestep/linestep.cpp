#include "app/linestep/linestep.h"
#include "app/linestep/linefinder.h"
#include "app/settings/settingsstore.h"
#include "app/unit1.h"
#include "platform/handlerguard.h"

#include <QJsonObject>
#include <QKeyEvent>
#include <QTextCursor>
#include <QToolTip>

#include <cmath>

namespace {

// A step waits this long for a page's profile; a slower one steps when it is made.
constexpr auto kProfileWait = std::chrono::milliseconds(50);
// Without lines to measure, a step is this part of the window's height.
constexpr int kWindowFallbackParts = 20;
constexpr int kModeNoticeMs = 2500;

// What the profile is made from: the reduced copy of a large picture (made for drawing at
// ordinary zooms, and fine enough for lines), otherwise the picture itself; turned as shown.
QImage lineSource(const platform::PictureBox *box) {
    if (!box->reducedPicture().isNull())
        return box->reducedPicture();
    if (!box->hasWholePicture())
        return QImage();
    return box->picture();
}

} // namespace

void TForm1::StartLineStep() {
    LineSteps = std::make_unique<LineStepState>([this] {
        // On the analyser's thread; the window outlives it (it stops with the window).
        QMetaObject::invokeMethod(
            this, [this] { platform::runGuarded([this] { LineProfileReady(); }); },
            Qt::QueuedConnection);
    });
    LineSteps->typewriter = Settings->section(LineStepState::kSection)
                                .toObject()
                                .value(QStringLiteral("typewriter"))
                                .toBool();
}

void TForm1::PrepareLineStep() {
    // Made ahead only for someone stepping: paging through a folder costs nothing otherwise.
    if (!LineSteps->used)
        return;
    const QImage source = lineSource(ui.Image1);
    if (!source.isNull())
        LineSteps->analyser.request(source.cacheKey(), source);
}

void TForm1::StepLine(int direction) {
    LineSteps->used = true;
    const QImage source = lineSource(ui.Image1);
    if (source.isNull())
        return;
    const qint64 page = source.cacheKey();
    LineSteps->analyser.request(page, source);
    if (const auto profile = LineSteps->analyser.waitFor(page, kProfileWait)) {
        StepLineOn(*profile, source, direction);
        return;
    }
    if (LineSteps->waitingPage != page)
        LineSteps->waitingSteps = 0;
    LineSteps->waitingPage = page;
    LineSteps->waitingSteps += direction;
}

void TForm1::LineProfileReady() {
    if (LineSteps->waitingSteps == 0)
        return;
    const int steps = std::exchange(LineSteps->waitingSteps, 0);
    const QImage source = lineSource(ui.Image1);
    // Asked for on a page that is gone meanwhile: not for this one.
    if (source.isNull() || source.cacheKey() != LineSteps->waitingPage)
        return;
    const auto profile = LineSteps->analyser.profile(LineSteps->waitingPage);
    if (!profile)
        return;
    for (int i = 0; i < std::abs(steps); ++i)
        StepLineOn(*profile, source, steps > 0 ? 1 : -1);
}

void TForm1::StepLineOn(const InkProfile &profile, const QImage &source, int direction) {
    const QSize sourceSize = source.size();
    const QRect shown = ui.Image1->displayRect();
    if (shown.isEmpty() || profile.isEmpty() || sourceSize.isEmpty())
        return;
    // Window pixels per profile pixel, across and down.
    const double across = double(shown.width()) * profile.unit / sourceSize.width();
    const double down = double(shown.height()) * profile.unit / sourceSize.height();
    const QPoint at = ui.Image1->pos();
    // The columns on screen.
    const double left = std::max(0, -at.x()), right = std::min(shown.width(), width() - at.x());
    if (right <= left)
        return;

    LineStepState::View view{source.cacheKey(), at, ui.Image1->size(), ui.Memo1->pos(), size()};
    StepRequest request;
    request.direction = direction;
    request.paneTop = (ui.Memo1->y() - at.y()) / down;
    request.pitch = profile.medianPitch > 0 ? profile.medianPitch
                                            : double(height()) / kWindowFallbackParts / down;
    if (LineSteps->lastView == view)
        request.slot = (LineSteps->slot - at.y()) / down;
    const std::vector<FoundLine> lines = findLines(rowInk(profile, left / across, right / across),
                                                   (right - left) / across, profile.medianPitch);
    const StepPlan plan = planLineStep(lines, request);

    int move = int(std::lround(plan.distance * down));
    if (move == 0)
        move = direction; // a step always moves
    ui.Image1->move(at.x(), at.y() - move);
    if (plan.slot) {
        LineSteps->slot = *plan.slot * down + at.y();
        view.picture = ui.Image1->pos();
        LineSteps->lastView = view;
    } else {
        LineSteps->lastView.reset();
    }
}

void TForm1::SwitchTypewriterMode() {
    LineSteps->typewriter = !LineSteps->typewriter;
    Settings->setSection(LineStepState::kSection,
                         QJsonObject{{QStringLiteral("typewriter"), LineSteps->typewriter}});
    const QString notice = LineSteps->typewriter
                               ? QStringLiteral("Режим пишущей машинки включён: Enter в конце "
                                                "текста переводит картинку на строку")
                               : QStringLiteral("Режим пишущей машинки выключен");
    QToolTip::showText(ui.Memo1->mapToGlobal(QPoint(0, 0)), notice, ui.Memo1, QRect(),
                       kModeNoticeMs);
}

bool TForm1::IsTypewriterEnter(const QKeyEvent &event) const {
    if (!LineSteps->typewriter || focusWidget() != ui.Memo1)
        return false;
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false; // Shift+Enter breaks a line within its paragraph; the rest are not typing
    const QTextCursor cursor = ui.Memo1->textCursor();
    return !cursor.hasSelection() && cursor.atEnd();
}
