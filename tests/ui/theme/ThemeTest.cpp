/*
 * Checks that buildTheme turns a PremiumPalette into a consistent set of colours and fonts, and
 * that ThemeScope hands the resulting Theme to the widgets beneath it. The first three tests read
 * values straight from a built Theme and need no widget tree. The later ones nest widgets under
 * scopes, or under none, and look the theme up from different positions through ThemeScope::of and
 * PaletteTheme::of. The last one shows a real window and runs the event loop between steps,
 * because Qt queues repaints instead of painting at once.
 */
#include "ui/theme/Theme.h"
#include "ui/colour/MaterialScheme.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts its paints, to see that a theme change reaches custom-drawn children.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    // Draws nothing, so it only counts. Showing and grabbing the window also raise the count,
    // which is why tests compare against an earlier reading.
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Works on a copy, so the shared palette passed in stays unchanged for other tests.
PremiumPalette shifted(const PremiumPalette& base, Argb background) {
    PremiumPalette p = base;
    p.background = background;
    return p;
}

} // namespace

TEST(Theme, FollowsThePalette) {
    for (const PremiumPalette* palette : {&PremiumPalette::dark(), &PremiumPalette::light()}) {
        SCOPED_TRACE(palette->name.toStdString());
        const Theme theme = buildTheme(*palette);
        EXPECT_EQ(theme.dark, palette->isDark);
        EXPECT_EQ(theme.palette, *palette);
        EXPECT_EQ(theme.paletteTheme.palette, *palette);
        EXPECT_EQ(theme.scheme, MaterialScheme::tonalSpot(palette->accent, palette->isDark));
        EXPECT_EQ(theme.textColor, QColor::fromRgba(palette->text));

        const QPalette& qp = theme.qtPalette;
        // Both groups must match, or colours would shift when the window loses focus. Disabled is
        // checked separately because its text is muted.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(qp.color(group, QPalette::Window), QColor::fromRgba(palette->background));
            EXPECT_EQ(qp.color(group, QPalette::WindowText), QColor::fromRgba(palette->text));
            EXPECT_EQ(qp.color(group, QPalette::Text), QColor::fromRgba(palette->text));
            EXPECT_EQ(qp.color(group, QPalette::Base), QColor::fromRgba(palette->control));
            EXPECT_EQ(qp.color(group, QPalette::Button), QColor::fromRgba(palette->control));
            EXPECT_EQ(qp.color(group, QPalette::PlaceholderText), QColor::fromRgba(palette->muted));
            EXPECT_EQ(qp.color(group, QPalette::Highlight), QColor::fromRgba(theme.scheme.primary));
            EXPECT_EQ(qp.color(group, QPalette::HighlightedText), QColor::fromRgba(theme.scheme.onPrimary));
        }
        EXPECT_EQ(qp.color(QPalette::Disabled, QPalette::ButtonText), QColor::fromRgba(palette->muted));
    }
}

TEST(Theme, UsesSegoeUiWithThePlatformSansSerifBehindIt) {
    const Theme theme = buildTheme(PremiumPalette::dark());
    // Stops the test here if the list is too short, since first() must not be called on an empty
    // list.
    ASSERT_GE(theme.font.families().size(), 2);
    EXPECT_EQ(theme.font.families().first(), "Segoe UI");
    // Where the platform's sans-serif is itself Segoe UI, simply appending it would list the
    // family twice.
    EXPECT_EQ(theme.font.families().count("Segoe UI"), 1);
}

TEST(Theme, TypeScaleOfMaterial3) {
    const Theme theme = buildTheme(PremiumPalette::light());
    const TextStyles& t = theme.text;
    const struct {
        const char* name;
        // Refers into the local theme, which therefore has to outlive the table.
        const QFont& font;
        int pixelSize;
        int weight;
    } cases[] = {
        {"displayLarge", t.displayLarge, 57, QFont::Normal},
        {"displayMedium", t.displayMedium, 45, QFont::Normal},
        {"displaySmall", t.displaySmall, 36, QFont::Normal},
        {"headlineLarge", t.headlineLarge, 32, QFont::Normal},
        {"headlineMedium", t.headlineMedium, 28, QFont::Normal},
        {"headlineSmall", t.headlineSmall, 24, QFont::Normal},
        {"titleLarge", t.titleLarge, 22, QFont::Normal},
        {"titleMedium", t.titleMedium, 16, QFont::Medium},
        {"titleSmall", t.titleSmall, 14, QFont::Medium},
        {"bodyLarge", t.bodyLarge, 16, QFont::Normal},
        {"bodyMedium", t.bodyMedium, 14, QFont::Normal},
        {"bodySmall", t.bodySmall, 12, QFont::Normal},
        {"labelLarge", t.labelLarge, 14, QFont::Medium},
        {"labelMedium", t.labelMedium, 12, QFont::Medium},
        {"labelSmall", t.labelSmall, 11, QFont::Medium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // pixelSize() returns -1 for a font sized in points, so this also requires sizes set in
        // pixels.
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
        EXPECT_EQ(c.font.families().value(0), "Segoe UI");
    }
}

TEST(ThemeScope, NearestScopeWins) {
    const Theme dark = buildTheme(PremiumPalette::dark());
    const Theme light = buildTheme(PremiumPalette::light());
    // Lives on the stack and owns the widgets created below through their parents, so none is
    // deleted by hand.
    ThemeScope outer(dark);
    auto* inner = new ThemeScope(light, &outer);
    // A plain widget sits between this one and the inner scope, so the lookup has to climb more
    // than one level.
    auto* deep = new QWidget(new QWidget(inner));
    auto* beside = new QWidget(&outer);

    EXPECT_FALSE(ThemeScope::of(deep).dark);
    // A scope asked about itself answers with its own theme, not that of the scope around it.
    EXPECT_FALSE(ThemeScope::of(inner).dark);
    EXPECT_TRUE(ThemeScope::of(beside).dark);
    EXPECT_EQ(PaletteTheme::of(deep), PremiumPalette::light());
    EXPECT_EQ(PaletteTheme::of(beside), PremiumPalette::dark());

    // A scope's palette propagates to its children.
    EXPECT_EQ(deep->palette().color(QPalette::Highlight), QColor::fromRgba(light.scheme.primary));
    EXPECT_EQ(beside->palette().color(QPalette::Highlight), QColor::fromRgba(dark.scheme.primary));
    EXPECT_EQ(deep->font().families().value(0), "Segoe UI");
}

TEST(ThemeScope, WithoutAScopeTheDarkThemeApplies) {
    QWidget orphan;
    // The casts give both list entries one type. A null widget must get the same fallback as a
    // parentless one.
    for (const QWidget* widget :
         {static_cast<const QWidget*>(&orphan), static_cast<const QWidget*>(nullptr)}) {
        const Theme& theme = ThemeScope::of(widget);
        EXPECT_TRUE(theme.dark);
        EXPECT_EQ(theme.palette, PremiumPalette::dark());
    }
    EXPECT_EQ(PaletteTheme::of(&orphan), PremiumPalette::dark());
}

TEST(ThemeScope, SetThemeRepaintsAndFillsTheBackground) {
    ThemeScope scope(buildTheme(PremiumPalette::dark()));
    scope.resize(120, 80);
    auto* layout = new QVBoxLayout(&scope);
    auto* counter = new PaintCounter;
    layout->addWidget(counter);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    // Handles paints still pending from show(), so they are not mistaken later for an effect of
    // setTheme.
    QCoreApplication::processEvents();
    // The layout's margins keep the counter away from this corner, so the pixel shows the scope's
    // own background.
    EXPECT_EQ(scope.grab().toImage().pixelColor(2, 2), QColor::fromRgba(PremiumPalette::dark().background));

    QSignalSpy changed(&scope, &ThemeScope::themeChanged);
    // Read after grab(), which itself paints the children.
    const int before = counter->paints;
    // Only a field the QPalette does not carry changes: the children still repaint.
    PremiumPalette changedAccent = PremiumPalette::dark();
    changedAccent.accentAlt = 0xFF123456;
    scope.setTheme(buildTheme(changedAccent));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    // Asks only for an increase, because Qt may merge or repeat paint events.
    EXPECT_GT(counter->paints, before);

    // 0xFF404040 is opaque alpha FF followed by 40 for red, green and blue, hence QColor(0x40,
    // 0x40, 0x40) below.
    const PremiumPalette brighter = shifted(PremiumPalette::dark(), 0xFF404040);
    scope.setTheme(buildTheme(brighter));
    QCoreApplication::processEvents();
    EXPECT_EQ(scope.theme().palette, brighter);
    // The counter never gets a palette of its own, so this colour can only arrive by inheritance
    // from the scope.
    EXPECT_EQ(counter->palette().color(QPalette::Window), QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(scope.grab().toImage().pixelColor(2, 2), QColor(0x40, 0x40, 0x40));
}
