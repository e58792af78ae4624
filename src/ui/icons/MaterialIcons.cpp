/*
 * Turns ligature names into drawn icons. A style picks one of two font families, which families()
 * loads from the resources, and font() builds the QFont that paint() draws with. An empty family
 * name marks a font that failed to load; available() and paint() test for it. icon() passes its
 * arguments to an engine that QIcon calls later.
 */
#include "ui/icons/MaterialIcons.h"

#include "ui/icons/GlyphIconEngine.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

struct IconFamilies {
    QString rounded;
    QString outlined;
};

QString loadFamily(const QString& resource) {
    const int id = QFontDatabase::addApplicationFont(resource);
    if (id < 0)
        return {};
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

// The fonts are registered with the font database once per process, on first use.
const IconFamilies& families() {
    // Filled by position, so the order must match the fields of IconFamilies.
    static const IconFamilies loaded{
        loadFamily(QStringLiteral(":/tarvik/fonts/material-icons-round.ttf")),
        loadFamily(QStringLiteral(":/tarvik/fonts/material-icons-outlined.ttf"))};
    return loaded;
}

const QString& familyOf(IconStyle style) {
    return style == IconStyle::Outlined ? families().outlined : families().rounded;
}

} // namespace

namespace MaterialIcons {

QFont font(IconStyle style, qreal pixelSize) {
    QFont f;
    f.setFamilies({familyOf(style)});
    // Qt rejects a pixel size of 0, so the rounded size is kept at 1 or more: 17.5 becomes 18, 0.3
    // becomes 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setWeight(QFont::Normal);
    f.setStyle(QFont::StyleNormal);
    // A missing glyph must not be drawn from another font as the ligature's letters.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool available(IconStyle style) {
    return !familyOf(style).isEmpty();
}

void paint(QPainter& painter, const QRectF& box, const QString& glyph, const QColor& color, qreal pixelSize,
           IconStyle style) {
    if (!available(style) || glyph.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(style, pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph);
    painter.restore();
}

QIcon icon(const QString& glyph, const QColor& color, int pixelSize, IconStyle style) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, color, pixelSize, style));
}

} // namespace MaterialIcons
