#include "app/linestep/linestep.h"
#include "app/linestep/linefinder.h"
#include "app/settings/settingsstore.h"
#include "platform/handlerguard.h"
#include "platform/memoedit.h"
#include "platform/picturebox.h"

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
QImage lineSource(const platform::PictureBox &box) {
    if (!box.reducedPicture().isNull())
        return box.reducedPicture();
    if (!box.hasWholePicture())
        return QImage();
    return box.picture();
}

} // namespace

LineStep::LineStep(platform::PictureBox &picture, platform::MemoEdit &pane, QWidget &window,
                   SettingsStore &settings, QObject *parent)
    : QObject(parent), m_picture(picture), m_pane(pane), m_window(window), m_settings(settings),
      m_analyser([this] {
          // On the analyser's thread; this outlives it (it stops first, in the destructor).
          QMetaObject::invokeMethod(
              this, [this] { platform::runGuarded([this] { profileReady(); }); },
              Qt::QueuedConnection);
      }) {
    m_typewriter =
        settings.section(kSection).toObject().value(QStringLiteral("typewriter")).toBool();
}

void LineStep::prepare() {
    // Made ahead only for someone stepping: paging through a folder costs nothing otherwise.
    if (!m_used)
        return;
    const QImage source = lineSource(m_picture);
    if (!source.isNull())
        m_analyser.request(source.cacheKey(), source);
}

void LineStep::step(int direction) {
    m_used = true;
    const QImage source = lineSource(m_picture);
    if (source.isNull())
        return;
    const qint64 page = source.cacheKey();
    m_analyser.request(page, source);
    if (const auto profile = m_analyser.waitFor(page, kProfileWait)) {
        stepOn(*profile, source, direction);
        return;
    }
    if (m_waitingPage != page)
        m_waitingSteps = 0;
    m_waitingPage = page;
    m_waitingSteps += direction;
}

void LineStep::profileReady() {
    if (m_waitingSteps == 0)
        return;
    const int steps = std::exchange(m_waitingSteps, 0);
    const QImage source = lineSource(m_picture);
    // Asked for on a page that is gone meanwhile: not for this one.
    if (source.isNull() || source.cacheKey() != m_waitingPage)
        return;
    const auto profile = m_analyser.profile(m_waitingPage);
    if (!profile)
        return;
    for (int i = 0; i < std::abs(steps); ++i)
        stepOn(*profile, source, steps > 0 ? 1 : -1);
}

void LineStep::stepOn(const InkProfile &profile, const QImage &source, int direction) {
    const QSize sourceSize = source.size();
    const QRect shown = m_picture.displayRect();
    if (shown.isEmpty() || profile.isEmpty() || sourceSize.isEmpty())
        return;
    // Window pixels per profile pixel, across and down.
    const double across = double(shown.width()) * profile.unit / sourceSize.width();
    const double down = double(shown.height()) * profile.unit / sourceSize.height();
    const QPoint at = m_picture.pos();
    // The columns on screen.
    const double left = std::max(0, -at.x()),
                 right = std::min(shown.width(), m_window.width() - at.x());
    if (right <= left)
        return;

    View view{source.cacheKey(), at, m_picture.size(), m_pane.pos(), m_window.size()};
    StepRequest request;
    request.direction = direction;
    request.paneTop = (m_pane.y() - at.y()) / down;
    request.pitch = profile.medianPitch > 0
                        ? profile.medianPitch
                        : double(m_window.height()) / kWindowFallbackParts / down;
    if (m_lastView == view)
        request.slot = (m_slot - at.y()) / down;
    const std::vector<FoundLine> lines = findLines(rowInk(profile, left / across, right / across),
                                                   (right - left) / across, profile.medianPitch);
    const StepPlan plan = planLineStep(lines, request);

    int move = int(std::lround(plan.distance * down));
    if (move == 0)
        move = direction; // a step always moves
    // Known before the move, so that whoever follows the picture's moves finds it landed.
    if (plan.slot) {
        m_slot = *plan.slot * down + at.y();
        m_landed = LandedLine{view.page, view.pictureSize,
                              LineBand{m_slot - (at.y() - move), request.pitch * down}};
    } else {
        m_landed.reset();
    }
    m_picture.move(at.x(), at.y() - move);
    if (plan.slot) {
        view.picture = m_picture.pos();
        m_lastView = view;
    } else {
        m_lastView.reset();
    }
}

std::optional<LineStep::LineBand> LineStep::currentLine() const {
    if (!m_landed || m_picture.size() != m_landed->pictureSize)
        return std::nullopt;
    const QImage source = lineSource(m_picture);
    if (source.isNull() || source.cacheKey() != m_landed->page)
        return std::nullopt;
    return m_landed->band;
}

void LineStep::switchTypewriterMode() {
    m_typewriter = !m_typewriter;
    m_settings.setSection(kSection, QJsonObject{{QStringLiteral("typewriter"), m_typewriter}});
    const QString notice = m_typewriter
                               ? QStringLiteral("Режим пишущей машинки включён: Enter в конце "
                                                "текста переводит картинку на строку")
                               : QStringLiteral("Режим пишущей машинки выключен");
    QToolTip::showText(m_pane.mapToGlobal(QPoint(0, 0)), notice, &m_pane, QRect(), kModeNoticeMs);
}

bool LineStep::isTypewriterEnter(const QKeyEvent &event) const {
    if (!m_typewriter || m_window.focusWidget() != &m_pane)
        return false;
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false; // Shift+Enter breaks a line within its paragraph; the rest are not typing
    const QTextCursor cursor = m_pane.textCursor();
    return !cursor.hasSelection() && cursor.atEnd();
}
