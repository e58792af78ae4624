#pragma once

#include "ui/colour/PremiumPalette.h"

class QWidget;

// The palette carried by a theme, so that any control can find the palette it stands in.
struct PaletteTheme {
    PremiumPalette palette;

    // The palette of the theme in effect at widget (see ThemeScope::of).
    static const PremiumPalette& of(const QWidget* widget);
};
