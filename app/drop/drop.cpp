/*
 * Takes files dragged onto the window: accepts the drag when it carries a local file, and on the
 * drop itself sorts the files by kind and opens at most one picture and one text.
 */
#include "app/drop/droppedfile.h"
#include "app/unit1.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

void TForm1::OpenDroppedFiles(const QList<QUrl> &urls) {
    // The first file of each kind wins and later ones are passed over silently. Refusals are shown
    // inside the loop, before anything is opened.
    QString picture, text;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = platform::systemPathForm(url.toLocalFile());
        const DroppedFile file = classifyDroppedFile(path);
        QString *slot = file.kind == DroppedFileKind::Picture ? &picture
                        : file.kind == DroppedFileKind::Text  ? &text
                                                              : nullptr;
        if (!slot) {
            platform::ShowMessage(droppedFileRefusal(path, file));
            continue;
        }
        if (slot->isEmpty())
            *slot = path;
    }
    // Each as its button's path after the dialog, with its own error box.
    if (!picture.isEmpty())
        platform::runGuarded([&] { OpenPicture(picture); });
    if (!text.isEmpty())
        platform::runGuarded([&] { OpenTextFile(text); });
}

bool TForm1::HandleFileDrop(QEvent *event) {
    // The cast needs a drop event or one derived from it, as drag enter and drag move events are.
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *data = drop->mimeData();
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    const bool files =
        std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
    if (!files)
        return false; // text dragged within the pane stays the pane's business
    // Copy, whatever the source proposed, so that it does not take the drop for a move and remove
    // its file.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop)
        OpenDroppedFiles(urls);
    return true;
}
