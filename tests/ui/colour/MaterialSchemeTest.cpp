/*
 * Pins the colour mathematics to reference numbers, from whole schemes down to single channels.
 * The scheme test walks a table of member pointers, so one loop compares each role of a computed
 * MaterialScheme with the expected one. The Hct tests measure known colours, solve for colours
 * from hue, chroma and tone, and then sweep a grid where only tolerances are checked. The last
 * test covers the lightness and channel conversions as pairs of inverses.
 */
#include "ui/colour/MaterialScheme.h"
#include "ui/colour/Cam16.h"
#include "ui/colour/ColorSpace.h"
#include "ui/colour/Hct.h"
#include "ui/colour/PremiumPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Colours are compared as strings so that a failure prints them in hexadecimal. The padding keeps
// eight digits even when alpha is zero, and the text takes 10 characters plus the terminator,
// within the 16 of the buffer.
std::string hex(Argb argb) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", argb);
    return buffer;
}

// Distance the short way round the colour circle, from 0 to 180. For 359 and 1 the plain
// difference is 358, and the minimum of 358 and 2 gives 2. The remainder makes 0 and 360 the same
// hue.
double hueDistance(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

using Role = std::pair<const char*, Argb MaterialScheme::*>;
// Ties a role's printed name to its member pointer, so the two cannot drift apart when a role is
// renamed.
#define ROLE(name)                                                                                           \
    Role {                                                                                                   \
#name, &MaterialScheme::name                                                                         \
    }
// Each role is named with its pointer, so the order here affects only the order of checks, unlike
// the expected values below, which are positional.
const Role roles[] = {
    ROLE(primary),
    ROLE(onPrimary),
    ROLE(primaryContainer),
    ROLE(onPrimaryContainer),
    ROLE(secondary),
    ROLE(onSecondary),
    ROLE(secondaryContainer),
    ROLE(onSecondaryContainer),
    ROLE(tertiary),
    ROLE(onTertiary),
    ROLE(tertiaryContainer),
    ROLE(onTertiaryContainer),
    ROLE(error),
    ROLE(onError),
    ROLE(errorContainer),
    ROLE(onErrorContainer),
    ROLE(background),
    ROLE(onBackground),
    ROLE(surface),
    ROLE(onSurface),
    ROLE(surfaceVariant),
    ROLE(onSurfaceVariant),
    ROLE(outline),
    ROLE(outlineVariant),
    ROLE(shadow),
    ROLE(scrim),
    ROLE(inverseSurface),
    ROLE(inverseOnSurface),
    ROLE(inversePrimary),
    ROLE(surfaceTint),
    ROLE(surfaceDim),
    ROLE(surfaceBright),
    ROLE(surfaceContainerLowest),
    ROLE(surfaceContainerLow),
    ROLE(surfaceContainer),
    ROLE(surfaceContainerHigh),
    ROLE(surfaceContainerHighest),
};
#undef ROLE

// Reference values of the Material Color Utilities (tonal spot, standard contrast), roles in
// declaration order.
const struct {
    Argb seed;
    bool dark;
    const char* label;
    // Filled by position: a member inserted into or moved within MaterialScheme shifts the values
    // after it, and the four rows have to be changed along with it.
    MaterialScheme expected;
} schemes[] = {
    {0xFF339CFF,
     true,
     "0xFF339CFF dark",
     {0xFFA2C9FE, 0xFF00325B, 0xFF1D4875, 0xFFD3E4FF, 0xFFBBC7DB, 0xFF263141, 0xFF3C4858, 0xFFD7E3F8,
      0xFFD8BDE4, 0xFF3C2947, 0xFF533F5F, 0xFFF4D9FF, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6,
      0xFF111418, 0xFFE1E2E8, 0xFF111418, 0xFFE1E2E8, 0xFF43474E, 0xFFC3C6CF, 0xFF8D9199, 0xFF43474E,
      0xFF000000, 0xFF000000, 0xFFE1E2E8, 0xFF2E3035, 0xFF38608F, 0xFFA2C9FE, 0xFF111418, 0xFF37393E,
      0xFF0B0E13, 0xFF191C20, 0xFF1D2024, 0xFF272A2F, 0xFF32353A}},
    {0xFF339CFF,
     false,
     "0xFF339CFF light",
     {0xFF38608F, 0xFFFFFFFF, 0xFFD3E4FF, 0xFF1D4875, 0xFF535F70, 0xFFFFFFFF, 0xFFD7E3F8, 0xFF3C4858,
      0xFF6C5677, 0xFFFFFFFF, 0xFFF4D9FF, 0xFF533F5F, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A,
      0xFFF8F9FF, 0xFF191C20, 0xFFF8F9FF, 0xFF191C20, 0xFFDFE2EB, 0xFF43474E, 0xFF73777F, 0xFFC3C6CF,
      0xFF000000, 0xFF000000, 0xFF2E3035, 0xFFEFF0F7, 0xFFA2C9FE, 0xFF38608F, 0xFFD8DAE0, 0xFFF8F9FF,
      0xFFFFFFFF, 0xFFF2F3FA, 0xFFECEDF4, 0xFFE7E8EE, 0xFFE1E2E8}},
    {0xFF2491FF,
     true,
     "0xFF2491FF dark",
     {0xFFA6C8FF, 0xFF01315E, 0xFF224876, 0xFFD4E3FF, 0xFFBCC7DC, 0xFF273141, 0xFF3D4758, 0xFFD8E3F8,
      0xFFDABDE2, 0xFF3D2846, 0xFF553F5D, 0xFFF7D8FF, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6,
      0xFF111318, 0xFFE1E2E9, 0xFF111318, 0xFFE1E2E9, 0xFF43474E, 0xFFC3C6CF, 0xFF8D9199, 0xFF43474E,
      0xFF000000, 0xFF000000, 0xFFE1E2E9, 0xFF2E3035, 0xFF3C6090, 0xFFA6C8FF, 0xFF111318, 0xFF37393E,
      0xFF0C0E13, 0xFF191C20, 0xFF1D2024, 0xFF282A2F, 0xFF32353A}},
    {0xFF2491FF,
     false,
     "0xFF2491FF light",
     {0xFF3C6090, 0xFFFFFFFF, 0xFFD4E3FF, 0xFF224876, 0xFF545F71, 0xFFFFFFFF, 0xFFD8E3F8, 0xFF3D4758,
      0xFF6E5676, 0xFFFFFFFF, 0xFFF7D8FF, 0xFF553F5D, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A,
      0xFFF9F9FF, 0xFF191C20, 0xFFF9F9FF, 0xFF191C20, 0xFFE0E2EC, 0xFF43474E, 0xFF74777F, 0xFFC3C6CF,
      0xFF000000, 0xFF000000, 0xFF2E3035, 0xFFF0F0F7, 0xFFA6C8FF, 0xFF3C6090, 0xFFD9DAE0, 0xFFF9F9FF,
      0xFFFFFFFF, 0xFFF3F3FA, 0xFFEDEDF4, 0xFFE7E8EE, 0xFFE1E2E9}},
};

} // namespace

TEST(MaterialScheme, TonalSpotOfBothAccentsInBothBrightnesses) {
    // A role added to MaterialScheme without an entry in the table stops the build instead of
    // going unchecked. The division relies on the struct holding nothing but Argb members.
    static_assert(sizeof roles / sizeof roles[0] == sizeof(MaterialScheme) / sizeof(Argb),
                  "every role is in the table");
    for (const auto& s : schemes) {
        SCOPED_TRACE(s.label);
        // Solved, and as known ahead for the default palettes: both are the reference.
        for (const MaterialScheme& actual :
             {MaterialScheme::solveTonalSpot(s.seed, s.dark), MaterialScheme::tonalSpot(s.seed, s.dark)}) {
            // The member pointer picks the same role from both schemes, and the name tells which
            // one differs.
            for (const auto& [name, member] : roles)
                EXPECT_EQ(hex(actual.*member), hex(s.expected.*member)) << name;
        }
    }
}

TEST(Hct, MeasuresHueChromaAndTone) {
    // Reference values of the Material Color Utilities.
    const struct {
        Argb argb;
        // Hue is in degrees, and tone runs from 0 for black to 100 for white. The grey row shows
        // that a neutral colour still measures a little chroma, 1.8156, and therefore has a hue.
        double hue, chroma, tone;
    } cases[] = {
        {0xFF339CFF, 255.9873, 61.1732, 63.0948}, {0xFF2491FF, 259.3729, 64.4874, 59.7492},
        {0xFFFF0000, 27.4082, 113.3579, 53.2329}, {0xFF00FF00, 142.1399, 108.4101, 87.7370},
        {0xFF0000FF, 282.7882, 87.2307, 32.3026}, {0xFF777777, 209.4940, 1.8156, 50.0344},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.argb));
        const Hct hct = Hct::fromArgb(c.argb);
        // Compared around the circle, so that a hue just below 360 would count as close to one
        // just above 0.
        EXPECT_LT(hueDistance(hct.hue(), c.hue), 0.05);
        EXPECT_NEAR(hct.chroma(), c.chroma, 0.05);
        EXPECT_NEAR(hct.tone(), c.tone, 0.01);
        // The round trip must be exact, although the three measures above are only held to
        // tolerances.
        EXPECT_EQ(hct.toArgb(), c.argb);
    }
    // For the two ends only tone is checked, as hue says nothing about black or white.
    EXPECT_NEAR(Hct::fromArgb(0xFF000000).tone(), 0.0, 1e-9);
    EXPECT_NEAR(Hct::fromArgb(0xFFFFFFFF).tone(), 100.0, 1e-9);
}

// Goes the opposite way to the measuring test. The first row asks for the hue measured for
// 0xFF339CFF at chroma 36 and tone 40 and gets 0xFF38608F, the primary role of that seed's light
// scheme. The second row yields the error role of both light schemes.
TEST(Hct, SolvesForHueChromaAndTone) {
    const struct {
        double hue, chroma, tone;
        Argb expected;
    } cases[] = {
        {255.9873, 36, 40, 0xFF38608F}, // in gamut
        {25, 84, 40, 0xFFBA1A1A},
        {120, 200, 50, 0xFF6D7F00}, // far beyond the gamut: the most chromatic colour of hue and tone
        {300, 150, 20, 0xFF3C0091},
        {0, 0, 50, 0xFF777777},   // no chroma: grey
        {30, 100, 0, 0xFF000000}, // the ends of the tone range are black and white
        {60, 30, 100, 0xFFFFFFFF},
        {-60, 30, 50, 0xFF7E709F}, // hue wraps round: as 300
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hue) + "/" + std::to_string(c.chroma) + "/" + std::to_string(c.tone));
        EXPECT_EQ(hex(Hct::solve(c.hue, c.chroma, c.tone)), hex(c.expected));
    }
}

// The grid has 24 hues, 7 tones from 5 to 95 and 4 chromas, 672 requests in all. Many of them lie
// outside what a screen can show, so the checks are bounds rather than exact colours.
TEST(Hct, KeepsToneAndHueAcrossTheGamut) {
    // Whatever chroma is asked for, the tone is met to within rounding and, where chroma remains,
    // so is the hue; chroma never exceeds the request.
    for (double hue = 0; hue < 360; hue += 15) {
        for (double tone = 5; tone <= 95; tone += 15) {
            for (double chroma : {8.0, 36.0, 80.0, 150.0}) {
                SCOPED_TRACE(std::to_string(hue) + "/" + std::to_string(chroma) + "/" + std::to_string(tone));
                const Hct hct = Hct::from(hue, chroma, tone);
                EXPECT_NEAR(hct.tone(), tone, 0.5);
                // Only an upper bound: a chroma beyond the gamut is cut back, as with the request
                // for 200 in the test above, so a much lower result is correct. The 2.0 is slack
                // for rounding to whole channel values.
                EXPECT_LE(hct.chroma(), chroma + 2.0);
                // Near grey a single step in one channel swings the hue widely, so hue is compared
                // only where enough chroma is left to define it.
                if (hct.chroma() > 10.0) {
                    EXPECT_LT(hueDistance(hct.hue(), hue), 3.0);
                }
            }
        }
    }
}

TEST(ColorSpace, LstarAndLuminanceAreInverse) {
    // In CIELAB the curve changes from a straight line to a cube root at a lightness of 8, so 8.0
    // and 8.1 test the join from both sides.
    for (double lstar : {0.0, 1.0, 8.0, 8.1, 18.418, 50.0, 99.0, 100.0})
        EXPECT_NEAR(ColorSpace::lstarFromY(ColorSpace::yFromLstar(lstar)), lstar, 1e-9) << lstar;
    // Fixes the scale as well: two functions that were wrong in matching ways would still pass the
    // round trip above.
    EXPECT_NEAR(ColorSpace::yFromLstar(50.0), 18.418651851244416, 1e-9);
    // The sRGB curve changes from its linear to its power segment between channels 10 and 11, and
    // both must come back unchanged.
    for (int channel : {0, 1, 10, 11, 128, 254, 255})
        EXPECT_EQ(ColorSpace::delinearized(ColorSpace::linearized(channel)), channel) << channel;
}
