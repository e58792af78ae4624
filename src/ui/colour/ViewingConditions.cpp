/*
 * Computes the constants that depend on the surroundings alone, so that colour conversions can
 * reuse them. make derives them in order: surround factors, degree of adaptation, luminance
 * factor, background factors and last the response of white, which needs all but the surround
 * factors directly. standard builds one set on first use and shares it.
 */
#include "ui/colour/ViewingConditions.h"

#include "ui/colour/Cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

} // namespace

ViewingConditions ViewingConditions::make(const ColorSpace::Vec3& whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround,
                                          bool discountingIlluminant) {
    ViewingConditions vc;
    // A background darker than L* 0.1 would make n zero and the model degenerate.
    backgroundLstar = std::max(0.1, backgroundLstar);
    const ColorSpace::Vec3 rgbW = Cam16::coneResponses(whitePoint);

    // Surround: F and c interpolated between dim (0.9, 0.59) and average (1.0, 0.69), or dark
    // (0.8, 0.525) and dim.
    const double f = 0.8 + surround / 10.0;
    // Surround 2 gives f = 1.0 and c = 0.69, surround 1 gives f = 0.9 and c = 0.59. Both branches
    // yield 0.59 at f = 0.9, so rounding there does no harm.
    vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    vc.nc = f;

    double d =
        discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    // With d = 1 white is scaled to 100 in each cone channel, which is full adaptation; with d = 0
    // the factor is 1 and nothing is adapted.
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);

    // A background of L* 50 has Y of about 18.4, so against a white of 100 n is 0.184, z about
    // 1.91 and nbb about 1.02.
    vc.n = ColorSpace::yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    ColorSpace::Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        // White goes through the adaptation and compression of the model, so rgbD and fl must be
        // set by now.
        const double adapted = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * adapted / (adapted + 27.13);
    }
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

const ViewingConditions& ViewingConditions::standard() {
    // The adapting luminance works out at about 11.7 cd/m².
    static const ViewingConditions vc =
        make(ColorSpace::whitePointD65, 200.0 / std::numbers::pi * ColorSpace::yFromLstar(50.0) / 100.0, 50.0,
             2.0, false);
    return vc;
}
