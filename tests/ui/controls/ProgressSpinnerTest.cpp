#include "ui/controls/ProgressSpinner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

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

} // namespace

TEST(ProgressSpinner, AnimatesOnlyWhileVisible) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spinner = new ProgressSpinner(34, 3);
    layout->addWidget(spinner);
    EXPECT_FALSE(spinner->isAnimating()) << "not yet shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinner->isAnimating());

    spinner->hide();
    EXPECT_FALSE(spinner->isAnimating());
    spinner->show();
    EXPECT_TRUE(spinner->isAnimating());

    // Hiding an ancestor hides the spinner too.
    window.hide();
    EXPECT_FALSE(spinner->isAnimating());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinner->isAnimating());
}

TEST(ProgressSpinner, SizeAndStroke) {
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
    EXPECT_GT(pixelsNear(spinner->grab().toImage(), primary), 10);

    spinner->setColor(QColor(Qt::red));
    EXPECT_EQ(spinner->color(), QColor(Qt::red));
    const QImage red = spinner->grab().toImage();
    EXPECT_GT(pixelsNear(red, Qt::red), 10);
    EXPECT_EQ(pixelsNear(red, primary), 0);

    spinner->setColor(std::nullopt);
    EXPECT_EQ(spinner->color(), primary);
}
