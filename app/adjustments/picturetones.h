#pragma once

#include "app/adjustments/adjustments.h"
#include "app/adjustments/autolevels.h"

#include <QObject>

#include <optional>

class SettingsStore;
namespace platform {
class PictureBox;
}

// How the picture on screen is adjusted: the adjustments in force, kept in the settings, and
// the shown page's own tones for auto levels; the table made of them goes to the picture box,
// which applies it to what it draws.
class PictureTones : public QObject {
    Q_OBJECT

public:
    // Starts neutral; restore() takes the adjustments kept last time.
    PictureTones(platform::PictureBox &box, SettingsStore &settings, QObject *parent = nullptr);

    void restore(); // from the settings, at start

    const PictureAdjustments &current() const { return m_adjustments; }
    void set(const PictureAdjustments &adjustments); // shown at once, and kept
    void run(AdjustmentCommand command);

    // Another page is in the box: its own tones are measured when auto levels next need them.
    void pictureReplaced();
    // The shown page's tones, once auto levels have asked for them.
    const std::optional<ToneRanges> &pageTones() const { return m_pageTones; }

signals:
    void changed(); // set() changed what is shown: part of the page's view

private:
    void show(); // the table for the adjustments, to the box

    platform::PictureBox &m_box;
    SettingsStore &m_settings;
    PictureAdjustments m_adjustments;
    std::optional<ToneRanges> m_pageTones;
};
