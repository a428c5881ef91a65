#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;
class SettingsStore;

// The window can be resized and maximised: the controls follow its size as the anchors say, and
// its size and maximised state are kept in the settings for the next start.
class WindowSizing : public QObject {
    Q_OBJECT

public:
    // followers: the layout's controls that keep to their anchors (see windowlayout.h);
    // pictureArea: widened with a window wider than it. The window's size as it stands is the
    // one the controls are placed for.
    WindowSizing(QWidget &window, QList<QWidget *> followers, QWidget &pictureArea,
                 SettingsStore &settings);

    void showMainWindow();     // at start: the size kept last time, centred, maximised if it was
    void windowResized();      // the controls follow, and the size is kept once resizes settle
    void windowStateChanged(); // a maximise or its undoing: kept once it settles
    void keepWindowSize();     // into the settings now: the size and the maximised state

signals:
    void pictureAreaChanged(); // the window took a new size: the picture is drawn for it

private:
    void followWindowSize();

    QWidget &m_window;
    const QList<QWidget *> m_followers;
    QWidget &m_pictureArea;
    SettingsStore &m_settings;
    QSize m_laidOutFor;     // the window size the controls are placed for
    QTimer m_windowSettled; // keeps the window's size once resizes settle
};
