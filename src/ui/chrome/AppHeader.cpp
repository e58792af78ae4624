/*
 * Builds the title bar once in the constructor and passes user actions on: the toggle to
 * m_onToggleSidebar, the window buttons to WindowControl. The trailing and status widgets share
 * one slot and can be replaced at run time, while the other children stay for the life of the bar.
 * setPremiumPalette() colours only the caption and the background, because the buttons look up
 * their own colours when they paint.
 */
#include "ui/chrome/AppHeader.h"

#include "ui/chrome/HeaderIconButton.h"
#include "ui/chrome/HeaderWindowButton.h"
#include "ui/chrome/WindowControl.h"
#include "ui/chrome/WindowDragArea.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
const QString kCloseIcon = QStringLiteral("assets/icons/panel-left-close.svg");
const QString kOpenIcon = QStringLiteral("assets/icons/panel-left-open.svg");
} // namespace

AppHeader::AppHeader(WindowControl& window, QWidget* parent)
    : QWidget(parent)
    , m_window(window) {
    setObjectName(QStringLiteral("appHeader"));
    setFixedHeight(kHeight);

    // Starts with the icon and texts for a visible sidebar, matching the initial m_sidebarVisible.
    // The callback is read at click time, so it may be set or changed after construction.
    m_toggle = new HeaderIconButton(kCloseIcon, [this] {
        if (m_onToggleSidebar) {
            m_onToggleSidebar();
        }
    });
    m_toggle->setObjectName(QStringLiteral("sidebarToggleButton"));
    m_toggle->setToolTip(QStringLiteral("Hide sidebar"));
    m_toggle->setAccessibleName(QStringLiteral("Hide sidebar"));

    m_caption = new QLabel(QStringLiteral("Tarvik Client"));
    m_caption->setObjectName(QStringLiteral("captionLabel"));
    m_caption->setTextFormat(Qt::PlainText);
    QFont captionFont = m_caption->font();
    captionFont.setWeight(QFont::Bold);
    m_caption->setFont(captionFont);

    m_trailingSlot = new QWidget;
    auto* trailingLayout = new QHBoxLayout(m_trailingSlot);
    trailingLayout->setContentsMargins(0, 0, 8, 0);
    trailingLayout->setSpacing(8);

    // Kept as a member, unlike the other two window buttons, because setTrailingWidget() needs it
    // for the tab order.
    auto* minimize = m_minimize = new HeaderWindowButton(
        QStringLiteral("remove"), [this] { m_window.minimize(); }, false);
    minimize->setObjectName(QStringLiteral("minimizeButton"));
    minimize->setAccessibleName(QStringLiteral("Minimize"));
    auto* maximize = new HeaderWindowButton(
        QStringLiteral("crop_square"), [this] { toggleMaximize(); }, false);
    maximize->setObjectName(QStringLiteral("maximizeButton"));
    maximize->setAccessibleName(QStringLiteral("Maximize or restore"));
    auto* close = new HeaderWindowButton(
        QStringLiteral("close"), [this] { m_window.close(); }, true);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(QStringLiteral("Close"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    row->addWidget(m_toggle);
    row->addSpacing(12);
    row->addWidget(m_caption);
    row->addStretch(1);
    row->addWidget(m_trailingSlot);
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addWidget(close);

    m_drag = new WindowDragArea(this, m_window);
    for (QWidget* child :
         {static_cast<QWidget*>(m_toggle), static_cast<QWidget*>(m_caption), static_cast<QWidget*>(minimize),
          static_cast<QWidget*>(maximize), static_cast<QWidget*>(close), m_trailingSlot}) {
        m_drag->addControl(child);
    }
    // Needs m_caption to exist already, since the caption's colour is set here.
    setPremiumPalette(m_palette);
    m_window.setTitleBar(this, maximize);
}

void AppHeader::setPremiumPalette(const PremiumPalette& palette) {
    m_palette = palette;
    QPalette captionPalette = m_caption->palette();
    captionPalette.setColor(QPalette::WindowText, qColor(palette.muted));
    m_caption->setPalette(captionPalette);
    update();
}

void AppHeader::setSidebarVisible(bool visible) {
    m_sidebarVisible = visible;
    m_toggle->setAssetPath(visible ? kCloseIcon : kOpenIcon);
    m_toggle->setToolTip(visible ? QStringLiteral("Hide sidebar") : QStringLiteral("Show sidebar"));
    // Reads back the tooltip set just above, so the tooltip must be updated first.
    m_toggle->setAccessibleName(m_toggle->toolTip());
}

void AppHeader::setTrailingWidget(QWidget* widget) {
    // Without this test, setting the same widget again would schedule it for deletion while it
    // stays in use.
    if (m_trailing == widget) {
        return;
    }
    if (m_trailing) {
        // The bar owns the widget it was given. Callers must replace it through this method rather
        // than delete it, since m_trailing is a plain pointer. Deferred deletion also allows the
        // swap to be started from the old widget's own event handler.
        m_trailing->deleteLater();
    }
    m_trailing = widget;
    if (widget) {
        m_trailingSlot->layout()->addWidget(widget);
        // Part of the drag area like everything else on the bar, and reached with Tab where it
        // stands.
        m_drag->addControl(widget);
        // setTabOrder() needs both widgets in the same window, so this must follow addWidget().
        // The resulting order is toggle, widget, minimize.
        setTabOrder(m_toggle, widget);
        setTabOrder(widget, m_minimize);
    }
}

void AppHeader::setStatusWidget(QWidget* widget) {
    if (m_status == widget) {
        return;
    }
    if (m_status) {
        // The same ownership rule as for the trailing widget.
        m_status->deleteLater();
    }
    m_status = widget;
    if (widget) {
        // Position 0 keeps the status widget ahead of the trailing one, whichever was set first.
        // The cast holds because the constructor gave the slot a QHBoxLayout, and insertWidget()
        // is not part of QLayout.
        static_cast<QHBoxLayout*>(m_trailingSlot->layout())->insertWidget(0, widget);
        // Part of the drag area like everything else on the bar.
        m_drag->addControl(widget);
    }
}

void AppHeader::toggleMaximize() {
    // Asks the window each time instead of keeping a flag, since the system can also change the
    // maximised state.
    if (m_window.isMaximized()) {
        m_window.unmaximize();
    } else {
        m_window.maximize();
    }
}

void AppHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(m_palette.background));
}
