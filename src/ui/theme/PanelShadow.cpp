#include "ui/theme/PanelShadow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A separable Gaussian over an alpha plane. Both passes run along rows so that memory is read in
// order: the vertical pass adds whole weighted rows.
void gaussianBlur(std::vector<float>& plane, int width, int height, const std::vector<float>& kernel) {
    // The kernel has an odd length with its peak at index radius. Samples outside the plane count
    // as zero, so the shape needs empty room around it for its blur.
    const int radius = static_cast<int>(kernel.size() / 2);
    std::vector<float> scratch(plane.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        const float* in = plane.data() + static_cast<std::size_t>(y) * width;
        float* out = scratch.data() + static_cast<std::size_t>(y) * width;
        for (int k = -radius; k <= radius; ++k) {
            const float weight = kernel[static_cast<std::size_t>(k + radius)];
            // These bounds keep x + k inside the row: with width 10, k = -3 runs x from 3 to 9 and
            // k = 3 from 0 to 6.
            const int from = std::max(0, -k);
            const int to = std::min(width, width - k);
            for (int x = from; x < to; ++x)
                out[x] += in[x + k] * weight;
        }
    }
    // The horizontal pass is complete in scratch, so plane can be reused; the vertical pass adds
    // into it and must start from zeros.
    std::fill(plane.begin(), plane.end(), 0.0f);
    for (int y = 0; y < height; ++y) {
        float* out = plane.data() + static_cast<std::size_t>(y) * width;
        const int from = std::max(0, y - radius);
        const int to = std::min(height - 1, y + radius);
        for (int j = from; j <= to; ++j) {
            const float weight = kernel[static_cast<std::size_t>(j - y + radius)];
            const float* in = scratch.data() + static_cast<std::size_t>(j) * width;
            for (int x = 0; x < width; ++x)
                out[x] += in[x] * weight;
        }
    }
}

// Three sigmas, where the kernel is cut off too. A blur of 24 has a sigma of 14.36 and so a margin
// of 44.
int marginOf(qreal blur) {
    return static_cast<int>(std::ceil(3.0 * PanelShadow::sigmaOf(blur)));
}

// Logical size of a corner cell of the nine-patch: the blur outside, the radius, and the blur
// reaching inwards past the corner's curve.
int cornerOf(const PanelDecoration& d) {
    // With blur 24 and radius 16 this is 2 * 44 + 16 = 104.
    return 2 * marginOf(d.shadowBlur) + static_cast<int>(std::ceil(d.radius));
}

// Width of the straight middle strip of the nine-patch; every column in it is identical.
constexpr int kStrip = 4;

} // namespace

PanelShadow::PanelShadow(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("panelShadow"));
    // The widget reaches past the panel and would otherwise take clicks meant for what lies beside
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PanelShadow::setDecoration(const PanelDecoration& decoration) {
    if (decoration == m_decoration)
        return;
    m_decoration = decoration;
    update();
}

void PanelShadow::follow(const QRect& panelGeometry) {
    const QPoint offset = m_decoration.shadowOffset.toPoint();
    setGeometry(panelGeometry.translated(offset).marginsAdded(reach(m_decoration)));
}

QMargins PanelShadow::reach(const PanelDecoration& decoration) {
    const int m = marginOf(decoration.shadowBlur);
    return {m, m, m, m};
}

qreal PanelShadow::sigmaOf(qreal blurRadius) {
    // The convention of CSS and Flutter box shadows.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0;
}

QImage PanelShadow::blurredRoundedRect(const QSizeF& size, qreal radius, qreal blur, const QColor& colour,
                                       qreal devicePixelRatio) {
    const int margin = marginOf(blur);
    const QSizeF logical = size + QSizeF(2 * margin, 2 * margin);
    const int width = std::max(1, static_cast<int>(std::ceil(logical.width() * devicePixelRatio)));
    const int height = std::max(1, static_cast<int>(std::ceil(logical.height() * devicePixelRatio)));

    // A wide blur keeps no detail finer than a few pixels, so it is computed on a reduced copy and
    // scaled up: the cost drops with the cube of the reduction (pixels and kernel). At a sigma of
    // three reduced pixels, straight lines between the samples stay well within a step of alpha.
    const double fullSigma = sigmaOf(blur) * devicePixelRatio;
    const double reduction = std::clamp(fullSigma / 3.0, 1.0, 12.0);
    const int smallWidth = std::max(1, static_cast<int>(std::ceil(width / reduction)));
    const int smallHeight = std::max(1, static_cast<int>(std::ceil(height / reduction)));
    const double scale = devicePixelRatio * smallWidth / width;

    QImage mask(smallWidth, smallHeight, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, devicePixelRatio * smallHeight / height);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
        p.fillPath(path, Qt::white);
    }

    std::vector<float> plane(static_cast<std::size_t>(smallWidth) * smallHeight);
    for (int y = 0; y < smallHeight; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < smallWidth; ++x)
            plane[static_cast<std::size_t>(y) * smallWidth + x] = static_cast<float>(qAlpha(row[x])) / 255.0f;
    }

    const double sigma = fullSigma * smallWidth / width;
    if (sigma > 0) {
        const int kernelRadius = static_cast<int>(std::ceil(3.0 * sigma));
        std::vector<float> kernel(static_cast<std::size_t>(2 * kernelRadius + 1));
        float total = 0.0f;
        for (int k = -kernelRadius; k <= kernelRadius; ++k) {
            const auto w = static_cast<float>(std::exp(-(k * k) / (2.0 * sigma * sigma)));
            kernel[static_cast<std::size_t>(k + kernelRadius)] = w;
            total += w;
        }
        for (float& w : kernel)
            w /= total;
        gaussianBlur(plane, smallWidth, smallHeight, kernel);
    }

    // Back to full size by bilinear sampling of the reduced plane, straight into the colour. The
    // shadow is symmetric about both centre lines: a quarter is computed and mirrored.
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = qPremultiply(colour.rgba());
    const float channels[4] = {static_cast<float>(qRed(premultiplied)), static_cast<float>(qGreen(premultiplied)),
                               static_cast<float>(qBlue(premultiplied)), static_cast<float>(qAlpha(premultiplied))};
    const auto sampleAt = [](int index, int full, int small) {
        const float at = std::clamp((static_cast<float>(index) + 0.5f) * static_cast<float>(small) /
                                            static_cast<float>(full) -
                                        0.5f,
                                    0.0f, static_cast<float>(small - 1));
        const int low = static_cast<int>(at);
        return std::pair{low, at - static_cast<float>(low)};
    };
    std::vector<std::pair<int, float>> columns(static_cast<std::size_t>((width + 1) / 2));
    for (int x = 0; x < static_cast<int>(columns.size()); ++x)
        columns[static_cast<std::size_t>(x)] = sampleAt(x, width, smallWidth);
    for (int y = 0; y < (height + 1) / 2; ++y) {
        const auto [row, down] = sampleAt(y, height, smallHeight);
        const float* upper = plane.data() + static_cast<std::size_t>(row) * smallWidth;
        const float* lower = plane.data() + static_cast<std::size_t>(std::min(row + 1, smallHeight - 1)) * smallWidth;
        auto* top = reinterpret_cast<QRgb*>(result.scanLine(y));
        auto* bottom = reinterpret_cast<QRgb*>(result.scanLine(height - 1 - y));
        for (int x = 0; x < static_cast<int>(columns.size()); ++x) {
            const auto [column, right] = columns[static_cast<std::size_t>(x)];
            const int next = std::min(column + 1, smallWidth - 1);
            const float above = upper[column] + (upper[next] - upper[column]) * right;
            const float below = lower[column] + (lower[next] - lower[column]) * right;
            const float coverage = std::clamp(above + (below - above) * down, 0.0f, 1.0f);
            const auto channel = [coverage](float value) { return static_cast<int>(value * coverage + 0.5f); };
            const QRgb pixel = qRgba(channel(channels[0]), channel(channels[1]), channel(channels[2]),
                                     channel(channels[3]));
            top[x] = pixel;
            top[width - 1 - x] = pixel;
            bottom[x] = pixel;
            bottom[width - 1 - x] = pixel;
        }
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QPixmap PanelShadow::shadowPixmap(const QSizeF& size, qreal devicePixelRatio) const {
    // The key must hold each value the image depends on, or a stale pixmap is returned. The offset
    // is left out because it only moves the widget.
    const QString key = QStringLiteral("tarvik-panel-shadow:%1x%2:%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(m_decoration.radius)
                            .arg(m_decoration.shadowBlur)
                            .arg(m_decoration.shadowColor.rgba())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(blurredRoundedRect(size, m_decoration.radius, m_decoration.shadowBlur,
                                                       m_decoration.shadowColor, devicePixelRatio));
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

void PanelShadow::paintEvent(QPaintEvent* event) {
    if (m_decoration.shadowColor.alpha() == 0)
        return;
    // Where the panel's fill covers the shadow there is nothing to draw; a repaint of the panel's
    // content usually lies there entirely.
    const QRect panel =
        rect().marginsRemoved(reach(m_decoration)).translated(-m_decoration.shadowOffset.toPoint());
    const QRegion visible = event->region() - PremiumPanel::opaqueCore(panel, m_decoration);
    if (visible.isEmpty())
        return;
    QPainter painter(this);
    // Stretched pieces repeat identical rows or columns, which plain scaling reproduces exactly.
    // Each piece is drawn where it is visible, rectangle by rectangle, rather than through a clip
    // region: Qt blends a clipped image in spans and hands a tall one to a pool of threads.
    const qreal dpr = devicePixelRatioF();
    const int m = marginOf(m_decoration.shadowBlur);
    const int c = cornerOf(m_decoration);
    const int w = width();
    const int h = height();

    // Each axis long enough is stretched from a short strip of the patch; a shorter one is blurred
    // at its own length.
    struct Piece {
        qreal from, length; // in the patch
        qreal to, span;     // in this widget
    };
    const auto pieces = [c](int length) -> std::vector<Piece> {
        if (length < 2 * c + kStrip)
            return {{0, qreal(length), 0, qreal(length)}};
        const qreal far = c + kStrip; // where the far corner starts in the patch
        // The middle samples the inner part of the strip, away from its ends.
        return {{0, qreal(c), 0, qreal(c)},
                {qreal(c + 1), qreal(kStrip - 2), qreal(c), qreal(length - 2 * c)},
                {far, qreal(c), qreal(length - c), qreal(c)}};
    };
    const std::vector<Piece> across = pieces(w);
    const std::vector<Piece> down = pieces(h);
    const auto patchLength = [](const std::vector<Piece>& p) { return p.back().from + p.back().length; };
    const QPixmap patch = shadowPixmap(QSizeF(patchLength(across) - 2 * m, patchLength(down) - 2 * m), dpr);
    for (const QRect& part : visible) {
        for (const Piece& y : down) {
            for (const Piece& x : across) {
                const QRectF target = QRectF(x.to, y.to, x.span, y.span) & QRectF(part);
                if (target.isEmpty())
                    continue;
                // The same part of the piece in the patch, in the pixmap's device pixels.
                const qreal sx = x.length / x.span;
                const qreal sy = y.length / y.span;
                const QRectF source((x.from + (target.left() - x.to) * sx) * dpr,
                                    (y.from + (target.top() - y.to) * sy) * dpr, target.width() * sx * dpr,
                                    target.height() * sy * dpr);
                painter.drawPixmap(target, patch, source);
            }
        }
    }
}
