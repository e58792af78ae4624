#pragma once

#include "ui/colour/ColorSpace.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/colour/ViewingConditions.h"

// A colour's appearance in the CAM16 model: hue angle, chroma and lightness J.
struct Cam16 {
    double hue = 0; // degrees, 0 <= hue < 360
    double chroma = 0;
    double j = 0;

    static Cam16 fromArgb(Argb argb, const ViewingConditions& vc = ViewingConditions::standard());
    static Cam16 fromXyz(const ColorSpace::Vec3& xyz,
                         const ViewingConditions& vc = ViewingConditions::standard());

    // The XYZ colour with lightness j, chroma and hue (degrees) under vc. The result may lie
    // outside the sRGB gamut.
    static ColorSpace::Vec3 xyzFromJch(double j, double chroma, double hue,
                                       const ViewingConditions& vc = ViewingConditions::standard());

    // The CAM16 cone responses (M16) of an XYZ colour.
    static ColorSpace::Vec3 coneResponses(const ColorSpace::Vec3& xyz);
};
