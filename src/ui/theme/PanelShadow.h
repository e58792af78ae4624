#pragma once

#include "ui/theme/PremiumPanel.h"

#include <QImage>
#include <QMargins>
#include <QWidget>

// The drop shadow of one panel, drawn by a widget placed around the panel's geometry. The
// blurred corners and edges are rendered once into a cached nine-patch and only stretched when
// the panel changes size.
class PanelShadow : public QWidget {
    Q_OBJECT

public:
    explicit PanelShadow(QWidget* parent = nullptr);

    void setDecoration(const PanelDecoration& decoration);
    // Places the shadow around a panel with this geometry (in the common parent's coordinates).
    void follow(const QRect& panelGeometry);

    // How far the shadow reaches beyond the panel on each side.
    static QMargins reach(const PanelDecoration& decoration);
    // The Gaussian sigma of a CSS-style blur radius.
    static qreal sigmaOf(qreal blurRadius);
    // A rounded rectangle of the given size filled with colour and blurred, with room for the
    // blur around it (sigmaOf(blur)·3 on each side), at the device pixel ratio.
    static QImage blurredRoundedRect(const QSizeF& size, qreal radius, qreal blur, const QColor& colour,
                                     qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap shadowPixmap(const QSizeF& size, qreal devicePixelRatio) const;

    PanelDecoration m_decoration;
};
