/*
 * Converts colours to hue, chroma and J under given viewing conditions, and back to XYZ. fromArgb
 * goes through XYZ to fromXyz, which takes cone responses, adapts and compresses them, and derives
 * the three values. xyzFromJch undoes those steps in reverse order, so a changed constant or
 * formula in one direction needs the same change in the other. Both read all their
 * condition-dependent factors from ViewingConditions.
 */
#include "ui/colour/Cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr ColorSpace::Mat3 m16{{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

// Inverted once, on first use, and then shared; deriving it from m16 keeps the two matrices in
// step.
const ColorSpace::Mat3& m16Inverse() {
    static const ColorSpace::Mat3 m = ColorSpace::inverse(m16);
    return m;
}

double degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Eccentricity factor of the hue.
double eccentricity(double hueRadians) {
    // Swings between 0.7 and 1.2, since the cosine adds -1 to 1 to 3.8 before the quarter is
    // taken.
    return 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
}

// Chroma to the "t" magnitude factor depends on n alone.
double chromaFactor(const ViewingConditions& vc) {
    return std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
}

} // namespace

ColorSpace::Vec3 Cam16::coneResponses(const ColorSpace::Vec3& xyz) {
    return ColorSpace::multiply(m16, xyz);
}

Cam16 Cam16::fromArgb(Argb argb, const ViewingConditions& vc) {
    return fromXyz(ColorSpace::xyzFromArgb(argb), vc);
}

Cam16 Cam16::fromXyz(const ColorSpace::Vec3& xyz, const ViewingConditions& vc) {
    const ColorSpace::Vec3 rgbC = coneResponses(xyz);
    ColorSpace::Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double rgbD = vc.rgbD[i] * rgbC[i];
        // Compresses the magnitude and gives the sign back afterwards, because a negative base
        // with a fractional exponent would yield NaN. The result stays below 400 in magnitude.
        const double adapted = std::pow(vc.fl * std::abs(rgbD) / 100.0, 0.42);
        rgbA[i] = std::copysign(400.0 * adapted / (adapted + 27.13), rgbD);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;

    // atan2 gives -180 to 180 degrees, so negative angles are wrapped: -30 becomes 330.
    double hue = degrees(std::atan2(b, a));
    if (hue < 0.0)
        hue += 360.0;
    else if (hue >= 360.0)
        hue -= 360.0;

    const double ac = p2 * vc.nbb;
    // An achromatic response equal to vc.aw gives J = 100.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double p1 = 50000.0 / 13.0 * eccentricity(radians(hue)) * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * chromaFactor(vc);
    // Chroma scales with the root of J: alpha 40 at J = 25 gives 40 · 0.5 = 20.
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

ColorSpace::Vec3 Cam16::xyzFromJch(double j, double chroma, double hue, const ViewingConditions& vc) {
    // Undoes that scaling, so chroma 20 at J = 25 gives alpha 40 again. Zero J would divide by
    // zero; it is treated like zero chroma, and t, a and b then all become 0.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / chromaFactor(vc), 1.0 / 0.9);
    const double h = radians(hue);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = 50000.0 / 13.0 * eccentricity(h) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(h);
    const double hCos = std::cos(h);
    // a and b share one magnitude; solved from t = p1·|ab| / (u + 0.305) with u written in p2, a, b.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    // Solves the a, b and p2 equations of fromXyz for the three responses. With a = b = 0 each is
    // 460/1403 of p2, or p2 / 3.05, which agrees with p2 = 61/20 of a common response.
    const ColorSpace::Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                                (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                                (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    ColorSpace::Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        // Inverts 400·x / (x + 27.13): a response of 200 gives x = 27.13. A magnitude above 400
        // has no inverse and makes the quotient negative; max turns it into 0 before the
        // fractional power.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double rgbC = std::copysign(100.0 / vc.fl * std::pow(base, 1.0 / 0.42), rgbA[i]);
        // The adaptation factors are divided out before the matrix is undone, the reverse of their
        // order in fromXyz.
        rgbF[i] = rgbC / vc.rgbD[i];
    }
    return ColorSpace::multiply(m16Inverse(), rgbF);
}
