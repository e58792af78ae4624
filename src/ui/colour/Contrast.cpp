/*
 * Measures contrast between packed colours and finds inks that reach a wanted ratio. readable
 * relies on ratio, which relies on luminance, and searches by blending the ink towards black and
 * towards white. Luminance ignores alpha, so a translucent colour has to be flattened with over
 * before it is measured.
 */
#include "ui/colour/Contrast.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

double linear(quint32 channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The fewest 1/255 steps from ink towards target at which it reaches minimum against fill.
std::optional<int> stepsTowards(Argb ink, Argb target, Argb fill, double minimum) {
    constexpr int kSteps = 255;
    // Starts at 1 because readable has already tested the ink itself; step 255 is the target. The
    // steps are tried in order, since the ratio can fall before it rises, as when a light ink
    // passes the fill's luminance on its way to black.
    for (int step = 1; step <= kSteps; ++step) {
        if (Contrast::ratio(PremiumPalette::lerp(ink, target, double(step) / kSteps), fill) >= minimum)
            return step;
    }
    return std::nullopt;
}

} // namespace

double Contrast::luminance(Argb colour) {
    return 0.2126 * linear((colour >> 16) & 0xFFu) + 0.7152 * linear((colour >> 8) & 0xFFu) +
           0.0722 * linear(colour & 0xFFu);
}

double Contrast::ratio(Argb a, Argb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Argb Contrast::over(Argb top, Argb bottom) {
    // White at alpha 0x80 over black gives 255 · 128/255 = 128 per channel. Alpha 0 leaves the
    // bottom colour, made opaque.
    const double alpha = ((top >> 24) & 0xFFu) / 255.0;
    Argb result = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const double c = ((top >> shift) & 0xFFu) * alpha + ((bottom >> shift) & 0xFFu) * (1.0 - alpha);
        result |= static_cast<Argb>(std::clamp(std::lround(c), 0L, 255L)) << shift;
    }
    return result;
}

Argb Contrast::readable(Argb ink, Argb fill, double minimum) {
    if (ratio(ink, fill) >= minimum)
        return ink;
    constexpr Argb kBlack = 0xFF000000u;
    constexpr Argb kWhite = 0xFFFFFFFFu;
    const std::optional<int> darker = stepsTowards(ink, kBlack, fill, minimum);
    const std::optional<int> lighter = stepsTowards(ink, kWhite, fill, minimum);
    // A tie goes to black. Dividing the step by 255 again repeats the blend that stepsTowards
    // tested, so the returned colour is the one that passed.
    if (darker && (!lighter || *darker <= *lighter))
        return PremiumPalette::lerp(ink, kBlack, *darker / 255.0);
    if (lighter)
        return PremiumPalette::lerp(ink, kWhite, *lighter / 255.0);
    // Out of reach: the extreme that comes closest.
    return ratio(kBlack, fill) >= ratio(kWhite, fill) ? kBlack : kWhite;
}
