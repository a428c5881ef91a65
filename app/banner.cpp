/*
 * Composes the banner's text and runs its flash. StartFlash sets the level, and each timer tick
 * raises it and recolours the label until it passes 240, when the sky-blue returns and the timer
 * stops.
 */
#include "app/banner.h"
#include "app/pages/paging.h"
#include "app/unit1.h"

#include <QTimer>

QString bannerCaption(const QString &textFileName, const QString &imageFileName) {
    return QStringLiteral("\r\n Имя txt-файла: ") + textFileName +
           QStringLiteral("\r\n Изображение : ") + imageFileName;
}

QString pageSuffix(int index, int count) {
    if (count <= 1)
        return QString();
    // The index counts from zero: index 11 of 500 reads as page 12.
    return QStringLiteral(" (стр. %1 из %2)").arg(index + 1).arg(count);
}

QColor flashColour(int level) {
    // The remainder of a negative number is negative in C++, hence the added 256: -15 gives 241.
    const auto byte = [](int value) { return ((value % 256) + 256) % 256; };
    return QColor(byte(255 - level), byte(level), 0);
}

void TForm1::UpdateBanner() {
    const PageInFile &page = Pages->chosenInFile();
    ui.Label1->setCaption(bannerCaption(
        Workspace.TextFileName, Workspace.ImageFileName + pageSuffix(page.index, page.count)));
}

void TForm1::StartFlash(int level) {
    Workspace.FlashLevel = level;
    // A flash already running keeps its pace; only the level starts again.
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::Timer1Timer() {
    // From level 0 the ticks show 30, 60 and so on to 270, where the channels wrap to red 241 and
    // green 14; the next tick ends the flash.
    if (Workspace.FlashLevel > 240) {
        ui.Label1->setColor(SkyBlue);
        Timer1->stop();
        ui.Label1->repaint();
        return;
    }
    Workspace.FlashLevel += 30;
    ui.Label1->setColor(flashColour(Workspace.FlashLevel));
    ui.Label1->repaint();
}
