#pragma once

#include <QString>
#include <QtGlobal>

struct AppSettings;
class SystemAppearance;

// A 32-bit ARGB colour.
using Argb = quint32;

// Every colour the client draws. Immutable: a changed palette is a new value.
struct PremiumPalette {
    QString name;
    bool isDark = true;
    // The seven surface colours (the only ones contrast changes).
    Argb background = 0;
    Argb surface = 0;
    Argb panel = 0;
    Argb control = 0;
    Argb tableHeader = 0;
    Argb highlight = 0;
    Argb border = 0;
    // Ink and accents.
    Argb text = 0;
    Argb muted = 0;
    Argb accent = 0;
    Argb accentAlt = 0;
    Argb success = 0;
    Argb warning = 0;
    Argb danger = 0;

    static const PremiumPalette& dark();
    static const PremiumPalette& light();

    // "light", "system" (asks appearance) or anything else for dark; case is ignored.
    static PremiumPalette fromName(const QString& name, const SystemAppearance& appearance);
    // The named palette with its surfaces moved by contrastPercent.
    static PremiumPalette fromSettings(const AppSettings& settings, const SystemAppearance& appearance);

    // Per-channel interpolation from x towards y at t, clamped (t may lie outside 0..1).
    static Argb lerp(Argb x, Argb y, double t);
    // The colour with its alpha replaced by the fraction (0.22 gives 0x38).
    static Argb withAlpha(Argb colour, double alpha);

    bool operator==(const PremiumPalette&) const = default;
};
