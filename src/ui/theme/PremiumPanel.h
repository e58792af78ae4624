#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class PanelShadow;
class QVBoxLayout;

// The look of a raised panel: fill, corners, border and one drop shadow.
struct PanelDecoration {
    QColor fill;
    qreal radius = 0;
    QColor border;
    qreal borderWidth = 0;
    QColor shadowColor;
    QPointF shadowOffset;
    qreal shadowBlur = 0; // blur radius as in CSS box shadows

    bool operator==(const PanelDecoration&) const = default;
};

// The decoration every raised panel of the client shares.
PanelDecoration premiumPanel(const PremiumPalette& palette);

// A container drawn with premiumPanel(). Its geometry is exactly the visible panel: the shadow
// is drawn outside it by a sibling widget kept just behind the panel, so repainting the content
// never repaints or re-blurs the shadow.
class PremiumPanel : public QWidget {
    Q_OBJECT

public:
    explicit PremiumPanel(const PremiumPalette& palette, QWidget* parent = nullptr);
    ~PremiumPanel() override;

    void setPremiumPalette(const PremiumPalette& palette);
    const PanelDecoration& decoration() const { return m_decoration; }
    // Holds the panel's content; no margins unless the caller sets them.
    QVBoxLayout* contentLayout() const { return m_layout; }
    // The widget drawing the shadow; null while the panel has no parent to draw it on.
    QWidget* shadowWidget() const;

    // The part of a panel at rect that its fill covers completely: everything but the corners'
    // curves and the border. Empty when the fill is translucent.
    static QRegion opaqueCore(const QRect& rect, const PanelDecoration& decoration);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followParent();
    void syncShadow();

    PanelDecoration m_decoration;
    QVBoxLayout* m_layout = nullptr;
    QPointer<PanelShadow> m_shadow;
};
