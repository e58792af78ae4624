#include "ui/icons/AssetImage.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

namespace AssetImage {

namespace {

QString stem(const QString& svgPath) {
    return svgPath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ? svgPath.chopped(4) : svgPath;
}

// The number is written without trailing zeros: 1.5 gives "@1.5x.png" and 2.0 gives "@2x.png".
// Scale 1 has no suffix.
QString renderingName(const QString& svgPath, qreal scale) {
    if (scale == 1.0) {
        return stem(svgPath) + QStringLiteral(".png");
    }
    return stem(svgPath) + QStringLiteral("@%1x.png").arg(scale);
}

QImage transparent(QSize size, qreal devicePixelRatio) {
    // A 24 x 24 size at ratio 2 makes 48 x 48 pixels, while painters still work in 24 x 24 units
    // once the ratio is set. The fill is needed because a new QImage holds undefined pixels.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

// Where a drawing of the given natural size lands in the box: scaled to fit, centred.
QRectF fitted(QSizeF natural, QSize box) {
    // A drawing without a usable size fills the box. Otherwise 100 x 50 in a 24 x 24 box becomes
    // 24 x 12, placed at (0, 6).
    QSizeF drawn = natural.isEmpty() ? QSizeF(box) : natural;
    drawn.scale(QSizeF(box), Qt::KeepAspectRatio);
    return {(box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2, drawn.width(),
            drawn.height()};
}

} // namespace

QString renderingFor(const QString& svgPath, qreal scale) {
    QString largest;
    // Relies on kScales being in ascending order: the first file large enough is the smallest such
    // one. With all files present, 1.25 picks "@1.5x" and 4 falls back to "@3x"; missing files are
    // skipped.
    for (const qreal candidate : kScales) {
        const QString name = renderingName(svgPath, candidate);
        if (!QFileInfo::exists(name)) {
            continue;
        }
        if (candidate >= scale) {
            return name;
        }
        largest = name;
    }
    return largest;
}

QImage renderFromRenderings(const QString& svgPath, QSize size, qreal devicePixelRatio) {
    QImage image = transparent(size, devicePixelRatio);
    const QImage rendering(renderingFor(svgPath, devicePixelRatio), "PNG");
    if (rendering.isNull()) {
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitted(rendering.size(), size), rendering);
    return image;
}

QIcon iconFromRenderings(const QString& svgPath) {
    QIcon icon;
    for (const int pixels : kIconPixels) {
        const QString name = stem(svgPath) + QStringLiteral("-%1.png").arg(pixels);
        // Read as what it is: a reader left to guess the format asks every image plugin first.
        const QImage image(name, "PNG");
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

QImage render(const QString& svgPath, QSize size, qreal devicePixelRatio) {
    return renderFromRenderings(svgPath, size, devicePixelRatio);
}

QIcon icon(const QString& svgPath) {
    return iconFromRenderings(svgPath);
}

} // namespace AssetImage
