/*
 * Takes the palette from the theme that ThemeScope finds for the widget.
 */
#include "ui/theme/PaletteTheme.h"

#include "ui/theme/ThemeScope.h"

const PremiumPalette& PaletteTheme::of(const QWidget* widget) {
    return ThemeScope::of(widget).paletteTheme.palette;
}
