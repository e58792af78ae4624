#pragma once

#include "ui/colour/PremiumPalette.h"

// The Material Design 3 colour roles of one scheme.
struct MaterialScheme {
    Argb primary = 0;
    Argb onPrimary = 0;
    Argb primaryContainer = 0;
    Argb onPrimaryContainer = 0;
    Argb secondary = 0;
    Argb onSecondary = 0;
    Argb secondaryContainer = 0;
    Argb onSecondaryContainer = 0;
    Argb tertiary = 0;
    Argb onTertiary = 0;
    Argb tertiaryContainer = 0;
    Argb onTertiaryContainer = 0;
    Argb error = 0;
    Argb onError = 0;
    Argb errorContainer = 0;
    Argb onErrorContainer = 0;
    Argb background = 0;
    Argb onBackground = 0;
    Argb surface = 0;
    Argb onSurface = 0;
    Argb surfaceVariant = 0;
    Argb onSurfaceVariant = 0;
    Argb outline = 0;
    Argb outlineVariant = 0;
    Argb shadow = 0;
    Argb scrim = 0;
    Argb inverseSurface = 0;
    Argb inverseOnSurface = 0;
    Argb inversePrimary = 0;
    Argb surfaceTint = 0;
    Argb surfaceDim = 0;
    Argb surfaceBright = 0;
    Argb surfaceContainerLowest = 0;
    Argb surfaceContainerLow = 0;
    Argb surfaceContainer = 0;
    Argb surfaceContainerHigh = 0;
    Argb surfaceContainerHighest = 0;

    // The tonal-spot scheme of a seed colour: a calm primary of the seed's hue, muted secondary
    // and neutrals of the same hue, and a tertiary turned 60° from it.
    static MaterialScheme tonalSpot(Argb seed, bool dark);
    // The same, always solved (tonalSpot knows the default palettes' schemes ahead).
    static MaterialScheme solveTonalSpot(Argb seed, bool dark);

    bool operator==(const MaterialScheme&) const = default;
};
