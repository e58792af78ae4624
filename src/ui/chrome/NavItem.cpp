/*
 * Paints a sidebar entry entirely from its own state. setSelected() starts m_fade, whose steps
 * write m_fill, and paintEvent() turns that level into the opacity of the fill and the edge mark.
 * The glyph's ink and the label's weight switch at once instead of fading. Clicks go to m_onTap
 * and do not select the entry; its owner does that through setSelected().
 */
#include "ui/chrome/NavItem.h"

#include "ui/colour/Contrast.h"
#include "ui/controls/PremiumPill.h"
#include "ui/icons/MaterialIcons.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr qreal kRadius = 12;
constexpr qreal kGlyphSize = 19;
constexpr qreal kPaddingLeft = 14;
constexpr qreal kGap = 12;
constexpr double kBadgeFillAlpha = 0.22;
} // namespace

NavItem::NavItem(const QString& glyph, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_label(label) {
    // paintEvent() draws m_label itself; the base class text gives assistive tools a name for the
    // button.
    setText(label);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_fade.setDuration(kFadeMs);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
}

void NavItem::setPremiumPalette(const PremiumPalette& palette) {
    if (!(palette == m_palette)) {
        m_palette = palette;
        update();
    }
}

void NavItem::setSelected(bool selected) {
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    m_fade.stop();
    // Starting from the current level avoids a jump when the selection changes in mid-fade: an
    // entry deselected at 0.4 fades from 0.4 to 0.
    m_fade.setStartValue(m_fill);
    m_fade.setEndValue(selected ? 1.0 : 0.0);
    if (isVisible()) {
        m_fade.start();
    } else {
        // An entry that is not visible goes straight to its end state, so no fade is left to play
        // when it appears.
        m_fill = selected ? 1.0 : 0.0;
    }
    update();
}

void NavItem::setBadgeCount(int count) {
    // Negative counts are treated as 0, which shows no badge.
    count = std::max(0, count);
    if (count != m_badgeCount) {
        m_badgeCount = count;
        update();
    }
}

void NavItem::focusInEvent(QFocusEvent* event) {
    // Remembers how focus arrived, so that paintEvent() draws the ring for keyboard focus but not
    // after a mouse click.
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

QColor NavItem::markColour(const PremiumPalette& palette) {
    return qColor(Contrast::readable(palette.accent, palette.background, Contrast::kMark));
}

QColor NavItem::badgeLabelColour(const PremiumPalette& palette, qreal fillLevel) {
    // The badge stands on the entry's fill, which stands on the sidebar.
    const Argb entry = Contrast::over(
        PremiumPalette::withAlpha(palette.highlight, std::clamp(fillLevel, 0.0, 1.0)), palette.background);
    return PremiumPill::readableInk(qColor(palette.accent), qColor(entry), kBadgeFillAlpha);
}

QSize NavItem::sizeHint() const {
    return {200, kHeight};
}

void NavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fill > 0) {
        QColor fill = qColor(m_palette.highlight);
        // Multiplies the alpha instead of replacing it, so a translucent highlight keeps its own
        // strength: 0.8 at level 0.5 gives 0.4.
        fill.setAlphaF(fill.alphaF() * m_fill);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, fill);
        // Fades with the fill; the rounded corners cut its ends.
        QColor mark = markColour(m_palette);
        mark.setAlphaF(m_fill);
        QPainterPath bar;
        bar.addRect(QRectF(0, 0, kMarkWidth, height()));
        painter.fillPath(bar.intersected(shape), mark);
    }
    if (hasFocus() && m_keyboardFocus)
        FocusRing::paint(painter, QRectF(rect()), kRadius, qColor(ThemeScope::of(this).scheme.primary));
    const QColor ink = qColor(m_selected ? m_palette.text : m_palette.muted);
    // At height 46 the glyph's top is (46 - 19) / 2 = 13.5. Its right edge is 14 + 19 = 33, so the
    // label starts at 33 + 12 = 45.
    const QRectF glyphBox(kPaddingLeft, (height() - kGlyphSize) / 2, kGlyphSize, kGlyphSize);
    MaterialIcons::paint(painter, glyphBox, m_glyph, ink, kGlyphSize);

    QFont labelFont = font();
    labelFont.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    qreal textRight = width() - kPaddingLeft;
    if (m_badgeCount > 0) {
        // 99 is shown as it is; from 100 on the text stays "99+", which bounds the badge's width.
        const QString count = m_badgeCount > 99 ? QStringLiteral("99+") : QString::number(m_badgeCount);
        const QSizeF size = PremiumPill::naturalSize(count, font());
        const QRectF badge(width() - kPaddingLeft - size.width(), (height() - size.height()) / 2,
                           size.width(), size.height());
        PremiumPill::paint(painter, badge, count, qColor(m_palette.accent), font(), kBadgeFillAlpha,
                           badgeLabelColour(m_palette, m_fill));
        // The label gives way to the badge. In an entry 238 wide, a badge 30 wide starts at 238 -
        // 14 - 30 = 194, so the text ends at 182 instead of 224.
        textRight = badge.left() - kGap;
    }
    const qreal textLeft = glyphBox.right() + kGap;
    const QRectF textBox(textLeft, 0, textRight - textLeft, height());
    painter.setFont(labelFont);
    painter.setPen(qColor(m_palette.text));
    // Measured with labelFont, not font(), because the bold weight of a selected entry is wider
    // and would otherwise be cut off.
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, int(textBox.width())));
}
