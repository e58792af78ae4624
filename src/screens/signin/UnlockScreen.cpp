/*
 * Shows a centred panel with one obscured field and sends what was typed to the server. Submitting
 * the field and pressing the button start the same detached unlock() coroutine. It records its
 * progress in m_busy and m_errorText, and redraw() copies that state to the widgets. Success hands
 * control to m_onUnlocked, which may destroy the screen; failure leaves the screen up with one
 * fixed message.
 */
#include "screens/signin/UnlockScreen.h"

#include "api/ApiClient.h"
#include "api/Detached.h"
#include "ui/chrome/WindowDragArea.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/ThemeScope.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kPanelMargin = 28;
const QString kWrong = QStringLiteral("Wrong password or authenticator code");
} // namespace

UnlockScreen::UnlockScreen(ApiClient& api, WindowControl& window, QWidget* parent)
    : QWidget(parent)
    , m_api(api) {
    setObjectName(QStringLiteral("unlockScreen"));
    new WindowDragArea(this, window);

    m_panel = new PremiumPanel(m_palette, this);
    m_panel->setObjectName(QStringLiteral("unlockPanel"));
    m_panel->setFixedWidth(kPanelWidth);

    m_heading = new QLabel(QStringLiteral("Unlock"));
    m_heading->setObjectName(QStringLiteral("unlockHeadingLabel"));
    m_heading->setTextFormat(Qt::PlainText);

    m_code = new PremiumTextField;
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setHint(QStringLiteral("Password or authenticator code"));
    m_code->setIcon(QStringLiteral("lock"));
    m_code->setObscure(true);
    m_code->setOnSubmitted([this](const QString&) { startDetached(unlock()); });

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("unlockErrorLabel"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);

    m_button = new PremiumButton;
    m_button->setObjectName(QStringLiteral("unlockButton"));
    m_button->setIcon(QStringLiteral("lock_open"));
    m_button->setLabel(QStringLiteral("Unlock"));

    QVBoxLayout* column = m_panel->contentLayout();
    column->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    column->setSpacing(0);
    column->addWidget(m_heading);
    column->addSpacing(18);
    column->addWidget(m_code);
    column->addSpacing(10);
    column->addWidget(m_error);
    column->addSpacing(6);
    column->addWidget(m_button);

    auto* centre = new QGridLayout(this);
    centre->addWidget(m_panel, 0, 0, Qt::AlignCenter);
    setTabOrder(m_code, m_button);
    // Comes last because redraw() writes to the panel, both labels and the button; it also gives
    // the button its press handler.
    redraw();
}

void UnlockScreen::setPremiumPalette(const PremiumPalette& palette) {
    m_palette = palette;
    redraw();
}

void UnlockScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_code->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> UnlockScreen::unlock() {
    // The screen may be deleted while the request is pending. This pointer then turns null,
    // whereas `this` would dangle unnoticed.
    const QPointer self(this);
    m_busy = true;
    // Clearing the message before the request hides the previous attempt's error while the new one
    // runs.
    m_errorText.reset();
    redraw();
    // Sent exactly as typed: spaces belong to the value, and an empty value is a value too.
    bool unlocked = false;
    try {
        co_await m_api.unlock(m_code->text());
        unlocked = true;
    } catch (...) {
        // Whatever went wrong, the user sees the one line below.
    }
    if (!self) {
        co_return;
    }
    // The callback runs outside the try block, so an exception thrown by it is not mistaken for a
    // failed unlock.
    if (unlocked) {
        if (m_onUnlocked) {
            m_onUnlocked();
        }
    } else {
        m_errorText = kWrong;
        redraw();
    }
    // Checked a second time because m_onUnlocked may have deleted the screen before returning.
    if (!self) {
        co_return;
    }
    m_busy = false;
    redraw();
}

// Brings all widgets in line with the palette, m_busy and m_errorText, so each change to those
// fields must be followed by a call to it.
void UnlockScreen::redraw() {
    const Theme& theme = ThemeScope::of(this);
    m_panel->setPremiumPalette(m_palette);

    QFont headingFont = theme.text.headlineSmall;
    headingFont.setWeight(QFont::ExtraBold);
    m_heading->setFont(headingFont);
    QPalette headingPalette = m_heading->palette();
    headingPalette.setColor(QPalette::WindowText, qColor(m_palette.text));
    m_heading->setPalette(headingPalette);

    QFont errorFont = m_error->font();
    errorFont.setBold(true);
    m_error->setFont(errorFont);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, qColor(m_palette.danger));
    m_error->setPalette(errorPalette);
    m_error->setText(m_errorText.value_or(QString()));
    // A hidden label takes no height, so without an error only the two spacers, 10 + 6 = 16
    // pixels, separate the field from the button.
    m_error->setVisible(m_errorText.has_value());

    m_button->setBusy(m_busy);
    m_button->setOnPressed([this] { startDetached(unlock()); });
}
