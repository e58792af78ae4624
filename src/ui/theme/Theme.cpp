/*
 * Turns one PremiumPalette into a complete Theme. buildTheme derives the colour scheme from the
 * palette's accent and darkness first, because the QPalette takes its roles from both, and picks
 * the font before the type scale, whose styles are copies of it. The helpers keep no state, so a
 * changed palette needs a newly built Theme. Looking up the platform's font goes through
 * QFontDatabase, so a QGuiApplication must exist before the call.
 */
#include "ui/theme/Theme.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// Works on a copy, so each style keeps the base font's families and style hint and differs only in
// size, weight and spacing.
QFont typeStyle(const QFont& base, int pixelSize, QFont::Weight weight, qreal letterSpacing) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // Absolute spacing is added in pixels: -0.25 draws letters a quarter pixel closer. Qt's
    // percentage mode would read the same number as a share of the normal width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// Size alone does not identify a style: titleMedium and bodyLarge are both 16 px and differ in
// weight and spacing.
TextStyles typeScale(const QFont& base) {
    TextStyles t;
    t.displayLarge = typeStyle(base, 57, QFont::Normal, -0.25);
    t.displayMedium = typeStyle(base, 45, QFont::Normal, 0.0);
    t.displaySmall = typeStyle(base, 36, QFont::Normal, 0.0);
    t.headlineLarge = typeStyle(base, 32, QFont::Normal, 0.0);
    t.headlineMedium = typeStyle(base, 28, QFont::Normal, 0.0);
    t.headlineSmall = typeStyle(base, 24, QFont::Normal, 0.0);
    t.titleLarge = typeStyle(base, 22, QFont::Normal, 0.0);
    t.titleMedium = typeStyle(base, 16, QFont::Medium, 0.15);
    t.titleSmall = typeStyle(base, 14, QFont::Medium, 0.1);
    t.bodyLarge = typeStyle(base, 16, QFont::Normal, 0.5);
    t.bodyMedium = typeStyle(base, 14, QFont::Normal, 0.25);
    t.bodySmall = typeStyle(base, 12, QFont::Normal, 0.4);
    t.labelLarge = typeStyle(base, 14, QFont::Medium, 0.1);
    t.labelMedium = typeStyle(base, 12, QFont::Medium, 0.5);
    t.labelSmall = typeStyle(base, 11, QFont::Medium, 0.5);
    return t;
}

QFont themeFont() {
    QFont font;
    QStringList families{QStringLiteral("Segoe UI")};
    const QString platform = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The platform's family is only a fallback behind the first entry. Where the platform already
    // uses "Segoe UI" the list stays at one entry.
    if (!platform.isEmpty() && !families.contains(platform))
        families << platform;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    return font;
}

// The loop gives the three groups the same colours, and the lines after it then replace some
// Disabled ones. That order matters, since the loop writes the Disabled group too.
QPalette qtPaletteOf(const PremiumPalette& palette, const MaterialScheme& scheme) {
    const QColor text = qColor(palette.text);
    const QColor muted = qColor(palette.muted);
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, qColor(palette.background));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, qColor(palette.control));
        p.setColor(group, QPalette::AlternateBase, qColor(palette.surface));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, qColor(palette.control));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, qColor(scheme.onPrimary));
        p.setColor(group, QPalette::ToolTipBase, qColor(palette.panel));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, muted);
        // Selection, focus frames, slider grooves and switches follow the scheme.
        p.setColor(group, QPalette::Highlight, qColor(scheme.primary));
        p.setColor(group, QPalette::HighlightedText, qColor(scheme.onPrimary));
        p.setColor(group, QPalette::Link, qColor(scheme.primary));
        p.setColor(group, QPalette::LinkVisited, qColor(scheme.tertiary));
        // Bevels of the style: light towards the ink, dark towards the page.
        p.setColor(group, QPalette::Light, qColor(palette.highlight));
        p.setColor(group, QPalette::Midlight, qColor(palette.control));
        p.setColor(group, QPalette::Mid, qColor(palette.border));
        p.setColor(group, QPalette::Dark, qColor(scheme.outline));
        p.setColor(group, QPalette::Shadow, qColor(scheme.shadow));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        // The Accent role exists only from Qt 6.6 on, so older versions could not compile this
        // line.
        p.setColor(group, QPalette::Accent, qColor(scheme.primary));
#endif
    }
    // Disabled controls: muted ink on the hover tint, as the premium button draws them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    p.setColor(QPalette::Disabled, QPalette::Button, qColor(palette.highlight));
    // Highlight and HighlightedText change as a pair: replacing only one would leave muted ink on
    // the primary colour, or onPrimary ink on the hover tint.
    p.setColor(QPalette::Disabled, QPalette::Highlight, qColor(palette.highlight));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, muted);
    return p;
}

} // namespace

Theme buildTheme(const PremiumPalette& palette) {
    Theme theme;
    theme.palette = palette;
    theme.dark = palette.isDark;
    theme.scheme = MaterialScheme::tonalSpot(palette.accent, palette.isDark);
    theme.font = themeFont();
    theme.text = typeScale(theme.font);
    theme.textColor = qColor(palette.text);
    theme.qtPalette = qtPaletteOf(palette, theme.scheme);
    theme.paletteTheme = PaletteTheme{palette};
    return theme;
}
