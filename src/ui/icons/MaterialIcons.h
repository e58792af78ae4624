#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

enum class IconStyle { Rounded, Outlined };

// Glyphs of the Material Icons font, named by their ligatures ("lock", "check_circle"). When the
// font was not built in, glyphs draw nothing.
namespace MaterialIcons {

QFont font(IconStyle style, qreal pixelSize);
// Whether the font of the style is available.
bool available(IconStyle style = IconStyle::Rounded);
// Draws the glyph centred in box.
void paint(QPainter& painter, const QRectF& box, const QString& glyph, const QColor& color, qreal pixelSize,
           IconStyle style = IconStyle::Rounded);
// An icon that draws the glyph at any size and device pixel ratio.
QIcon icon(const QString& glyph, const QColor& color, int pixelSize, IconStyle style = IconStyle::Rounded);

} // namespace MaterialIcons
