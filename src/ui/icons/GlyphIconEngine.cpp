/*
 * Lets a QIcon draw a font glyph at whatever size is asked for. The pixmap calls end in paint(),
 * so the disabled look and the size limit are decided in one place.
 */
#include "ui/icons/GlyphIconEngine.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

GlyphIconEngine::GlyphIconEngine(const QString& glyph, const QColor& color, int pixelSize, IconStyle style)
    : m_glyph(glyph)
    , m_color(color)
    , m_pixelSize(pixelSize)
    , m_style(style) {}

void GlyphIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) {
    QColor color = m_color;
    // Scales the colour's own alpha, so a half-transparent glyph goes from 0.5 to 0.19 rather than
    // up to 0.38.
    if (mode == QIcon::Disabled)
        color.setAlphaF(color.alphaF() * 0.38f);
    // The glyph keeps its size in a larger box and shrinks to fit a smaller one.
    const qreal size = std::min<qreal>(m_pixelSize, std::min(rect.width(), rect.height()));
    MaterialIcons::paint(*painter, rect, m_glyph, color, size, m_style);
}

QPixmap GlyphIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap GlyphIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) {
    // The pixmap has size * scale pixels, but with its ratio set the painter works in unscaled
    // units, so paint() gets the plain size. Scaling the rectangle too would apply the scale
    // twice.
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

// Never reports more than the glyph's own size: for a 20-pixel glyph, 32 x 32 gives 20 x 20 and 16
// x 16 stays.
QSize GlyphIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return size.boundedTo(QSize(m_pixelSize, m_pixelSize));
}

// The caller owns the copy.
QIconEngine* GlyphIconEngine::clone() const {
    return new GlyphIconEngine(m_glyph, m_color, m_pixelSize, m_style);
}

QString GlyphIconEngine::key() const {
    return QStringLiteral("tarvik-glyph");
}

bool GlyphIconEngine::isNull() {
    return m_glyph.isEmpty();
}
