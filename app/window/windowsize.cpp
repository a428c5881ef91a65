#include "app/unit1.h"
#include "app/window/windowlayout.h"

#include "app/settings/settingsstore.h"
#include "platform/handlerguard.h"

#include <QJsonObject>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

// The window can be resized and maximised: the controls follow its size as the anchors say, and
// its size and maximised state are kept in the settings for the next start.

namespace {

const QString kWindowSection = QStringLiteral("window");

// Moves that come in a burst (a drag of the border, a maximise and the resize it brings) are
// kept once they have settled, so that the size kept is never a maximised one.
constexpr int kSettleMs = 400;

} // namespace

void TForm1::SetUpWindowSizing() {
    m_laidOutFor = size().expandedTo(minimumSize()); // what the layout's controls stand for
    m_windowSettled = new QTimer(this);
    m_windowSettled->setSingleShot(true);
    m_windowSettled->setInterval(kSettleMs);
    connect(m_windowSettled, &QTimer::timeout, this, &TForm1::KeepWindowSize);
}

void TForm1::ShowMainWindow() {
    const QJsonObject kept = Settings->section(kWindowSection).toObject();
    const QScreen *screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    resize(startWindowSize(QSize(kept.value(QStringLiteral("width")).toInt(),
                                 kept.value(QStringLiteral("height")).toInt()),
                           minimumSize(), room.size()));
    // The window opens centred on the screen, whatever position the layout holds.
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(room.center());
        move(frame.topLeft());
    }
    if (kept.value(QStringLiteral("maximized")).toBool())
        showMaximized();
    else
        show();
}

void TForm1::FollowWindowSize() {
    // Below the layout's size (only a window manager that ignores the minimum gets there) the
    // controls stay where the layout puts them.
    const QSize to = size().expandedTo(minimumSize());
    const QSize from = m_laidOutFor;
    m_laidOutFor = to;
    if (to == from)
        return;
    QWidget *const controls[] = {ui.Label1,  ui.Memo1,   ui.Button1, ui.Button2,    ui.Button3,
                                 ui.Button4, ui.Button5, ui.Edit1,   ui.ScrollBar1, ui.ScrollBar2};
    for (QWidget *control : controls)
        control->setGeometry(
            followWindow(control->geometry(), windowAnchors(control->objectName()), from, to));
    // The picture area stays where it was dragged; only a window wider than it widens it.
    ui.Image1->resize(pictureAreaWidth(to.width()), ui.Image1->height());
    platform::runGuarded([this] { PrepareWholePicture(); });
}

void TForm1::KeepWindowSize() {
    QJsonObject kept = Settings->section(kWindowSection).toObject();
    // A maximised window keeps the size it had before, the one it goes back to.
    const Qt::WindowStates state = windowState();
    if (!(state & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        kept.insert(QStringLiteral("width"), width());
        kept.insert(QStringLiteral("height"), height());
    }
    kept.insert(QStringLiteral("maximized"), bool(state & Qt::WindowMaximized));
    // The window's size and state belong together: the newest whole section wins.
    Settings->setSection(kWindowSection, kept, SectionMerge::wholeSection());
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!m_windowSettled)
        return; // still being built from the layout
    FollowWindowSize();
    m_windowSettled->start();
}

void TForm1::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_windowSettled)
        m_windowSettled->start();
}
