#include "desktop/QtSystemAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

#include <gtest/gtest.h>

TEST(QtSystemAppearance, FollowsThePlatformPaletteWithoutAColourSchemeQuery) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Unknown)
        GTEST_SKIP() << "the platform reports its colour scheme";
#endif
    const QPalette saved = QGuiApplication::palette();
    const QtSystemAppearance appearance;
    const struct {
        QColor window, text;
        bool light;
    } cases[] = {
        {Qt::white, Qt::black, true},
        {QColor(0x20, 0x20, 0x20), QColor(0xEE, 0xEE, 0xEE), false},
        {QColor(0xE4, 0xE6, 0xE9), QColor(0x10, 0x13, 0x18), true},
    };
    for (const auto& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        palette.setColor(QPalette::WindowText, c.text);
        QGuiApplication::setPalette(palette);
        EXPECT_EQ(appearance.prefersLight(), c.light) << c.window.name().toStdString();
    }
    QGuiApplication::setPalette(saved);
}
