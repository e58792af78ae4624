/*
 * Declares the engine that MaterialIcons::icon() hands to QIcon. It keeps a glyph, colour, pixel
 * size and style, and overrides the calls through which QIcon paints, asks for pixmaps and sizes,
 * and copies its engine.
 */
#pragma once

#include "ui/icons/MaterialIcons.h"

#include <QIconEngine>

// Paints one Material glyph for QIcon, sharp at every size and scale.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(const QString& glyph, const QColor& color, int pixelSize, IconStyle style);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    // The caller owns the returned engine, as QIconEngine requires.
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    QString m_glyph;
    QColor m_color;
    int m_pixelSize;
    IconStyle m_style;
};
