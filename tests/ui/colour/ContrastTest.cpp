#include "ui/colour/Contrast.h"

#include <gtest/gtest.h>

TEST(Contrast, RatioOfKnownPairs) {
    const struct {
        Argb a, b;
        double ratio;
    } cases[] = {
        {0xFFFFFFFF, 0xFF000000, 21.0}, {0xFF000000, 0xFFFFFFFF, 21.0}, // either order
        {0xFF767676, 0xFFFFFFFF, 4.54}, // the lightest grey that passes for text on white
        {0xFF777777, 0xFFFFFFFF, 4.48}, {0xFF0000FF, 0xFFFFFFFF, 8.59},
        {0xFF123456, 0xFF123456, 1.0},  {0x00FFFFFF, 0xFF000000, 21.0}, // alpha plays no part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " on " << c.b);
        EXPECT_NEAR(Contrast::ratio(c.a, c.b), c.ratio, 0.005);
    }
}

TEST(Contrast, OverBlendsAtTheTopColoursAlpha) {
    EXPECT_EQ(Contrast::over(0x80000000, 0xFFFFFFFF), 0xFF7F7F7Fu);
    EXPECT_EQ(Contrast::over(0x00FF0000, 0xFF00FF00), 0xFF00FF00u);
    EXPECT_EQ(Contrast::over(0xFFFF0000, 0xFF00FF00), 0xFFFF0000u);
}

TEST(Contrast, ReadableMovesTheInkOnlyAsFarAsNeeded) {
    const struct {
        const char* what;
        Argb ink, fill;
        double minimum;
        bool moves;
        Argb towards;
    } cases[] = {
        {"already readable", 0xFF101318, 0xFFFFFFFF, 4.5, false, 0},
        {"amber on a pale fill goes darker", 0xFFE6A400, 0xFFE4DDD0, 4.5, true, 0xFF000000},
        {"navy on a dark fill goes lighter", 0xFF1A237E, 0xFF202020, 4.5, true, 0xFFFFFFFF},
        {"a mark needs less", 0xFF2491FF, 0xFFE4E6E9, 3.0, true, 0xFF000000},
        // Darker than its fill, yet white is reached in fewer steps than black.
        {"the nearer end wins", 0xFF606060, 0xFF6A6A6A, 3.0, true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Argb ink = Contrast::readable(c.ink, c.fill, c.minimum);
        EXPECT_GE(Contrast::ratio(ink, c.fill), c.minimum);
        if (!c.moves) {
            EXPECT_EQ(ink, c.ink);
            continue;
        }
        // On the straight way from the ink to the chosen end, and no further than needed: one
        // step back towards the ink falls short.
        bool found = false;
        for (int step = 1; step <= 255 && !found; ++step) {
            if (PremiumPalette::lerp(c.ink, c.towards, step / 255.0) != ink)
                continue;
            found = true;
            EXPECT_LT(Contrast::ratio(PremiumPalette::lerp(c.ink, c.towards, (step - 1) / 255.0), c.fill),
                      c.minimum);
        }
        EXPECT_TRUE(found) << std::hex << ink;
    }
}
