/*
 * Holds the dark and light palettes and the channel arithmetic that adjusts colours. fromSettings
 * picks a palette by name through fromName, then shifts its seven surface colours with lerp by an
 * amount taken from the contrast setting. The two base palettes are shared constants, and fromName
 * hands out copies, so adjusting one leaves the base as it was.
 */
#include "ui/colour/PremiumPalette.h"

#include "api/AppSettings.h"
#include "ui/colour/SystemAppearance.h"

#include <algorithm>
#include <cmath>

namespace {

// A fraction 0..1 as an 8-bit channel: NaN counts as 1, halves round away from zero.
quint32 channelFromFraction(double fraction) {
    // NaN has to go before the clamp, which would let it through to an integer cast that is
    // undefined for it.
    if (std::isnan(fraction))
        fraction = 1.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // For example 0.5 gives 127.5, which rounds to 128.
    return static_cast<quint32>(std::clamp(std::round(fraction * 255.0), 0.0, 255.0));
}

// The shift selects the channel: 24 alpha, 16 red, 8 green, 0 blue.
double channelFraction(Argb colour, int shift) {
    return static_cast<double>((colour >> shift) & 0xFFu) / 255.0;
}

PremiumPalette makeDark() {
    PremiumPalette p;
    p.name = QStringLiteral("dark");
    p.isDark = true;
    p.background = 0xFF111111;
    p.surface = 0xFF181818;
    p.panel = 0xFF202020;
    p.control = 0xFF2A2A2A;
    p.tableHeader = 0xFF141414;
    p.highlight = 0xFF2B2B2B;
    p.border = 0xFF383838;
    p.text = 0xFFFFFFFF;
    p.muted = 0xFFB7BDC7;
    p.accent = 0xFF339CFF;
    p.accentAlt = 0xFF00D2FF;
    p.success = 0xFF00E58F;
    p.warning = 0xFFFFC857;
    p.danger = 0xFFFF3B5C;
    return p;
}

PremiumPalette makeLight() {
    PremiumPalette p;
    p.name = QStringLiteral("light");
    p.isDark = false;
    p.background = 0xFFE4E6E9;
    p.surface = 0xFFFFFFFF;
    p.panel = 0xFFFDFEFF;
    p.control = 0xFFF2F5F9;
    p.tableHeader = 0xFFF6F8FB;
    p.highlight = 0xFFE2E6EC;
    p.border = 0xFFDADFE8;
    p.text = 0xFF101318;
    p.muted = 0xFF667085;
    p.accent = 0xFF2491FF;
    p.accentAlt = 0xFF00A7D8;
    p.success = 0xFF00A86B;
    p.warning = 0xFFE6A400;
    p.danger = 0xFFE02D4F;
    return p;
}

} // namespace

const PremiumPalette& PremiumPalette::dark() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const PremiumPalette palette = makeDark();
    return palette;
}

const PremiumPalette& PremiumPalette::light() {
    static const PremiumPalette palette = makeLight();
    return palette;
}

PremiumPalette PremiumPalette::fromName(const QString& name, const SystemAppearance& appearance) {
    const QString key = name.toLower();
    if (key == QLatin1String("light"))
        return light();
    // The system preference is asked for this name alone, at the moment of the call; a later
    // change needs a new palette.
    if (key == QLatin1String("system"))
        return appearance.prefersLight() ? light() : dark();
    return dark();
}

PremiumPalette PremiumPalette::fromSettings(const AppSettings& settings, const SystemAppearance& appearance) {
    PremiumPalette palette = fromName(settings.theme, appearance);
    // 100 percent gives t = 0 and changes nothing. The clamp makes everything below 80 act like 80
    // (t = -0.2) and everything above 140 like 140 (t = 0.4).
    const double t = std::clamp((static_cast<double>(settings.contrastPercent) - 100.0) / 100.0, -0.2, 0.4);
    // More contrast lifts dark surfaces towards white and pulls light ones towards black; a
    // negative t moves them the opposite way.
    const Argb target = palette.isDark ? 0xFFFFFFFFu : 0xFF000000u;
    for (Argb* surface : {&palette.background, &palette.surface, &palette.panel, &palette.control,
                          &palette.tableHeader, &palette.highlight, &palette.border})
        *surface = lerp(*surface, target, t);
    return palette;
}

Argb PremiumPalette::lerp(Argb x, Argb y, double t) {
    Argb result = 0;
    for (int shift : {24, 16, 8, 0}) {
        // With t = -0.2 a channel of 0x11 moving away from 0xFF gives 0.067 * 1.2 - 0.2 = -0.12,
        // which channelFromFraction cuts to 0. Alpha is blended as well, and stays opaque when
        // both colours are.
        const double c = channelFraction(x, shift) * (1.0 - t) + channelFraction(y, shift) * t;
        result |= channelFromFraction(c) << shift;
    }
    return result;
}

Argb PremiumPalette::withAlpha(Argb colour, double alpha) {
    // The old alpha is masked out, not multiplied in, so a translucent colour does not get fainter
    // still.
    return (colour & 0x00FFFFFFu) | (channelFromFraction(alpha) << 24);
}
