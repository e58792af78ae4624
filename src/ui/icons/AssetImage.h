#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// The program's vector drawings (assets/icons/*.svg) as images, drawn from PNG renderings made
// at build time beside the .svg: <name>.png, <name>@1.5x.png, <name>@2x.png and <name>@3x.png
// for the drawn size, and <name>-<pixels>.png for an icon. The program then needs no SVG
// renderer, nor its library loaded at start.
namespace AssetImage {

// The drawing, scaled to fit size and centred, at the device pixel ratio; transparent where a
// file is missing or unreadable.
QImage render(const QString& svgPath, QSize size, qreal devicePixelRatio);
// The drawing as an icon for the window and the task bar.
QIcon icon(const QString& svgPath);

// The rendering for a scale, the smallest one at least that large, else the
// largest there is; empty when there is none.
QString renderingFor(const QString& svgPath, qreal scale);
QImage renderFromRenderings(const QString& svgPath, QSize size, qreal devicePixelRatio);
QIcon iconFromRenderings(const QString& svgPath);

// Sizes of the renderings, in the order they are looked for.
inline constexpr qreal kScales[] = {1.0, 1.5, 2.0, 3.0};
inline constexpr int kIconPixels[] = {16, 24, 32, 48, 64, 128, 256};

} // namespace AssetImage
