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
// is drawn outside it by a widget kept just behind the panel, so repainting the content never
// repaints or re-blurs the shadow. That widget is a sibling of the panel when the parent has room
// for the shadow's blur and offset; when the parent ends closer to the panel (a page's content
// box), it stands in the nearest ancestor up to a shadow host that has the room, or in the host,
// so that the shadow fades out instead of ending in a hard edge.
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
    // Lets panels inside widget draw their shadows on it where their own parents are too small.
    // The widgets between it and the panels must paint no background of their own, or they
    // would hide the shadows.
    static void setShadowHost(QWidget* widget);

    // The part of a panel at rect that its fill covers completely: everything but the corners'
    // curves and the border. Empty when the fill is translucent.
    static QRegion opaqueCore(const QRect& rect, const PanelDecoration& decoration);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the shadow is drawn: the parent, or an ancestor up to a shadow host (see above).
    QWidget* chooseHost();
    void followParent();
    void syncShadow();
    void watchAncestors(const QList<QWidget*>& ancestors);

    PanelDecoration m_decoration;
    QVBoxLayout* m_layout = nullptr;
    QPointer<PanelShadow> m_shadow;
    // The ancestors whose moves, sizes, visibility and stacking the shadow follows.
    QList<QPointer<QWidget>> m_watched;
    bool m_syncing = false;
};
