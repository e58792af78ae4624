/*
 * Tests a spinner at two levels: the pure function arcAt, sampled over a whole loop without a
 * widget, and the live widget, whose grabbed image is measured by colour. The helpers take an
 * image and a colour, one counting solid pixels and the other turning them into an angle around
 * the centre. Tests that draw first put the spinner in a shown window and wait until it is
 * exposed. Geometry and colour limits are loose enough to allow for antialiased edges.
 */
#include "ui/controls/ProgressSpinner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {

int pixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 8 &&
                std::abs(c.green() - colour.green()) < 8 && std::abs(c.blue() - colour.blue()) < 8)
                ++count;
        }
    return count;
}

// How many degrees around the centre the pixels of colour cover: 360 less the widest gap
// between them.
double drawnArcDegrees(const QImage& image, const QColor& colour) {
    std::vector<double> angles;
    // Measured in pixel edges, while the loop below adds 0.5 to reach pixel centres. In a 34-pixel
    // image the centre is 17, and pixels 16 and 17 lie at 16.5 and 17.5, evenly on both sides.
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && std::abs(c.red() - colour.red()) < 8 &&
                std::abs(c.green() - colour.green()) < 8 && std::abs(c.blue() - colour.blue()) < 8)
                angles.push_back(std::atan2(y + 0.5 - centre.y(), x + 0.5 - centre.x()) * 180 /
                                 std::numbers::pi);
        }
    // front() and back() need at least one angle, so an image without the colour counts as no arc.
    if (angles.empty())
        return 0;
    std::sort(angles.begin(), angles.end());
    // atan2 yields -180 to 180, so the gap across that seam is missing from the sorted neighbours
    // and is taken first. Angles -170 and 170 give 20 here and 340 in the loop, hence an arc of 20
    // degrees. A single angle gives a gap of 360 and an arc of 0.
    double widestGap = angles.front() + 360 - angles.back();
    for (std::size_t i = 1; i < angles.size(); ++i)
        widestGap = std::max(widestGap, angles[i] - angles[i - 1]);
    return 360 - widestGap;
}

} // namespace

// A glance or a screenshot at any moment finds an arc, never a dot; the arc still grows and
// shrinks, and moves on without jumps, also where one loop of the animation joins the next.
TEST(ProgressSpinner, ArcStaysLongAndMovesSmoothly) {
    constexpr int kSamples = 4000;
    double longest = 0;
    ProgressSpinner::Arc previous = ProgressSpinner::arcAt(0);
    for (int i = 1; i <= kSamples; ++i) {
        // Progress counts cycles, not loops: the last sample lands exactly on kCycles, so the join
        // is covered as well. Converting i first keeps the division in floating point.
        const double progress = double(i) * ProgressSpinner::kCycles / kSamples;
        const ProgressSpinner::Arc arc = ProgressSpinner::arcAt(progress);
        SCOPED_TRACE(progress);
        EXPECT_GE(arc.span, 30.0);
        longest = std::max(longest, arc.span);
        // Both ends move a little at a time (the fastest is well under 5° per sample).
        EXPECT_LT(std::abs(arc.start - previous.start), 5.0);
        // The far end is checked on its own, since a jump in span alone would leave start
        // unchanged.
        EXPECT_LT(std::abs(arc.start + arc.span - previous.start - previous.span), 5.0);
        previous = arc;
    }
    // Without this, an arc of constant length would pass the checks in the loop.
    EXPECT_GT(longest, 240.0);
    // The end of a loop is its start, a whole number of turns on.
    const ProgressSpinner::Arc first = ProgressSpinner::arcAt(0);
    const ProgressSpinner::Arc last = ProgressSpinner::arcAt(ProgressSpinner::kCycles);
    // Start angles keep growing over a loop instead of wrapping, so whole turns are taken off
    // before comparing: a difference of 720 leaves 0.
    EXPECT_NEAR(std::fmod(last.start - first.start, 360.0), 0.0, 1e-6);
    EXPECT_NEAR(last.span, first.span, 1e-6);
}

TEST(ProgressSpinner, DrawsAnArcAtTheTurningPoint) {
    // The smaller spinner has the coarser pixels, so the same angle is covered by fewer of them.
    for (const int size : {34, 16}) {
        SCOPED_TRACE(size);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* spinner = new ProgressSpinner(size, size > 20 ? 3 : 2);
        spinner->setColor(QColor(Qt::red));
        layout->addWidget(spinner);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* animation = spinner->findChild<QVariantAnimation*>(QStringLiteral("spinnerAnimation"));
        ASSERT_NE(animation, nullptr);
        // A running animation could move on between setting the time and grabbing the image.
        animation->pause();
        // Where a cycle ends and the next begins, the arc is at its shortest.
        for (const int time : {0, ProgressSpinner::kCycleMs, 2 * ProgressSpinner::kCycleMs}) {
            animation->setCurrentTime(time);
            EXPECT_GE(drawnArcDegrees(spinner->grab().toImage(), Qt::red), 30.0) << time;
        }
    }
}

TEST(ProgressSpinner, AnimatesOnlyWhileVisible) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spinner = new ProgressSpinner(34, 3);
    layout->addWidget(spinner);
    EXPECT_FALSE(spinner->isAnimating()) << "not yet shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinner->isAnimating());

    // The hide event is delivered within this call, so the state can be read without running the
    // event loop.
    spinner->hide();
    EXPECT_FALSE(spinner->isAnimating());
    spinner->show();
    EXPECT_TRUE(spinner->isAnimating());

    // Hiding an ancestor hides the spinner too.
    window.hide();
    EXPECT_FALSE(spinner->isAnimating());
    // The spinner was never hidden explicitly this time, so showing the window is enough to bring
    // it back and restart it.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinner->isAnimating());
}

TEST(ProgressSpinner, SizeAndStroke) {
    // Neither spinner is shown or put in a layout, so the size has to be set by the constructor.
    const ProgressSpinner boot(34, 3);
    EXPECT_EQ(boot.size(), QSize(34, 34));
    EXPECT_EQ(boot.sizeHint(), QSize(34, 34));
    EXPECT_EQ(boot.strokeWidth(), 3);
    const ProgressSpinner button(16, 2);
    EXPECT_EQ(button.size(), QSize(16, 16));
}

TEST(ProgressSpinner, DrawsInTheThemePrimaryUnlessGivenAColour) {
    const Theme light = buildTheme(PremiumPalette::light());
    ThemeScope scope(light);
    auto* layout = new QVBoxLayout(&scope);
    auto* spinner = new ProgressSpinner(34, 3);
    layout->addWidget(spinner);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));

    const QColor primary = QColor::fromRgba(light.scheme.primary);
    EXPECT_EQ(spinner->color(), primary);
    // The animation is still running, so the arc's length at the grab is unknown; a low count
    // proves the colour without depending on it.
    EXPECT_GT(pixelsNear(spinner->grab().toImage(), primary), 10);

    spinner->setColor(QColor(Qt::red));
    EXPECT_EQ(spinner->color(), QColor(Qt::red));
    const QImage red = spinner->grab().toImage();
    EXPECT_GT(pixelsNear(red, Qt::red), 10);
    // Needs a theme primary that differs from red by at least 8 in some channel, or red pixels
    // would count as primary.
    EXPECT_EQ(pixelsNear(red, primary), 0);

    // An empty optional removes the override, and the colour comes from the theme again.
    spinner->setColor(std::nullopt);
    EXPECT_EQ(spinner->color(), primary);
}
