#pragma once

#include "ui/colour/PremiumPalette.h"

// All tones of one hue at one chroma.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    // The colour at tone 0 (black) .. 100 (white).
    Argb tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};
