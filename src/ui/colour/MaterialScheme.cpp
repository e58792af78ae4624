#include "ui/colour/MaterialScheme.h"

#include "ui/colour/Hct.h"
#include "ui/colour/TonalPalette.h"

#include <cmath>

MaterialScheme MaterialScheme::tonalSpot(Argb seed, bool dark) {
    const double hue = Hct::fromArgb(seed).hue();
    const TonalPalette primary(hue, 36.0);
    const TonalPalette secondary(hue, 16.0);
    const TonalPalette tertiary(std::fmod(hue + 60.0, 360.0), 24.0);
    const TonalPalette neutral(hue, 6.0);
    const TonalPalette neutralVariant(hue, 8.0);
    const TonalPalette error(25.0, 84.0);
    // Tone in the dark scheme, tone in the light one.
    const auto pick = [dark](double darkTone, double lightTone) { return dark ? darkTone : lightTone; };

    MaterialScheme s;
    s.primary = primary.tone(pick(80, 40));
    s.onPrimary = primary.tone(pick(20, 100));
    s.primaryContainer = primary.tone(pick(30, 90));
    s.onPrimaryContainer = primary.tone(pick(90, 30));
    s.secondary = secondary.tone(pick(80, 40));
    s.onSecondary = secondary.tone(pick(20, 100));
    s.secondaryContainer = secondary.tone(pick(30, 90));
    s.onSecondaryContainer = secondary.tone(pick(90, 30));
    s.tertiary = tertiary.tone(pick(80, 40));
    s.onTertiary = tertiary.tone(pick(20, 100));
    s.tertiaryContainer = tertiary.tone(pick(30, 90));
    s.onTertiaryContainer = tertiary.tone(pick(90, 30));
    s.error = error.tone(pick(80, 40));
    s.onError = error.tone(pick(20, 100));
    s.errorContainer = error.tone(pick(30, 90));
    s.onErrorContainer = error.tone(pick(90, 30));
    s.background = neutral.tone(pick(6, 98));
    s.onBackground = neutral.tone(pick(90, 10));
    s.surface = s.background;
    s.onSurface = s.onBackground;
    s.surfaceVariant = neutralVariant.tone(pick(30, 90));
    s.onSurfaceVariant = neutralVariant.tone(pick(80, 30));
    s.outline = neutralVariant.tone(pick(60, 50));
    s.outlineVariant = neutralVariant.tone(pick(30, 80));
    s.shadow = neutral.tone(0);
    s.scrim = neutral.tone(0);
    s.inverseSurface = neutral.tone(pick(90, 20));
    s.inverseOnSurface = neutral.tone(pick(20, 95));
    s.inversePrimary = primary.tone(pick(40, 80));
    s.surfaceTint = s.primary;
    s.surfaceDim = neutral.tone(pick(6, 87));
    s.surfaceBright = neutral.tone(pick(24, 98));
    s.surfaceContainerLowest = neutral.tone(pick(4, 100));
    s.surfaceContainerLow = neutral.tone(pick(10, 96));
    s.surfaceContainer = neutral.tone(pick(12, 94));
    s.surfaceContainerHigh = neutral.tone(pick(17, 92));
    s.surfaceContainerHighest = neutral.tone(pick(22, 90));
    return s;
}
