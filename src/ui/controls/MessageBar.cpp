/*
 * Shows a short-lived message as a child widget laid over a window. show clears earlier bars,
 * creates the new one, places it and brings it to the front. From then on the bar looks after
 * itself: an event filter on the window and the screen places it again when they move or resize,
 * and a single-shot timer hides and deletes it. Sizing and painting share the same paddings, so
 * the text wraps as it was measured.
 */
#include "ui/controls/MessageBar.h"

#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kMargin = 16;  // from the screen's edges
constexpr int kPadding = 16; // around the text, horizontally
constexpr int kVerticalPadding = 14;
constexpr int kMinimumHeight = 48;
constexpr int kMaximumWidth = 640;
constexpr qreal kRadius = 10;

} // namespace

MessageBar* MessageBar::show(QWidget* screen, const QString& text, const QColor& color,
                             std::chrono::milliseconds duration) {
    QWidget* window = screen->window();
    // Bars are direct children of the window, whichever screen they were shown for, so this finds
    // earlier ones from other screens too. They are hidden at once because deleteLater waits for
    // the event loop.
    for (MessageBar* shown : window->findChildren<MessageBar*>(Qt::FindDirectChildrenOnly)) {
        shown->hide();
        shown->deleteLater();
    }
    auto* bar = new MessageBar(window, screen, text, color, duration);
    bar->place();
    // The static show above hides QWidget::show, so visibility is set this way.
    bar->setVisible(true);
    bar->raise();
    return bar;
}

MessageBar::MessageBar(QWidget* window, QWidget* screen, const QString& text, const QColor& color,
                       std::chrono::milliseconds duration)
    : QWidget(window)
    , m_screen(screen)
    , m_text(text)
    , m_color(color) {
    setObjectName(QStringLiteral("errorMessageBar"));
    setAccessibleName(text);
    setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(this);
    // A screen that is itself the window is already being watched.
    if (screen != window) {
        screen->installEventFilter(this);
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    // The time runs from construction. The timer is a member, so a bar deleted early takes it
    // along and no late timeout arrives.
    m_timer.start(duration);
}

QSize MessageBar::sizeHint() const {
    const QWidget* anchor = m_screen ? m_screen.data() : parentWidget();
    // An anchor 400 wide gives 368, one 1000 wide is held to 640, and one 100 wide still gets 120.
    const int width = std::clamp(anchor->width() - 2 * kMargin, 120, kMaximumWidth);
    // The great height leaves the wrapped text unlimited room, so the result is its true height at
    // this width.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, width - 2 * kPadding, 10000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return {width, std::max(kMinimumHeight, text.height() + 2 * kVerticalPadding)};
}

void MessageBar::place() {
    const QWidget* window = parentWidget();
    const QWidget* anchor = m_screen ? m_screen.data() : window;
    // The screen may be nested deep in the window; its area is mapped to the window's coordinates,
    // which move() expects.
    const QRect area(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    const QSize size = sizeHint();
    // QRect::bottom() is the last row inside, hence the + 1. For an area from 0 to 799 and a bar
    // 48 high, the top is 799 + 1 - 16 - 48 = 736, leaving 16 free below.
    move(area.center().x() - size.width() / 2, area.bottom() + 1 - kMargin - size.height());
    resize(size);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        place();
    }
    // The base returns false, so the watched widget still receives its event.
    return QWidget::eventFilter(watched, event);
}

QColor MessageBar::textColor() const {
    // White on the usual dark or saturated bar; dark ink only where the bar itself is light.
    const qreal luminance = 0.2126 * m_color.redF() + 0.7152 * m_color.greenF() + 0.0722 * m_color.blueF();
    return luminance > 0.6 ? QColor(0x1B, 0x1B, 0x1F) : QColor(0xFF, 0xFF, 0xFF);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the path stay unpainted and show the window beneath, thanks to the
    // translucent background.
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, m_color);
    painter.setPen(textColor());
    painter.drawText(rect().adjusted(kPadding, kVerticalPadding, -kPadding, -kVerticalPadding),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void showError(QWidget* screen, const QString& text) {
    // The palette is looked up from the screen, so the bar follows the theme there; its colour is
    // then fixed for its lifetime.
    MessageBar::show(screen, text, qColor(PaletteTheme::of(screen).danger));
}
