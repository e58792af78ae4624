#pragma once

#include "api/AppSettings.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/colour/SystemAppearance.h"

#include <QList>

#include <string>

struct OfferedPalette {
    PremiumPalette palette;
    int contrastPercent = 100;

    // "light at 120 %", for test messages.
    std::string label() const {
        return palette.name.toStdString() + " at " + std::to_string(contrastPercent) + " %";
    }
};

// Every palette the Appearance page lets the user choose: both themes at every step of its
// contrast slider, 80 to 140 percent in steps of 1 (the range the palettes make use of).
inline QList<OfferedPalette> offeredPalettes() {
    struct Dark : SystemAppearance {
        bool prefersLight() const override { return false; }
    } appearance;
    QList<OfferedPalette> palettes;
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        for (int contrast = 80; contrast <= 140; ++contrast)
            palettes.append({PremiumPalette::fromSettings(
                                 AppSettings::defaults().copyWith(theme, std::nullopt, contrast), appearance),
                             contrast});
    }
    return palettes;
}
