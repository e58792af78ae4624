#pragma once

#include "ui/colour/PremiumPalette.h"
#include "ui/theme/ThemeScope.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

// Both built-in palettes, for tests that must hold in each.
inline const PremiumPalette* const kBothPalettes[] = {&PremiumPalette::dark(), &PremiumPalette::light()};

// A window drawn in a palette's theme with controls stacked at known places, and its pixels.
struct ControlScene {
    explicit ControlScene(const PremiumPalette& palette, QSize size = {640, 480})
        : scope(buildTheme(palette))
        , layout(new QVBoxLayout(&scope)) {
        scope.resize(size);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(16);
    }

    template <class W> W* add(W* widget) {
        layout->addWidget(widget);
        return widget;
    }

    // Controls keep their preferred heights unless fill is set.
    void show(bool fill = false) {
        if (!fill)
            layout->addStretch(1);
        scope.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scope));
        QCoreApplication::processEvents();
    }

    QImage shot() {
        QCoreApplication::processEvents();
        return scope.grab().toImage();
    }

    // The colour at a point of widget, as the window shows it.
    QColor pixel(const QWidget* widget, QPoint point) {
        return shot().pixelColor(widget->mapTo(&scope, point));
    }

    // How many pixels of widget's rect lie within tolerance of colour.
    int count(const QWidget* widget, const QColor& colour, int tolerance = 2, QRect area = {}) {
        const QImage image = shot();
        if (area.isNull())
            area = widget->rect();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(widget->mapTo(&scope, QPoint(x, y)));
                if (std::abs(c.red() - colour.red()) <= tolerance &&
                    std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                    ++n;
            }
        }
        return n;
    }

    ThemeScope scope;
    QVBoxLayout* layout;
};

// colour over base at the colour's own alpha, as the screen shows it.
inline QColor composite(QColor over, QColor base) {
    const double a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + base.redF() * (1 - a),
                            over.greenF() * a + base.greenF() * (1 - a),
                            over.blueF() * a + base.blueF() * (1 - a));
}

inline ::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected,
                                             int tolerance = 1) {
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour " << actual.name().toStdString() << ", expected " << expected.name().toStdString();
}
