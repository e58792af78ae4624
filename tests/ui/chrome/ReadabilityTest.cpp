/*
 * Checks that labels and marks in the window chrome stay legible, first by arithmetic and then by
 * looking at pixels. The first test rebuilds the fill behind a label by blending colours and holds
 * the label's contrast with that fill against a minimum, without showing a widget. The other two
 * place real widgets in a ThemeScope, once with the dark and once with the light palette, wait
 * until the window is exposed, and grab the widgets into images to probe for exact colours.
 */
#include "ui/chrome/NavItem.h"
#include "ui/chrome/OfflinePill.h"
#include "ui/chrome/UpdatePill.h"
#include "ui/colour/Contrast.h"
#include "ui/controls/PremiumPill.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "support/OfferedPalettes.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts exact matches, adding each comparison as 0 or 1. QColor::rgb() reports alpha as opaque,
// so only red, green and blue decide, and antialiased pixels that blend two colours do not count.
int countOf(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

} // namespace

// The title bar's and the sidebar's own pills: their labels on their fills, as the screen shows
// them, reach the contrast of text in every palette the user can choose. Where the palette's own
// colour already does, it is kept.
TEST(Readability, OwnPillsReachTextContrastAtEveryStep) {
    for (const OfferedPalette& offered : offeredPalettes()) {
        const PremiumPalette& p = offered.palette;
        // The badge of a selected entry sits on the highlight rather than on the bare sidebar, so
        // its backdrop is blended first.
        const Argb selectedEntry = Contrast::over(p.highlight, p.background);
        const struct {
            const char* pill;
            Argb colour;
            // The pill rows take their opacity from the pills' constants. The badge rows use a
            // literal, which does not follow a change in NavItem.
            double fillAlpha;
            Argb backdrop;
            QColor label;
        } cases[] = {
            {"Offline", p.warning, PremiumPill::kFillAlpha, p.background, OfflinePill::labelColour(p)},
            {"Update", p.accent, PremiumPill::kFillAlpha, p.background, UpdatePill::labelColour(p, false)},
            {"Update, hovered", p.accent, UpdatePill::kHoverFillAlpha, p.background,
             UpdatePill::labelColour(p, true)},
            {"unread badge", p.accent, 0.22, p.background, NavItem::badgeLabelColour(p, 0)},
            {"unread badge, entry selected", p.accent, 0.22, selectedEntry, NavItem::badgeLabelColour(p, 1)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(offered.label() + ", " + c.pill);
            // Contrast is measured against the colour that results on screen, so the translucent
            // fill is flattened onto its backdrop before the ratio is taken.
            const Argb fill = Contrast::over(PremiumPalette::withAlpha(c.colour, c.fillAlpha), c.backdrop);
            const double ratio = Contrast::ratio(c.label.rgba(), fill);
            EXPECT_GE(ratio, Contrast::kText) << std::hex << c.label.rgba() << " on " << fill;
            // Guards against needless adjustment: a label may differ from the palette's colour
            // only where that colour falls short on this very fill.
            if (Contrast::ratio(c.colour, fill) >= Contrast::kText) {
                EXPECT_EQ(c.label.rgba(), c.colour);
            }
        }
        // Set after the inner loop, because a trace lasts to the end of its scope and would
        // otherwise be added to the messages of the cases too.
        SCOPED_TRACE(offered.label());
        // The selected entry's bar stands out from the sidebar.
        EXPECT_GE(Contrast::ratio(NavItem::markColour(p).rgba(), p.background), Contrast::kMark);
    }
}

TEST(Readability, OfflinePillDrawsItsLabelInTheReadableColour) {
    for (const PremiumPalette* palette : {&PremiumPalette::dark(), &PremiumPalette::light()}) {
        SCOPED_TRACE(palette->name.toStdString());
        ThemeScope scope(buildTheme(*palette));
        auto* layout = new QVBoxLayout(&scope);
        auto* pill = new OfflinePill;
        layout->addWidget(pill);
        // A child that was hidden explicitly stays hidden when its parent is shown, so the pill is
        // shown itself.
        pill->show();
        scope.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
        const QImage image = pill->grab().toImage();
        const QColor label = OfflinePill::labelColour(*palette);
        // The cores of the bold glyphs carry the label's colour itself.
        EXPECT_GT(countOf(image, label), 10);
        // Where the label keeps the palette's warning colour, the count above already expects that
        // colour, and asking for none of it would contradict it.
        if (label != qColor(palette->warning)) {
            EXPECT_EQ(countOf(image, qColor(palette->warning)), 0);
        }
    }
}

TEST(Readability, SelectedSidebarEntryIsMarkedAtItsLeftEdge) {
    for (const PremiumPalette* palette : {&PremiumPalette::dark(), &PremiumPalette::light()}) {
        SCOPED_TRACE(palette->name.toStdString());
        ThemeScope scope(buildTheme(*palette));
        auto* selected = new NavItem("chat", "Chat", &scope);
        auto* other = new NavItem("settings", "Settings", &scope);
        selected->setPremiumPalette(*palette);
        other->setPremiumPalette(*palette);
        selected->setSelected(true);
        // The entries are in no layout, so they are placed by hand, the second one starting at y =
        // 60.
        selected->setGeometry(0, 0, 238, NavItem::kHeight);
        other->setGeometry(0, 60, 238, NavItem::kHeight);
        scope.resize(238, 120);
        scope.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));

        const QColor mark = NavItem::markColour(*palette);
        const QImage on = selected->grab().toImage();
        const QImage off = other->grab().toImage();
        // Half way down the entry, the probed row is clear of the rounded corners.
        const int middle = NavItem::kHeight / 2;
        for (int x = 0; x < NavItem::kMarkWidth; ++x) {
            EXPECT_EQ(on.pixelColor(x, middle), mark) << x;
            EXPECT_NE(off.pixelColor(x, middle), mark) << x;
        }
        // Only the edge: the fill goes on beside it.
        EXPECT_EQ(on.pixelColor(NavItem::kMarkWidth, middle), qColor(palette->highlight));
        // A run along the edge, cut only by the rounded corners.
        int run = 0;
        // Counts the matches in column 1, which belongs to the mark only while kMarkWidth is at
        // least 2. The 16 pixels taken off below leave 8 for the corner at each end.
        for (int y = 0; y < on.height(); ++y)
            run += on.pixelColor(1, y) == mark;
        EXPECT_GE(run, NavItem::kHeight - 16);
        EXPECT_EQ(countOf(off, mark), 0);
    }
}
