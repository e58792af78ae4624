/*
 * Keeps a hue and a chroma and solves each requested tone afresh through Hct.
 */
#include "ui/colour/TonalPalette.h"

#include "ui/colour/Hct.h"

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma) {}

Argb TonalPalette::tone(double tone) const {
    return Hct::solve(m_hue, m_chroma, tone);
}
