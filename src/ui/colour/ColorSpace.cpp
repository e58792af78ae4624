/*
 * Converts between packed sRGB, linear RGB, XYZ and L*. Packed colours are first linearised per
 * channel and then multiplied into XYZ; the way back applies the inverse matrix, then encodes,
 * rounds and clamps each channel. L* depends on Y alone, so the lightness functions need just the
 * middle XYZ component. Going back to a packed colour loses precision to 8-bit rounding and clips
 * what lies outside the gamut.
 */
#include "ui/colour/ColorSpace.h"

#include <algorithm>
#include <cmath>

namespace ColorSpace {

namespace {

// sRGB primaries (IEC 61966-2-1) scaled so that white maps exactly onto the D65 white point;
// greys then have no chroma.
constexpr Mat3 xyzFromSrgb{{
    {0.4124564390896922, 0.3575760776439089, 0.1804374832663989},
    {0.21267285140562253, 0.7151521552878178, 0.07217499330655956},
    {0.0193338955823293, 0.11919202588130294, 0.9503040785363677},
}};

// CIE constants of L*: epsilon = (6/29)^3, kappa = (29/3)^3.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Built on first use from the forward matrix, so the two directions cannot drift apart.
const Mat3& srgbFromXyz() {
    static const Mat3 m = inverse(xyzFromSrgb);
    return m;
}

} // namespace

// Divides the adjugate by the determinant. The matrix must be invertible, as a zero determinant is
// not checked for.
Mat3 inverse(const Mat3& m) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{
        {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
        {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
    }};
}

Vec3 multiply(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double linearized(int channel) {
    const double normalized = channel / 255.0;
    // Near black the curve is a straight line. Channel 10 is 0.0392 and takes it, giving about
    // 0.30; channel 11 is 0.0431 and takes the power curve.
    if (normalized <= 0.04045)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear) {
    const double normalized = linear / 100.0;
    double encoded = 0.0;
    // Negative input from out-of-gamut colours takes the linear branch, which keeps it away from
    // the fractional power, and is clamped to 0 below. For 50 the power branch gives about 0.735,
    // which becomes channel 188.
    if (normalized <= 0.0031308)
        encoded = normalized * 12.92;
    else
        encoded = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::round(encoded * 255.0)), 0, 255);
}

double yFromLstar(double lstar) {
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    // The cube applies above L* = 8 and a straight line below, meeting at kEpsilon. L* = 50 gives
    // ft = 0.569 and Y of about 18.4; L* = 0 takes the line and gives 0, where the cube would not.
    const double relative = ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
    return relative * 100.0;
}

double lstarFromY(double y) {
    const double relative = y / 100.0;
    // Chooses its branch by the same threshold as yFromLstar, so the two are inverses. Nothing is
    // clamped: Y above 100 gives L* above 100.
    const double f = relative > kEpsilon ? std::cbrt(relative) : (kKappa * relative + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

double lstarFromArgb(Argb argb) {
    return lstarFromY(xyzFromArgb(argb)[1]);
}

Argb argbFromLstar(double lstar) {
    const double y = yFromLstar(lstar);
    // The Y row of xyzFromSrgb sums to 1, so a grey whose linear channels all equal y has
    // luminance y. L* = 50 becomes a grey with channels of 119.
    return argbFromLinrgb({y, y, y});
}

Vec3 linrgbFromArgb(Argb argb) {
    // The alpha byte is dropped here, and argbFromLinrgb sets it to 255, so transparency does not
    // survive a round trip.
    return {linearized(static_cast<int>((argb >> 16) & 0xFF)),
            linearized(static_cast<int>((argb >> 8) & 0xFF)), linearized(static_cast<int>(argb & 0xFF))};
}

Argb argbFromLinrgb(const Vec3& linrgb) {
    const auto r = static_cast<Argb>(delinearized(linrgb[0]));
    const auto g = static_cast<Argb>(delinearized(linrgb[1]));
    const auto b = static_cast<Argb>(delinearized(linrgb[2]));
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

Vec3 xyzFromLinrgb(const Vec3& linrgb) {
    return multiply(xyzFromSrgb, linrgb);
}

Vec3 linrgbFromXyz(const Vec3& xyz) {
    return multiply(srgbFromXyz(), xyz);
}

Vec3 xyzFromArgb(Argb argb) {
    return xyzFromLinrgb(linrgbFromArgb(argb));
}

} // namespace ColorSpace
