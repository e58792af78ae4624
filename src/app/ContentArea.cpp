#include "app/ContentArea.h"

#include "ui/theme/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ContentArea::ContentArea(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("contentArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ContentArea::setPremiumPalette(const PremiumPalette& palette) {
    m_palette = palette;
    update();
}

void ContentArea::setCornerRounded(bool rounded) {
    if (rounded != m_rounded) {
        m_rounded = rounded;
        update();
    }
}

void ContentArea::setPage(QWidget* page) {
    if (page == m_page) {
        return;
    }
    // The keyboard focus stays in the content area rather than jumping to the next control in
    // the window, where it would show a focus mark the user did not ask for.
    const bool hadFocus = m_page && m_page->isAncestorOf(QApplication::focusWidget());
    if (m_page) {
        // The page may be the sender of what led here; it goes once control returns to the loop.
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    if (page) {
        layout()->addWidget(page);
        page->show();
        if (hadFocus) {
            page->setFocus(Qt::OtherFocusReason);
        }
    }
}

void ContentArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const qreal r = cornerRadius();
    QPainterPath shape;
    shape.moveTo(box.left(), box.bottom() + 1);
    shape.lineTo(box.left(), box.top() + r);
    if (r > 0) {
        shape.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    }
    shape.lineTo(box.right() + 1, box.top());
    shape.lineTo(box.right() + 1, box.bottom() + 1);
    shape.closeSubpath();
    painter.fillPath(shape, qColor(m_palette.surface));
}
