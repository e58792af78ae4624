/*
 * Checks how a light or dark preference is found when Qt reports no colour scheme. The palette
 * then decides, unless Windows has a theme setting, which comes first. Both tests skip themselves
 * when a scheme is reported, and put the application's palette back at the end because it is
 * shared by the whole process.
 */
#include "desktop/QtSystemAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRandomGenerator>
#include <QSettings>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace {

// A key of the test's own in place of Windows' theme setting, removed at the end; on other
// systems it is never read.
struct ScratchPersonalizeKey {
    // A random 64-bit number in hexadecimal keeps runs from sharing a key.
    const QString path = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Tests\\Personalize-%1")
                             .arg(QRandomGenerator::global()->generate64(), 0, 16);
    ~ScratchPersonalizeKey() {
#ifdef Q_OS_WIN
        // Clearing empties the key; the key itself is then removed through its parent, by the last
        // part of the path.
        QSettings(path, QSettings::NativeFormat).clear();
        QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Tests"), QSettings::NativeFormat)
            .remove(path.section(QLatin1Char('\\'), -1));
#endif
    }
};

// Qt has colorScheme() only from 6.5 on; with older versions the answer is false and the tests
// run.
bool colourSchemeReported() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Unknown;
#else
    return false;
#endif
}

} // namespace

TEST(QtSystemAppearance, FollowsThePlatformPaletteWithoutAColourSchemeQuery) {
    if (colourSchemeReported())
        GTEST_SKIP() << "the platform reports its colour scheme";
    // Nothing is ever written under this key, so on Windows too the palette is left to decide.
    const ScratchPersonalizeKey noSetting;
    const QPalette saved = QGuiApplication::palette();
    const QtSystemAppearance appearance(noSetting.path);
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
        // The appearance object was made before the loop, so it must read the palette at each call
        // rather than remember it.
        QGuiApplication::setPalette(palette);
        EXPECT_EQ(appearance.prefersLight(), c.light) << c.window.name().toStdString();
    }
    QGuiApplication::setPalette(saved);
}

#ifdef Q_OS_WIN
// Windows' own setting decides, whatever the palette says.
TEST(QtSystemAppearance, OnWindowsTheAppThemeSettingDecides) {
    if (colourSchemeReported())
        GTEST_SKIP() << "the platform reports its colour scheme";
    const ScratchPersonalizeKey key;
    const QtSystemAppearance appearance(key.path);
    const QPalette saved = QGuiApplication::palette();
    // All four combinations are tried, so in two of them palette and setting disagree.
    for (const bool paletteLight : {true, false}) {
        QPalette palette;
        palette.setColor(QPalette::Window, paletteLight ? Qt::white : Qt::black);
        palette.setColor(QPalette::WindowText, paletteLight ? Qt::black : Qt::white);
        QGuiApplication::setPalette(palette);
        for (const int setting : {0, 1}) {
            // The temporary settings object is gone before the next statement, so the value is
            // written when prefersLight looks for it.
            QSettings(key.path, QSettings::NativeFormat)
                .setValue(QStringLiteral("AppsUseLightTheme"), setting);
            EXPECT_EQ(appearance.prefersLight(), setting == 1) << "palette light " << paletteLight;
        }
    }
    QGuiApplication::setPalette(saved);
}
#endif
