#pragma once

#include "ui/colour/ColorSpace.h"

// The CAM16 viewing conditions: the environment a colour is seen in, reduced to the constants
// the appearance model needs.
struct ViewingConditions {
    ColorSpace::Vec3 rgbD{}; // degree-of-adaptation factors per cone response
    double n = 0;            // background to white luminance ratio
    double aw = 0;           // achromatic response of white
    double nbb = 0;
    double ncb = 0;
    double c = 0;      // surround exponent
    double nc = 0;     // chromatic induction factor
    double fl = 0;     // luminance adaptation factor
    double flRoot = 0; // fl^0.25
    double z = 0;      // base exponent of lightness

    // whitePoint in XYZ (Y = 100), adapting luminance in cd/m², background as L*, surround
    // 0 (dark) .. 1 (dim) .. 2 (average).
    static ViewingConditions make(const ColorSpace::Vec3& whitePoint, double adaptingLuminance,
                                  double backgroundLstar, double surround, bool discountingIlluminant);
    // sRGB on a D65 display: 200/π·Y(L* 50) cd/m², a mid-grey background, average surround.
    static const ViewingConditions& standard();
};
