#include "app/window/windowsizing.h"

#include "app/settings/settingsstore.h"
#include "app/window/windowlayout.h"

#include <QJsonObject>
#include <QScreen>
#include <QWidget>

namespace {

const QString kWindowSection = QStringLiteral("window");

// Moves that come in a burst (a drag of the border, a maximise and the resize it brings) are
// kept once they have settled, so that the size kept is never a maximised one.
constexpr int kSettleMs = 400;

} // namespace

WindowSizing::WindowSizing(QWidget &window, QList<QWidget *> followers, QWidget &pictureArea,
                           SettingsStore &settings)
    : m_window(window), m_followers(std::move(followers)), m_pictureArea(pictureArea),
      m_settings(settings),
      m_laidOutFor(window.size().expandedTo(window.minimumSize())) { // what the layout stands for
    m_windowSettled.setSingleShot(true);
    m_windowSettled.setInterval(kSettleMs);
    connect(&m_windowSettled, &QTimer::timeout, this, &WindowSizing::keepWindowSize);
}

void WindowSizing::showMainWindow() {
    const QJsonObject kept = m_settings.section(kWindowSection).toObject();
    const QScreen *screen = m_window.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    m_window.resize(startWindowSize(QSize(kept.value(QStringLiteral("width")).toInt(),
                                          kept.value(QStringLiteral("height")).toInt()),
                                    m_window.minimumSize(), room.size()));
    // The window opens centred on the screen, whatever position the layout holds.
    if (screen) {
        QRect frame = m_window.frameGeometry();
        frame.moveCenter(room.center());
        m_window.move(frame.topLeft());
    }
    if (kept.value(QStringLiteral("maximized")).toBool())
        m_window.showMaximized();
    else
        m_window.show();
}

void WindowSizing::windowResized() {
    followWindowSize();
    m_windowSettled.start();
}

void WindowSizing::windowStateChanged() {
    m_windowSettled.start();
}

void WindowSizing::followWindowSize() {
    // Below the layout's size (only a window manager that ignores the minimum gets there) the
    // controls stay where the layout puts them.
    const QSize to = m_window.size().expandedTo(m_window.minimumSize());
    const QSize from = m_laidOutFor;
    m_laidOutFor = to;
    if (to == from)
        return;
    for (QWidget *control : m_followers)
        control->setGeometry(
            followWindow(control->geometry(), windowAnchors(control->objectName()), from, to));
    // The picture area stays where it was dragged; only a window wider than it widens it.
    m_pictureArea.resize(pictureAreaWidth(to.width()), m_pictureArea.height());
    emit pictureAreaChanged();
}

void WindowSizing::keepWindowSize() {
    QJsonObject kept = m_settings.section(kWindowSection).toObject();
    // A maximised window keeps the size it had before, the one it goes back to.
    const Qt::WindowStates state = m_window.windowState();
    if (!(state & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        kept.insert(QStringLiteral("width"), m_window.width());
        kept.insert(QStringLiteral("height"), m_window.height());
    }
    kept.insert(QStringLiteral("maximized"), bool(state & Qt::WindowMaximized));
    // The window's size and state belong together: the newest whole section wins.
    m_settings.setSection(kWindowSection, kept, SectionMerge::wholeSection());
}
