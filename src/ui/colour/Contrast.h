#pragma once

#include "ui/colour/PremiumPalette.h"

// Contrast between colours as WCAG 2 measures it, and inks moved just far enough to be read.
class Contrast {
public:
    // Text on its background (WCAG 2, level AA for normal text).
    static constexpr double kText = 4.5;
    // Marks and other non-text shapes against what surrounds them.
    static constexpr double kMark = 3.0;

    // The relative luminance of the colour's red, green and blue (0 black … 1 white).
    static double luminance(Argb colour);
    // (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
    static double ratio(Argb a, Argb b);
    // top over bottom at top's alpha, as the screen shows it; bottom is taken as opaque.
    static Argb over(Argb top, Argb bottom);
    // ink itself when it reaches minimum against fill; otherwise ink moved towards black or white,
    // whichever needs the smaller step, by the smallest step that reaches it. Every opaque fill
    // has more than 4.58:1 against black or white, so any minimum up to that is reached.
    static Argb readable(Argb ink, Argb fill, double minimum);
};
