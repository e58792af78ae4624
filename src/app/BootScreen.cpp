#include "app/BootScreen.h"

#include "ui/chrome/WindowDragArea.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/ProgressSpinner.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/ThemeScope.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kPanelWidth = 420;
constexpr int kPanelMargin = 28;
constexpr int kSpinnerBox = 34;
constexpr qreal kSpinnerStroke = 3;
constexpr int kGap = 22;
constexpr int kActionsGap = 18;
constexpr int kButtonGap = 12;
} // namespace

BootScreen::BootScreen(const QString& statusText, WindowControl& window, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bootScreen"));
    new WindowDragArea(this, window);
    const PremiumPalette& palette = PremiumPalette::dark();
    const Theme& theme = ThemeScope::of(this);

    auto* panel = new PremiumPanel(palette, this);
    panel->setObjectName(QStringLiteral("bootPanel"));
    panel->setFixedWidth(kPanelWidth);
    // The window's first frame is its background alone: the panel's text needs the font database,
    // and setting that up would hold the window back by a quarter of its whole start.
    panel->hide();
    m_panel = panel;

    m_spinner = new ProgressSpinner(kSpinnerBox, kSpinnerStroke, panel);
    m_spinner->setObjectName(QStringLiteral("bootSpinner"));

    m_status = new QLabel(statusText, panel);
    m_status->setObjectName(QStringLiteral("bootStatusLabel"));
    m_status->setFont(theme.text.titleMedium);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    // A failure text may hold anything the system said.
    m_status->setTextFormat(Qt::PlainText);
    QPalette labelPalette = m_status->palette();
    labelPalette.setColor(QPalette::WindowText, QColor::fromRgba(palette.text));
    m_status->setPalette(labelPalette);

    m_column = panel->contentLayout();
    m_column->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    m_column->setSpacing(0);
    m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_column->addSpacing(kGap);
    m_column->addWidget(m_status);

    auto* centre = new QGridLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(panel, 0, 0, Qt::AlignCenter);
}

void BootScreen::showPanel() {
    if (!m_panel->isHidden()) {
        return;
    }
    m_panel->show();
    // In a frame of its own, at once: the boot's first request would hold back a queued paint.
    if (isVisible()) {
        layout()->activate();
        repaint();
    }
}

// Called at most once, by setFailed(). The row starts without a parent and is adopted when it
// joins the panel's column. Handlers set earlier are handed to the new buttons here.
void BootScreen::makeActions() {
    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("bootActions"));
    m_retry = new PremiumButton(m_actions);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setIcon(QStringLiteral("refresh"));
    m_retry->setLabel(QStringLiteral("Retry"));
    m_retry->setOnPressed(m_onRetry);
    m_quit = new PremiumButton(m_actions);
    m_quit->setObjectName(QStringLiteral("quitButton"));
    m_quit->setIcon(QStringLiteral("close"));
    m_quit->setLabel(QStringLiteral("Quit"));
    m_quit->setOnPressed(m_onQuit);
    auto* buttons = new QHBoxLayout(m_actions);
    buttons->setContentsMargins(0, kActionsGap, 0, 0);
    buttons->setSpacing(kButtonGap);
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_quit);
    buttons->addStretch(1);
    m_column->addWidget(m_actions);
    setTabOrder(m_retry, m_quit);
}

void BootScreen::setStatusText(const QString& text) {
    m_status->setText(text);
}

QString BootScreen::statusText() const {
    return m_status->text();
}

// Passing false before any failure builds nothing. Once built, the row is only shown or hidden, so
// a retry that fails again reuses the same buttons.
void BootScreen::setFailed(bool failed) {
    if (failed && !m_actions) {
        makeActions();
    }
    if (m_actions) {
        m_actions->setVisible(failed);
    }
}

// Stored first, so makeActions() finds it later; if the button already exists, it gets the new
// handler at once. setOnQuit() works the same way.
void BootScreen::setOnRetry(std::function<void()> onRetry) {
    m_onRetry = std::move(onRetry);
    if (m_retry) {
        m_retry->setOnPressed(m_onRetry);
    }
}

void BootScreen::setOnQuit(std::function<void()> onQuit) {
    m_onQuit = std::move(onQuit);
    if (m_quit) {
        m_quit->setOnPressed(m_onQuit);
    }
}

void BootScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(PremiumPalette::dark().background));
}
