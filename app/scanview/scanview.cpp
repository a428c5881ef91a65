#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/messagebox.h"
#include "platform/pictureloader.h"

#include <QImageReader>

void TForm1::Button1Click() {
    Workspace.ImageFileName = ExecuteFileDialog(OpenDialog1());
    if (Workspace.ImageFileName.isEmpty()) {
        platform::ShowMessage(QStringLiteral("Передумали открывать? ;("));
        return;
    }
    OpenPicture(Workspace.ImageFileName);
}

void TForm1::OpenPicture(const QString &utf8Path) {
    Workspace.ImageFileName = utf8Path;
    // No existence test first: the loader's own error names the path.
    LoadPicture(utf8Path);
    UpdateBanner();
}

void TForm1::ScrollBar1Change() {
    ui.Image1->resize(ui.Image1->width(), ui.ScrollBar1->value());
}

void TForm1::LoadPicture(const QString &utf8Path) {
    const platform::BusyCursor busy;
    // The shown picture is replaced only once the new one is decoded completely.
    ui.Image1->setPicture(platform::loadPictureFile(utf8Path));
}

void TForm1::ShowBuiltInPicture() {
    const QString resource = QStringLiteral(":/sample_page.jpg");
    QImageReader reader(resource);
    const QSize fullSize = reader.size();
    // Half size comes straight from the decoder (libjpeg scales while decoding) and serves the
    // zoom values up to 1408; the full decode waits until a larger zoom or a caller needs it.
    reader.setScaledSize(fullSize / 2);
    QImage half = reader.read();
    if (half.isNull()) {
        ui.Image1->setPicture(QImage(resource));
        return;
    }
    ui.Image1->setDeferredPicture(fullSize, std::move(half),
                                  [resource] { return QImage(resource); });
}
