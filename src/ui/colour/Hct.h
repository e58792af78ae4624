#pragma once

#include "ui/colour/PremiumPalette.h"

// A colour in HCT: CAM16 hue and chroma with CIE L* as tone. Built from any hue, chroma and
// tone, it holds the sRGB colour that keeps hue and tone and comes as close to the chroma as the
// gamut allows.
class Hct {
public:
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(Argb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    Argb toArgb() const { return m_argb; }

    // The sRGB colour for hue (degrees), chroma and tone, before it is measured again.
    static Argb solve(double hue, double chroma, double tone);

private:
    explicit Hct(Argb argb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    Argb m_argb = 0;
};
