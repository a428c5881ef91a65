/*
 * Turns drag and drop events into calls of the two open callbacks. handleFileDrop filters the
 * events it is handed, claims those that carry at least one local file, and on the drop itself
 * passes the whole URL list to openDroppedFiles. That sorts the paths by classifyDroppedFile
 * before anything opens, so refusal boxes come first, then the picture, then the text.
 */
#include "app/drop/filedrops.h"

#include "app/drop/droppedfile.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>

FileDrops::FileDrops(QWidget &window, Open openPicture, Open openText)
    : m_window(window), m_openPicture(std::move(openPicture)), m_openText(std::move(openText)) {
    m_window.setAcceptDrops(true);
}

void FileDrops::openDroppedFiles(const QList<QUrl> &urls) {
    QString picture, text;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = platform::systemPathForm(url.toLocalFile());
        const DroppedFile file = classifyDroppedFile(path);
        // Null for both UnreadablePicture and Neither, which sends the file to the refusal box.
        QString *slot = file.kind == DroppedFileKind::Picture ? &picture
                        : file.kind == DroppedFileKind::Text  ? &text
                                                              : nullptr;
        if (!slot) {
            platform::ShowMessage(droppedFileRefusal(path, file));
            continue;
        }
        // Later files of a kind already found are passed over without a box: of a.jpg, b.jpg and
        // c.txt, a.jpg and c.txt open.
        if (slot->isEmpty())
            *slot = path;
    }
    // Each as its button's path after the dialog, with its own error box.
    if (!picture.isEmpty())
        platform::runGuarded([&] { m_openPicture(picture); });
    if (!text.isEmpty())
        platform::runGuarded([&] { m_openText(text); });
}

bool FileDrops::handleFileDrop(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) ||
        !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != &m_window)
        return false;
    // QDragEnterEvent and QDragMoveEvent derive from QDropEvent, so the cast holds for all three
    // types let through above.
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *data = drop->mimeData();
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    const bool files =
        std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
    if (!files)
        return false; // text dragged within the pane stays the pane's business
    // A copy, whatever the source proposed: after a move the source may delete its original.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        openDroppedFiles(urls);
    return true;
}
