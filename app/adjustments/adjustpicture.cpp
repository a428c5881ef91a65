#include "app/adjustments/levelstable.h"
#include "app/pageviews/pageviews.h"
#include "app/settings/settingsstore.h"
#include "app/unit1.h"
#include "platform/handlerguard.h"
#include "platform/shortcutkey.h"

#include <QKeyEvent>

// The picture adjustments in the window: the keys, the settings section, and the table handed
// to the picture box, which applies it to what it draws.

namespace {

const QString kSettingsSection = QStringLiteral("adjustments");

} // namespace

void TForm1::RestoreAdjustments() {
    Adjustments = adjustmentsFromJson(Settings->section(kSettingsSection));
    ShowAdjustedPicture();
}

void TForm1::SetAdjustments(const PictureAdjustments &adjustments) {
    Adjustments = adjustments;
    Settings->setSection(kSettingsSection, adjustmentsToJson(adjustments));
    ShowAdjustedPicture();
    Views->changed(); // part of the page's view
}

void TForm1::RunAdjustment(AdjustmentCommand command) {
    SetAdjustments(adjusted(Adjustments, command));
}

bool TForm1::HandleAdjustmentKey(const QKeyEvent &event) {
    // By the key's place: Ctrl+Д is Ctrl+L with the Russian layout active.
    const std::optional<AdjustmentCommand> command =
        adjustmentForKey(platform::shortcutKey(event), event.modifiers());
    if (!command)
        return false;
    platform::runGuarded([&] { RunAdjustment(*command); });
    return true;
}

void TForm1::PictureReplaced() {
    PageTones.reset(); // measured again for the new page, if auto levels need them
    if (Adjustments.autoLevels)
        ShowAdjustedPicture();
}

void TForm1::ShowAdjustedPicture() {
    ToneRanges tones;
    if (Adjustments.autoLevels) {
        if (!PageTones) {
            // From the reduced copy whenever there is one: a large page's whole picture is never
            // read for it. Without one, the picture is small and already whole.
            const platform::PictureBox *box = ui.Image1;
            const QImage &sample = !box->reducedPicture().isNull() ? box->reducedPicture()
                                   : box->hasWholePicture()        ? box->picture()
                                                                   : QImage();
            PageTones = autoLevelRanges(sampleHistogram(sample));
        }
        tones = *PageTones;
    }
    ui.Image1->setToneTable(levelsTable(Adjustments, tones));
}
