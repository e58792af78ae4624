#include "ui/colour/Hct.h"

#include "ui/colour/Cam16.h"
#include "ui/colour/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using ColorSpace::Vec3;

double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// How far hue b lies after hue a, going round in the direction of increasing hue: 0..360.
double hueAfter(double a, double b) {
    return sanitizeDegrees(b - a);
}

double hueOfLinrgb(const Vec3& linrgb) {
    return Cam16::fromXyz(ColorSpace::xyzFromLinrgb(linrgb)).hue;
}

// The corners of the section of the linear RGB cube (0..100) at luminance y, in hue order.
std::vector<std::pair<double, Vec3>> gamutSection(double y) {
    const Vec3 weights{ColorSpace::xyzFromLinrgb({1.0, 0.0, 0.0})[1],
                       ColorSpace::xyzFromLinrgb({0.0, 1.0, 0.0})[1],
                       ColorSpace::xyzFromLinrgb({0.0, 0.0, 1.0})[1]};
    std::vector<std::pair<double, Vec3>> corners;
    // Every cube edge runs along one axis with the other two fixed at 0 or 100.
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (double fu : {0.0, 100.0}) {
            for (double fv : {0.0, 100.0}) {
                const double rest = y - weights[u] * fu - weights[v] * fv;
                const double along = rest / weights[axis];
                if (along < 0.0 || along > 100.0)
                    continue;
                Vec3 point{};
                point[axis] = along;
                point[u] = fu;
                point[v] = fv;
                corners.emplace_back(hueOfLinrgb(point), point);
            }
        }
    }
    std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return corners;
}

// The most chromatic colour in gamut with the given hue at luminance y: a point on the edge of
// the cube's section, found by bisecting the hue along the edge that spans it.
Vec3 gamutLimit(double hue, double y) {
    const auto corners = gamutSection(y);
    if (corners.empty())
        return {y, y, y};
    std::size_t first = corners.size() - 1;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (corners[i].first > hue)
            break;
        first = i;
    }
    const std::size_t second = (first + 1) % corners.size();
    Vec3 from = corners[first].second;
    Vec3 to = corners[second].second;
    // Hues are measured from the first corner; near white an edge can span more than half a turn.
    const double start = corners[first].first;
    const double target = hueAfter(start, hue);
    for (int round = 0; round < 64; ++round) {
        const Vec3 mid{(from[0] + to[0]) / 2.0, (from[1] + to[1]) / 2.0, (from[2] + to[2]) / 2.0};
        if (hueAfter(start, hueOfLinrgb(mid)) <= target)
            from = mid;
        else
            to = mid;
    }
    return {(from[0] + to[0]) / 2.0, (from[1] + to[1]) / 2.0, (from[2] + to[2]) / 2.0};
}

// The colour with the given hue and chroma at luminance y, found by Newton's method on J from
// the guess j. Empty when the iteration does not settle.
std::optional<Vec3> solveAtLuminance(double hue, double chroma, double y, double j) {
    for (int round = 0; round < 40; ++round) {
        const double value = Cam16::xyzFromJch(j, chroma, hue)[1] - y;
        const double step = 1e-6 * std::max(j, 1.0);
        const double slope =
            (Cam16::xyzFromJch(j + step, chroma, hue)[1] - Cam16::xyzFromJch(j - step, chroma, hue)[1]) /
            (2 * step);
        if (!std::isfinite(value) || !std::isfinite(slope) || slope <= 0.0)
            return std::nullopt;
        double next = j - value / slope;
        if (next <= 0.0)
            next = j / 2.0;
        const bool settled = std::abs(next - j) <= 1e-13 * j;
        j = next;
        if (settled)
            return ColorSpace::linrgbFromXyz(Cam16::xyzFromJch(j, chroma, hue));
    }
    return std::nullopt;
}

} // namespace

Hct::Hct(Argb argb)
    : m_argb(argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = ColorSpace::lstarFromArgb(argb);
}

Hct Hct::from(double hue, double chroma, double tone) {
    return Hct(solve(hue, chroma, tone));
}

Hct Hct::fromArgb(Argb argb) {
    return Hct(argb);
}

Argb Hct::solve(double hue, double chroma, double tone) {
    if (!(chroma >= 1e-4) || !(tone > 1e-4) || !(tone < 99.9999))
        return ColorSpace::argbFromLstar(std::clamp(std::isnan(tone) ? 0.0 : tone, 0.0, 100.0));
    hue = sanitizeDegrees(hue);
    const double y = ColorSpace::yFromLstar(tone);

    const Vec3 limit = gamutLimit(hue, y);
    const Cam16 limitCam = Cam16::fromXyz(ColorSpace::xyzFromLinrgb(limit));
    if (chroma >= limitCam.chroma)
        return ColorSpace::argbFromLinrgb(limit);

    // Inside the gamut: start J between grey and the limit, as far along as the chroma is.
    const double greyJ = Cam16::fromXyz(ColorSpace::xyzFromLinrgb({y, y, y})).j;
    const double guess = greyJ + (limitCam.j - greyJ) * chroma / limitCam.chroma;
    if (const auto linrgb = solveAtLuminance(hue, chroma, y, guess))
        return ColorSpace::argbFromLinrgb(*linrgb);
    return ColorSpace::argbFromLinrgb(limit);
}
