#include "app/adjustments/picturetones.h"
#include "app/adjustments/levelstable.h"
#include "app/settings/settingsstore.h"
#include "platform/handlerguard.h"
#include "platform/picturebox.h"

namespace {

const QString kSettingsSection = QStringLiteral("adjustments");

} // namespace

PictureTones::PictureTones(platform::PictureBox &box, SettingsStore &settings, QObject *parent)
    : QObject(parent), m_box(box), m_settings(settings) {
    connect(&box, &platform::PictureBox::pictureReplaced, this,
            [this] { platform::runGuarded([this] { pictureReplaced(); }); });
}

void PictureTones::restore() {
    m_adjustments = adjustmentsFromJson(m_settings.section(kSettingsSection));
    show();
}

void PictureTones::set(const PictureAdjustments &adjustments) {
    m_adjustments = adjustments;
    m_settings.setSection(kSettingsSection, adjustmentsToJson(adjustments));
    show();
    emit changed();
}

void PictureTones::run(AdjustmentCommand command) {
    set(adjusted(m_adjustments, command));
}

void PictureTones::pictureReplaced() {
    m_pageTones.reset(); // measured again for the new page, if auto levels need them
    if (m_adjustments.autoLevels)
        show();
}

void PictureTones::show() {
    ToneRanges tones;
    if (m_adjustments.autoLevels) {
        if (!m_pageTones) {
            // From the reduced copy whenever there is one: a large page's whole picture is never
            // read for it. Without one, the picture is small and already whole.
            const QImage &sample = !m_box.reducedPicture().isNull() ? m_box.reducedPicture()
                                   : m_box.hasWholePicture()        ? m_box.picture()
                                                                    : QImage();
            m_pageTones = autoLevelRanges(sampleHistogram(sample));
        }
        tones = *m_pageTones;
    }
    m_box.setToneTable(levelsTable(m_adjustments, tones));
}
