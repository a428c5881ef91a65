#pragma once

#include <QList>
#include <QString>

#include <functional>

class QEvent;
class QObject;
class QUrl;
class QWidget;

// Files dragged onto any part of the window open: the first picture as the picture, the first
// text as the text; any other is refused with a box that names it.
class FileDrops {
public:
    using Open = std::function<void(const QString &path)>; // may throw, as a handler does

    // openPicture, openText: what the picture and the text buttons do once a name is chosen.
    FileDrops(QWidget &window, Open openPicture, Open openText);

    // A drag or drop event on any of the window's widgets; true when it carried files and was
    // taken (text dragged within the pane stays the pane's business).
    bool handleFileDrop(QObject *watched, QEvent *event);

private:
    void openDroppedFiles(const QList<QUrl> &urls); // the first picture and the first text

    QWidget &m_window;
    const Open m_openPicture;
    const Open m_openText;
};
