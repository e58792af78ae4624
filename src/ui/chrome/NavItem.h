#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QAbstractButton>
#include <QVariantAnimation>

#include <functional>

// One sidebar entry: glyph and label on a rounded fill that fades in when selected.
class NavItem : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 46;
    static constexpr int kFadeMs = 180;
    // The bar along the left edge of the selected entry: the fill alone hardly differs from the
    // sidebar.
    static constexpr int kMarkWidth = 3;

    NavItem(const QString& glyph, const QString& label, QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // A count shown at the entry's end (unread chat notifications); 0 shows none.
    void setBadgeCount(int count);
    int badgeCount() const { return m_badgeCount; }
    const QString& glyph() const { return m_glyph; }
    const QString& label() const { return m_label; }
    // 0 transparent … 1 fully filled; animates towards the selected state.
    qreal fillLevel() const { return m_fill; }

    // The selected entry's bar: accent, moved just far enough to stand out from the sidebar.
    static QColor markColour(const PremiumPalette& palette);
    // The badge's count on the entry at this fill level (0 … 1): accent, made readable on the
    // badge's fill.
    static QColor badgeLabelColour(const PremiumPalette& palette, qreal fillLevel);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString m_glyph;
    QString m_label;
    PremiumPalette m_palette = PremiumPalette::dark();
    bool m_selected = false;
    qreal m_fill = 0;
    QVariantAnimation m_fade;
    std::function<void()> m_onTap;
    bool m_keyboardFocus = false;
    int m_badgeCount = 0;
};
