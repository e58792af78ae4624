/*
 * Draws an icon button whose picture is a file recoloured at run time. resolveAsset() finds the
 * file, tintedIcon() renders and colours it, and paintEvent() keeps the result in m_cache for
 * later paints. Clicks reach m_onPressed through QAbstractButton's clicked signal, so mouse and
 * keyboard take the same path.
 */
#include "ui/chrome/HeaderIconButton.h"

#include "ui/icons/AssetImage.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 17;
constexpr qreal kRadius = 7;
} // namespace

HeaderIconButton::HeaderIconButton(const QString& assetPath, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent)
    , m_assetPath(assetPath)
    , m_onPressed(std::move(onPressed)) {
    setFixedSize(28, 28);
    // Reached with Tab, never taken by a click: the bar must not steal the page's focus.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            m_onPressed();
        }
    });
}

void HeaderIconButton::setAssetPath(const QString& assetPath) {
    if (assetPath != m_assetPath) {
        m_assetPath = assetPath;
        // paintEvent() compares colour and pixel ratio but not the path, so a new path has to drop
        // the cached image itself.
        m_cache = {};
        update();
    }
}

QString HeaderIconButton::resolveAsset(const QString& assetPath) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(assetPath);
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return QStringLiteral(":/") + assetPath;
}

QImage HeaderIconButton::tintedIcon(const QString& assetPath, const QColor& color, QSize size,
                                    qreal devicePixelRatio) {
    QImage image = AssetImage::render(resolveAsset(assetPath), size, devicePixelRatio);
    // The tint keeps the drawing's shape and transparency and replaces its colours.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle is in logical units: at pixel ratio 2, a 17 × 17 size covers 34 × 34 image
    // pixels.
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    return image;
}

void HeaderIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PremiumPalette& palette = PaletteTheme::of(this);
    if (underMouse() || isDown()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, qColor(palette.highlight));
    }
    const QColor muted = qColor(palette.muted);
    // Moving to a screen with another pixel ratio renders the icon afresh, so it stays sharp
    // instead of being scaled.
    if (m_cache.isNull() || m_cacheColor != muted || m_cache.devicePixelRatio() != devicePixelRatioF()) {
        m_cache = tintedIcon(m_assetPath, muted, QSize(kIconSize, kIconSize), devicePixelRatioF());
        m_cacheColor = muted;
    }
    // Centres the icon: (28 - 17) / 2 = 5.5 on each side. Dividing by 2.0 keeps the half pixel.
    painter.drawImage(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0), m_cache);
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), kRadius, qColor(ThemeScope::of(this).scheme.primary));
    }
}

void HeaderIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The hover fill depends on underMouse(), so entering and leaving both need a repaint.
    update();
}

void HeaderIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void HeaderIconButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_cache = {};
    }
}
