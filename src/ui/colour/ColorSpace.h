#pragma once

#include "ui/colour/PremiumPalette.h"

#include <array>

// sRGB (D65) conversions shared by the CAM16 and HCT code. Linear RGB and XYZ are on a 0..100
// scale, L* on 0..100.
namespace ColorSpace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 multiply(const Mat3& m, const Vec3& v);
Mat3 inverse(const Mat3& m);

// The D65 white point in XYZ, Y = 100.
inline constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

// An 8-bit sRGB channel as a linear value 0..100.
double linearized(int channel);
// A linear value 0..100 as an 8-bit sRGB channel, rounded and clamped.
int delinearized(double linear);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);

Vec3 linrgbFromArgb(Argb argb);
// Opaque colour from linear RGB; channels outside 0..100 are clamped.
Argb argbFromLinrgb(const Vec3& linrgb);
Vec3 xyzFromLinrgb(const Vec3& linrgb);
Vec3 linrgbFromXyz(const Vec3& xyz);
Vec3 xyzFromArgb(Argb argb);

} // namespace ColorSpace
