/*
 * Turns a seed colour and a dark flag into a full set of colour roles. tonalSpot first looks for
 * an exact match in a small table of ready-made schemes and otherwise hands over to
 * solveTonalSpot. That one keeps just the hue of the seed, builds six tonal palettes from it and
 * reads each role as one tone of one palette. The table repeats what the solver yields, so a
 * change to a chroma or a tone below has to be carried into the table too.
 */
#include "ui/colour/MaterialScheme.h"

#include "ui/colour/Hct.h"
#include "ui/colour/TonalPalette.h"

#include <cmath>

namespace {

// The schemes of the two default palettes, solved ahead: the solve takes a millisecond or more,
// and the first frame needs the dark one. A test solves each again and compares.
struct KnownScheme {
    Argb seed;
    bool dark;
    MaterialScheme scheme;
};
// The colours fill MaterialScheme by position, in the order its fields are declared, so adding or
// moving a field there means reordering both rows. The seeds equal the accents of
// PremiumPalette::dark() and light(); if an accent changes, its row no longer matches and the
// scheme is solved at run time instead.
const KnownScheme kKnownSchemes[] = {
    {0xFF339CFF, true, {0xFFA2C9FE, 0xFF00325B, 0xFF1D4875, 0xFFD3E4FF, 0xFFBBC7DB, 0xFF263141, 0xFF3C4858, 0xFFD7E3F8, 0xFFD8BDE4, 0xFF3C2947, 0xFF533F5F, 0xFFF4D9FF, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF111418, 0xFFE1E2E8, 0xFF111418, 0xFFE1E2E8, 0xFF43474E, 0xFFC3C6CF, 0xFF8D9199, 0xFF43474E, 0xFF000000, 0xFF000000, 0xFFE1E2E8, 0xFF2E3035, 0xFF38608F, 0xFFA2C9FE, 0xFF111418, 0xFF37393E, 0xFF0B0E13, 0xFF191C20, 0xFF1D2024, 0xFF272A2F, 0xFF32353A}},
    {0xFF2491FF, false, {0xFF3C6090, 0xFFFFFFFF, 0xFFD4E3FF, 0xFF224876, 0xFF545F71, 0xFFFFFFFF, 0xFFD8E3F8, 0xFF3D4758, 0xFF6E5676, 0xFFFFFFFF, 0xFFF7D8FF, 0xFF553F5D, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFF9F9FF, 0xFF191C20, 0xFFF9F9FF, 0xFF191C20, 0xFFE0E2EC, 0xFF43474E, 0xFF74777F, 0xFFC3C6CF, 0xFF000000, 0xFF000000, 0xFF2E3035, 0xFFF0F0F7, 0xFFA6C8FF, 0xFF3C6090, 0xFFD9DAE0, 0xFFF9F9FF, 0xFFFFFFFF, 0xFFF3F3FA, 0xFFEDEDF4, 0xFFE7E8EE, 0xFFE1E2E9}},
};

} // namespace

MaterialScheme MaterialScheme::tonalSpot(Argb seed, bool dark) {
    for (const KnownScheme& known : kKnownSchemes) {
        // Both parts must match: the dark palette's accent asked for as a light scheme finds no
        // row and is solved.
        if (known.seed == seed && known.dark == dark) {
            return known.scheme;
        }
    }
    return solveTonalSpot(seed, dark);
}

MaterialScheme MaterialScheme::solveTonalSpot(Argb seed, bool dark) {
    // Chroma and tone of the seed are dropped here, so a pale and a vivid seed of equal hue give
    // the same scheme.
    const double hue = Hct::fromArgb(seed).hue();
    const TonalPalette primary(hue, 36.0);
    const TonalPalette secondary(hue, 16.0);
    // The turn wraps at a full circle: hue 330 becomes 390, then 30.
    const TonalPalette tertiary(std::fmod(hue + 60.0, 360.0), 24.0);
    const TonalPalette neutral(hue, 6.0);
    const TonalPalette neutralVariant(hue, 8.0);
    // Fixed hue and chroma, so the error roles do not follow the seed.
    const TonalPalette error(25.0, 84.0);
    // Tone in the dark scheme, tone in the light one.
    const auto pick = [dark](double darkTone, double lightTone) { return dark ? darkTone : lightTone; };

    MaterialScheme s;
    s.primary = primary.tone(pick(80, 40));
    // Tone 100 is outside the range Hct::solve searches, so it returns plain white, whatever the
    // hue.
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
    // Copies an earlier result, so background has to be assigned first; the same goes for
    // onBackground, and for primary before surfaceTint.
    s.surface = s.background;
    s.onSurface = s.onBackground;
    s.surfaceVariant = neutralVariant.tone(pick(30, 90));
    s.onSurfaceVariant = neutralVariant.tone(pick(80, 30));
    s.outline = neutralVariant.tone(pick(60, 50));
    s.outlineVariant = neutralVariant.tone(pick(30, 80));
    // Tone 0 comes out black in both schemes, so there is nothing to pick.
    s.shadow = neutral.tone(0);
    s.scrim = neutral.tone(0);
    s.inverseSurface = neutral.tone(pick(90, 20));
    s.inverseOnSurface = neutral.tone(pick(20, 95));
    // The primary tones swapped: dark takes 40 and light 80, the tone the opposite scheme uses for
    // primary.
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
