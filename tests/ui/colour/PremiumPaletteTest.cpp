#include "ui/colour/PremiumPalette.h"
#include "api/AppSettings.h"
#include "ui/colour/SystemAppearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Gives a fixed answer in place of the real system setting, so results do not depend on the
// machine that runs the tests.
class FakeAppearance : public SystemAppearance {
public:
    explicit FakeAppearance(bool light)
        : m_light(light) {}
    bool prefersLight() const override {
        ++calls;
        return m_light;
    }
    // Mutable because prefersLight() is const and still has to count.
    mutable int calls = 0;

private:
    bool m_light;
};

// The colours that the contrast setting moves. The expected values below are brace lists in this
// order, so reordering the fields would silently reassign them.
struct Surfaces {
    Argb background, surface, panel, control, tableHeader, highlight, border;
};

Surfaces surfacesOf(const PremiumPalette& p) {
    return {p.background, p.surface, p.panel, p.control, p.tableHeader, p.highlight, p.border};
}

// One expectation per field, so that a failure names the surface that differs and the others are
// still checked.
void expectSurfaces(const PremiumPalette& p, const Surfaces& expected) {
    EXPECT_EQ(p.background, expected.background);
    EXPECT_EQ(p.surface, expected.surface);
    EXPECT_EQ(p.panel, expected.panel);
    EXPECT_EQ(p.control, expected.control);
    EXPECT_EQ(p.tableHeader, expected.tableHeader);
    EXPECT_EQ(p.highlight, expected.highlight);
    EXPECT_EQ(p.border, expected.border);
}

// The other half of the split: name, brightness, text and signal colours have to survive a
// contrast change untouched.
void expectSameInk(const PremiumPalette& p, const PremiumPalette& base) {
    EXPECT_EQ(p.name, base.name);
    EXPECT_EQ(p.isDark, base.isDark);
    EXPECT_EQ(p.text, base.text);
    EXPECT_EQ(p.muted, base.muted);
    EXPECT_EQ(p.accent, base.accent);
    EXPECT_EQ(p.accentAlt, base.accentAlt);
    EXPECT_EQ(p.success, base.success);
    EXPECT_EQ(p.warning, base.warning);
    EXPECT_EQ(p.danger, base.danger);
}

// Sets just the two settings under test and leaves the rest at their defaults.
AppSettings settingsWith(const QString& theme, qint64 contrast) {
    AppSettings s;
    s.theme = theme;
    s.contrastPercent = contrast;
    return s;
}

} // namespace

TEST(PremiumPalette, BuiltInPalettesMatchTheirTables) {
    const PremiumPalette& d = PremiumPalette::dark();
    EXPECT_EQ(d.name, "dark");
    EXPECT_TRUE(d.isDark);
    expectSurfaces(d, {0xFF111111, 0xFF181818, 0xFF202020, 0xFF2A2A2A, 0xFF141414, 0xFF2B2B2B, 0xFF383838});
    EXPECT_EQ(d.text, 0xFFFFFFFFu);
    EXPECT_EQ(d.muted, 0xFFB7BDC7u);
    EXPECT_EQ(d.accent, 0xFF339CFFu);
    EXPECT_EQ(d.accentAlt, 0xFF00D2FFu);
    EXPECT_EQ(d.success, 0xFF00E58Fu);
    EXPECT_EQ(d.warning, 0xFFFFC857u);
    EXPECT_EQ(d.danger, 0xFFFF3B5Cu);

    const PremiumPalette& l = PremiumPalette::light();
    EXPECT_EQ(l.name, "light");
    EXPECT_FALSE(l.isDark);
    expectSurfaces(l, {0xFFE4E6E9, 0xFFFFFFFF, 0xFFFDFEFF, 0xFFF2F5F9, 0xFFF6F8FB, 0xFFE2E6EC, 0xFFDADFE8});
    EXPECT_EQ(l.text, 0xFF101318u);
    EXPECT_EQ(l.muted, 0xFF667085u);
    EXPECT_EQ(l.accent, 0xFF2491FFu);
    EXPECT_EQ(l.accentAlt, 0xFF00A7D8u);
    EXPECT_EQ(l.success, 0xFF00A86Bu);
    EXPECT_EQ(l.warning, 0xFFE6A400u);
    EXPECT_EQ(l.danger, 0xFFE02D4Fu);
}

// The appearance prefers dark here, so the system names and the unknown ones both end at dark, and
// light can only come from a recognised "light".
TEST(PremiumPalette, FromNameIgnoresCaseButNotBlanks) {
    const FakeAppearance prefersDark(false);
    const struct {
        const char* name;
        bool light;
    } cases[] = {
        {"light", true}, {"Light", true}, {"LIGHT", true}, {" light", false}, {"light ", false},
        {"dark", false}, {"blue", false}, {"", false},     {"system", false}, {"SYSTEM", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PremiumPalette::fromName(QString::fromUtf8(c.name), prefersDark).isDark, !c.light);
    }
}

TEST(PremiumPalette, SystemAsksTheAppearanceOnlyForSystem) {
    for (bool light : {true, false}) {
        const FakeAppearance appearance(light);
        EXPECT_EQ(PremiumPalette::fromName("system", appearance),
                  light ? PremiumPalette::light() : PremiumPalette::dark());
        // The count stays at 1 through the three calls that follow: a named theme needs no answer
        // from the system, and " system" with its blank is an unknown name.
        EXPECT_EQ(appearance.calls, 1);
        PremiumPalette::fromName("light", appearance);
        PremiumPalette::fromName("dark", appearance);
        PremiumPalette::fromName(" system", appearance);
        EXPECT_EQ(appearance.calls, 1);
    }
}

TEST(PremiumPalette, ContrastMovesOnlyTheSurfaces) {
    const FakeAppearance appearance(false);
    const PremiumPalette& dark = PremiumPalette::dark();
    const PremiumPalette& light = PremiumPalette::light();
    // Below 100 the dark surfaces move away from white and stop at 0. At 80 the step is -0.2: the
    // highlight channel 43 becomes 43 - 0.2 * 212 = 0.6, rounded to 1, while the background's 17
    // would fall below zero.
    const Surfaces darkAt80{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                            0xFF000000, 0xFF010101, 0xFF101010};
    // At 140 the dark surfaces go 0.4 of the way to white: the background channel 17 becomes 17 +
    // 0.4 * 238 = 112.2, which is 0x70.
    const Surfaces darkAt140{0xFF707070, 0xFF747474, 0xFF797979, 0xFF7F7F7F,
                             0xFF727272, 0xFF808080, 0xFF888888};
    // At 80 a light channel is scaled by 1.2, and even the border's lowest, 218, passes 255, so
    // all surfaces saturate to white.
    const Surfaces lightAt80{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                             0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // At 140 the light surfaces go 0.4 of the way to black: 255 becomes 153, which is 0x99, and
    // the background's 228 becomes 136.8, rounded to 0x89.
    const Surfaces lightAt140{0xFF898A8C, 0xFF999999, 0xFF989899, 0xFF919395,
                              0xFF949597, 0xFF888A8E, 0xFF83868B};
    const struct {
        const char* theme;
        // In percent, with 100 leaving the palette as it is. The rows with 0 and -1000 expect the
        // same as 80, and those with 200 and the largest integer the same as 140, so the value is
        // limited to that range before use.
        qint64 contrast;
        const PremiumPalette& base;
        Surfaces expected;
    } cases[] = {
        {"dark", 100, dark, surfacesOf(dark)}, {"light", 100, light, surfacesOf(light)},
        {"dark", 80, dark, darkAt80},          {"dark", 0, dark, darkAt80},
        {"dark", -1000, dark, darkAt80},       {"dark", 140, dark, darkAt140},
        {"dark", 200, dark, darkAt140},        {"dark", std::numeric_limits<qint64>::max(), dark, darkAt140},
        {"light", 80, light, lightAt80},       {"light", 0, light, lightAt80},
        {"light", 140, light, lightAt140},     {"light", 200, light, lightAt140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " at " + std::to_string(c.contrast));
        const PremiumPalette p = PremiumPalette::fromSettings(settingsWith(c.theme, c.contrast), appearance);
        expectSurfaces(p, c.expected);
        expectSameInk(p, c.base);
    }
}

// A value inside the range, where the step is 0.2: the background's 17 becomes 64.6, rounded to
// 0x41. The appearance prefers light, which must not matter for a theme named outright.
TEST(PremiumPalette, DarkAt120) {
    const PremiumPalette p = PremiumPalette::fromSettings(settingsWith("dark", 120), FakeAppearance(true));
    EXPECT_EQ(p.background, 0xFF414141u);
    EXPECT_EQ(p.border, 0xFF606060u);
    expectSameInk(p, PremiumPalette::dark());
}

TEST(PremiumPalette, ContrastFollowsTheSystemPalette) {
    // The capital S also shows that "system" is matched regardless of case; here the light answer
    // makes the difference visible.
    const PremiumPalette p = PremiumPalette::fromSettings(settingsWith("System", 140), FakeAppearance(true));
    EXPECT_FALSE(p.isDark);
    EXPECT_EQ(p.background, 0xFF898A8Cu);
}

// Alpha is interpolated like the other channels: half way from 0x00 to 0xFF gives 127.5, rounded
// to 0x80.
TEST(PremiumPalette, LerpChannelsIndependently) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Argb x, y;
        double t;
        Argb expected;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 0.0, 0xFF000000},
        {0xFF000000, 0xFFFFFFFF, 1.0, 0xFFFFFFFF},
        {0xFF000000, 0xFFFFFFFF, 0.5, 0xFF808080}, // 127.5 rounds away from zero
        {0x00000000, 0xFF204060, 0.5, 0x80102030},
        {0xFF101010, 0xFFFFFFFF, -0.2, 0xFF000000}, // extrapolation saturates at 0
        {0xFFF0F0F0, 0xFF000000, -0.2, 0xFFFFFFFF}, // and at 255
        {0xFF123456, 0xFF654321, nan, 0xFFFFFFFF},  // undefined becomes 1.0 per channel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(PremiumPalette::lerp(c.x, c.y, c.t), c.expected);
    }
}

TEST(PremiumPalette, WithAlphaReplacesAlphaOnly) {
    const struct {
        double alpha;
        Argb expected;
    } cases[] = {
        {0.22, 0x38123456}, {0.08, 0x14123456}, {0.78, 0xC7123456}, {0.16, 0x29123456},
        {0.0, 0x00123456},  {1.0, 0xFF123456},  {2.0, 0xFF123456},  {-1.0, 0x00123456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(PremiumPalette::withAlpha(0xAB123456, c.alpha), c.expected);
    }
}
