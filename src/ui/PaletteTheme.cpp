/*
 * Shortcut to the palette inside the theme that ThemeScope finds for a widget; it returns a
 * reference, not a copy.
 */
#include "ui/PaletteTheme.h"

#include "ui/ThemeScope.h"

const PremiumPalette& PaletteTheme::of(const QWidget* widget) {
    return ThemeScope::of(widget).paletteTheme.palette;
}
