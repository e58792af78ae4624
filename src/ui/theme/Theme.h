#pragma once

#include "ui/colour/MaterialScheme.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/theme/PaletteTheme.h"

#include <QColor>
#include <QFont>
#include <QPalette>

// The Material 3 type scale. Every style is drawn in the theme's textColor.
struct TextStyles {
    QFont displayLarge, displayMedium, displaySmall;
    QFont headlineLarge, headlineMedium, headlineSmall;
    QFont titleLarge, titleMedium, titleSmall;
    QFont bodyLarge, bodyMedium, bodySmall;
    QFont labelLarge, labelMedium, labelSmall;
};

// Everything a widget needs to draw itself in one palette.
struct Theme {
    PremiumPalette palette;
    MaterialScheme scheme;
    bool dark = true;
    QFont font;
    TextStyles text;
    QColor textColor;
    QPalette qtPalette;
    PaletteTheme paletteTheme;
};

// The theme of a palette: the tonal-spot scheme of its accent, "Segoe UI" (or the platform's
// sans-serif where it is missing), and a QPalette whose roles come from palette and scheme.
Theme buildTheme(const PremiumPalette& palette);

// A palette colour as a QColor.
inline QColor qColor(Argb argb) {
    return QColor::fromRgba(argb);
}
