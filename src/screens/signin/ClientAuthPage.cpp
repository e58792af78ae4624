/*
 * Presents one form that either logs in or creates an account, depending on m_registerMode. The
 * setters and toggleMode() change stored state and then call redraw(), which brings the widgets
 * into line with it. submit() is a coroutine reached from the button or from the username and
 * password fields; it marks the page busy, awaits the server and passes the profile to m_onProfile
 * or shows the error. The page may be destroyed while it waits, so it checks a guarded pointer
 * before touching members again.
 */
#include "screens/signin/ClientAuthPage.h"

#include "api/ApiClient.h"
#include "api/Detached.h"
#include "api/FriendlyError.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/controls/TextLink.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/ThemeScope.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kPanelMargin = 28;
// Used as the space between username and password, and as the bottom margin of the display name's
// row.
constexpr int kFieldGap = 12;
} // namespace

ClientAuthPage::ClientAuthPage(ApiClient& api, QWidget* parent)
    : QWidget(parent)
    , m_api(api) {
    setObjectName(QStringLiteral("clientAuthPage"));

    m_panel = new PremiumPanel(m_palette, this);
    m_panel->setObjectName(QStringLiteral("authPanel"));
    m_panel->setFixedWidth(kPanelWidth);

    m_heading = new QLabel;
    m_heading->setObjectName(QStringLiteral("authHeadingLabel"));
    m_heading->setTextFormat(Qt::PlainText);

    m_name = new PremiumTextField;
    m_name->setObjectName(QStringLiteral("displayNameField"));
    m_name->setHint(QStringLiteral("Display name"));
    m_name->setIcon(QStringLiteral("badge"));

    m_username = new PremiumTextField;
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->setHint(QStringLiteral("Username"));
    m_username->setIcon(QStringLiteral("person"));
    // Submitting from this field or the password field takes the same path as the button,
    // including the check for empty input.
    m_username->setOnSubmitted([this](const QString&) { startDetached(submit()); });

    m_password = new PremiumTextField;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setHint(QStringLiteral("Password"));
    m_password->setIcon(QStringLiteral("key"));
    m_password->setObscure(true);
    m_password->setOnSubmitted([this](const QString&) { startDetached(submit()); });

    m_submit = new PremiumButton;
    m_submit->setObjectName(QStringLiteral("submitButton"));

    m_modeLink = new TextLink;
    m_modeLink->setObjectName(QStringLiteral("modeLink"));
    m_modeLink->setOnPressed([this] { toggleMode(); });

    m_disabledNote = new QLabel(QStringLiteral("New accounts are disabled by admin."));
    m_disabledNote->setObjectName(QStringLiteral("registrationDisabledLabel"));
    m_disabledNote->setTextFormat(Qt::PlainText);
    m_disabledNote->setAlignment(Qt::AlignHCenter);
    m_disabledNote->setWordWrap(true);

    QVBoxLayout* column = m_panel->contentLayout();
    column->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    column->setSpacing(0);
    column->addWidget(m_heading);
    column->addSpacing(18);
    // The field and the gap beneath it share one widget, so hiding the row in login mode removes
    // both and leaves no hole above the username.
    m_nameRow = new QWidget;
    auto* nameLayout = new QVBoxLayout(m_nameRow);
    nameLayout->setContentsMargins(0, 0, 0, kFieldGap);
    nameLayout->addWidget(m_name);
    column->addWidget(m_nameRow);
    column->addWidget(m_username);
    column->addSpacing(kFieldGap);
    column->addWidget(m_password);
    column->addSpacing(16);
    column->addWidget(m_submit);
    column->addSpacing(8);
    column->addWidget(m_modeLink, 0, Qt::AlignHCenter);
    column->addWidget(m_disabledNote);

    // A single centred cell keeps the fixed-width panel in the middle as the page is resized.
    auto* centre = new QGridLayout(this);
    centre->addWidget(m_panel, 0, 0, Qt::AlignCenter);

    // Visual order.
    setTabOrder(m_name, m_username);
    setTabOrder(m_username, m_password);
    setTabOrder(m_password, m_submit);
    setTabOrder(m_submit, m_modeLink);
    // Last, because redraw() uses the panel, labels, row, button and link created above, and gives
    // the heading, button and link their first texts.
    redraw();
}

void ClientAuthPage::setPremiumPalette(const PremiumPalette& palette) {
    m_palette = palette;
    redraw();
}

void ClientAuthPage::setSettings(const AppSettings& settings) {
    m_settings = settings;
    redraw();
}

// Stores both values before a single redraw(), where calling the two setters would redraw twice.
void ClientAuthPage::setShellInputs(const ShellInputs& inputs) {
    m_palette = inputs.palette;
    m_settings = inputs.settings;
    redraw();
}

// Puts the cursor in the first visible field each time the page is shown: the display name when
// registering, the username otherwise.
void ClientAuthPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    (m_registerMode ? m_name : m_username)->setFocus(Qt::OtherFocusReason);
}

// Switches between login and registration without clearing the fields, so a username already typed
// carries over. Focus moves to the first field of the new mode.
void ClientAuthPage::toggleMode() {
    m_registerMode = !m_registerMode;
    redraw();
    (m_registerMode ? m_name : m_username)->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> ClientAuthPage::submit() {
    // Surrounding spaces are dropped, so "  ann " is sent as "ann" and a name made of spaces
    // counts as empty.
    const QString username = m_username->text().trimmed();
    // The password is taken as typed: spaces are part of it.
    const QString password = m_password->text();
    // Returns before m_busy is set, so an incomplete form changes nothing on the page and sends no
    // request.
    if (username.isEmpty() || password.isEmpty()) {
        co_return;
    }
    const QPointer self(this);
    const bool registering = m_registerMode;
    QString name = m_name->text().trimmed();
    // A blank display name falls back to the username. Just the registration call uses it; login
    // ignores it.
    if (name.isEmpty()) {
        name = username;
    }
    // Set and drawn before the first co_await, so the button shows the busy state for the whole
    // request.
    m_busy = true;
    redraw();
    try {
        // Two statements, not one conditional expression: gcc 12 frees a co_await result inside
        // ?: too early.
        ClientProfile profile;
        if (registering) {
            profile = co_await m_api.registerClient(name, username, password);
        } else {
            profile = co_await m_api.loginClient(username, password);
        }
        // The request may finish after the page has gone; the profile is then dropped, since
        // m_onProfile is a member of the page.
        if (self && m_onProfile) {
            // The shell stores the identity and replaces this page; no need to wait for it.
            m_onProfile(profile);
        }
    } catch (const std::exception& error) {
        // The message is attached to this page, so it is shown only while the page exists.
        if (self) {
            showError(this, friendlyError(error));
        }
    }
    // Checked again because m_onProfile may itself have led to the page being deleted.
    if (!self) {
        co_return;
    }
    // Reached after success and after a reported error alike, so the form can be used again if the
    // page remains.
    m_busy = false;
    redraw();
}

// Derives what the widgets show from m_palette, m_settings, m_registerMode and m_busy. It can be
// repeated freely and leaves the typed text alone.
void ClientAuthPage::redraw() {
    const Theme& theme = ThemeScope::of(this);
    m_panel->setPremiumPalette(m_palette);

    QFont headingFont = theme.text.titleLarge;
    headingFont.setWeight(QFont::Black);
    m_heading->setFont(headingFont);
    // Starts from the label's current palette so that just the text colour changes and the other
    // roles are kept.
    QPalette headingPalette = m_heading->palette();
    headingPalette.setColor(QPalette::WindowText, qColor(m_palette.text));
    m_heading->setPalette(headingPalette);
    m_heading->setText(m_registerMode ? QStringLiteral("Create account") : QStringLiteral("Login"));

    // Hidden, the display name keeps what was typed into it.
    m_nameRow->setVisible(m_registerMode);

    m_submit->setIcon(m_registerMode ? QStringLiteral("person_add_alt_1") : QStringLiteral("login"));
    m_submit->setLabel(m_registerMode ? QStringLiteral("Create account") : QStringLiteral("Login"));
    m_submit->setBusy(m_busy);
    m_submit->setOnPressed([this] { startDetached(submit()); });

    m_modeLink->setText(m_registerMode ? QStringLiteral("I already have an account")
                                       : QStringLiteral("Create new account"));
    // One setting drives both: with registration off, the link stays visible but disabled and the
    // note below it appears.
    m_modeLink->setEnabled(m_settings.clientRegistrationEnabled);
    // The two link texts differ in width, so the layout has to ask for the size again to keep the
    // link centred and uncut.
    m_modeLink->updateGeometry();

    m_disabledNote->setVisible(!m_settings.clientRegistrationEnabled);
    QPalette notePalette = m_disabledNote->palette();
    notePalette.setColor(QPalette::WindowText, qColor(m_palette.warning));
    m_disabledNote->setPalette(notePalette);
}
