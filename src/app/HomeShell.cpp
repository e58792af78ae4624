#include "app/HomeShell.h"

#include "api/ApiClient.h"
#include "api/Detached.h"
#include "api/FriendlyError.h"
#include "app/ContentArea.h"
#include "desktop/DesktopNotifier.h"
#include "desktop/QtFileDialog.h"
#include "desktop/QtSystemAppearance.h"
#include "desktop/ModuleVoicePlayer.h"
#include "desktop/ModuleVoiceRecorder.h"
#include "screens/settings/AppearancePage.h"
#include "screens/chat/ChatPage.h"
#include "screens/signin/ClientAuthPage.h"
#include "screens/accounts/ClientHomePage.h"
#include "screens/settings/ClientSecurityPage.h"
#include "screens/ShellPage.h"
#include "screens/signin/UnlockScreen.h"
#include "ui/chrome/AppHeader.h"
#include "ui/chrome/NavigationRailPremium.h"
#include "ui/chrome/OfflinePill.h"
#include "ui/chrome/UpdatePill.h"
#include "ui/chrome/WindowControl.h"
#include "ui/chrome/WindowDragArea.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/ProgressSpinner.h"
#include "ui/controls/WorkSurface.h"
#include "ui/theme/Theme.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kLoadingSpinnerBox = 28;
constexpr qreal kLoadingSpinnerStroke = 3;
// Bounds for the window opacity from the settings. The lower one keeps the window visible whatever
// value is stored.
constexpr qint64 kMinimumOpacityPercent = 55;
constexpr qint64 kMaximumOpacityPercent = 100;
// The index of Chat in the rail and in kLoggedInPages. The unread count is cleared and the badge
// placed by this number, so it must move with the page.
constexpr int kChatPage = 2;

struct PageName {
    const char* title;
    const char* objectName;
};
// Ordered by selected index: 0 Security, 1 Accounts, 2 Chat, 3 Appearance. createPage(),
// onSelect() and setClientProfile() rely on the same numbering.
constexpr PageName kLoggedInPages[] = {
    {"Security", "securityPage"},
    {"Accounts", "accountsPage"},
    {"Chat", "chatPage"},
    {"Appearance", "appearancePage"},
};

} // namespace

HomeShell::HomeShell(ApiClient& api, WindowControl& window, Options options, QWidget* parent)
    : ThemeScope(parent)
    , m_api(api)
    , m_window(window)
    , m_options(std::move(options)) {
    if (!m_options.appearance) {
        m_options.appearance = std::make_shared<QtSystemAppearance>();
    }
    if (!m_options.openUrl) {
        m_options.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    if (!m_options.notifier) {
        m_options.notifier = std::make_shared<DesktopNotifier>();
    }
    if (!m_options.makeRecorder) {
        m_options.makeRecorder = [] { return std::make_shared<ModuleVoiceRecorder>(); };
    }
    if (!m_options.makeVoicePlayer) {
        m_options.makeVoicePlayer = [] { return std::make_shared<ModuleVoicePlayer>(); };
    }
    if (!m_options.fileDialog) {
        m_options.fileDialog = std::make_shared<QtFileDialog>();
    }
    setObjectName(QStringLiteral("homeShell"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // Loading: a spinner until the first settings arrive, or what went wrong and a way to retry.
    m_loadingView = new QWidget(this);
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    // No title bar yet: the view itself moves the window.
    new WindowDragArea(m_loadingView, m_window);
    auto* loadingLayout = new QGridLayout(m_loadingView);
    auto* spinner = new ProgressSpinner(kLoadingSpinnerBox, kLoadingSpinnerStroke);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    m_loadingSpinner = spinner;
    loadingLayout->addWidget(spinner, 0, 0, Qt::AlignCenter);
    m_loadErrorBox = new QWidget;
    auto* errorColumn = new QVBoxLayout(m_loadErrorBox);
    m_loadErrorLabel = new QLabel;
    m_loadErrorLabel->setObjectName(QStringLiteral("loadErrorLabel"));
    // The server's or the system's words, never markup.
    m_loadErrorLabel->setTextFormat(Qt::PlainText);
    m_loadErrorLabel->setAlignment(Qt::AlignCenter);
    m_loadErrorLabel->setWordWrap(true);
    m_loadErrorLabel->setMaximumWidth(420);
    auto* retry = new PremiumButton;
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setIcon(QStringLiteral("refresh"));
    retry->setLabel(QStringLiteral("Retry"));
    retry->setOnPressed([this] { startDetached(start()); });
    errorColumn->addWidget(m_loadErrorLabel);
    errorColumn->addSpacing(16);
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);
    loadingLayout->addWidget(m_loadErrorBox, 0, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingView);

    redraw();
    startDetached(start());
}

HomeShell::~HomeShell() = default;

QWidget* HomeShell::currentPage() const {
    return m_content && m_stack->currentWidget() == m_mainView ? m_content->page() : nullptr;
}

// Runs at construction and again from the Retry button. Clearing the old error first brings the
// spinner back for the new attempt. A failure ends here as text in the loading view and a false
// signal, not as an exception.
QCoro::Task<void> HomeShell::start() {
    const QPointer self(this);
    m_loadError.reset();
    redraw();
    try {
        co_await loadSettings();
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        if (!m_settingsLoaded) {
            m_loadError = friendlyError(error);
            redraw();
        }
        emit settingsLoadFinished(false);
        co_return;
    }
    if (self) {
        emit settingsLoadFinished(true);
    }
}

// Fetches the settings, then the stored identity, and marks the shell loaded only after both
// succeeded. Failures pass to the caller: start() turns them into the error view,
// onSettingsChanged() lets them through.
QCoro::Task<void> HomeShell::loadSettings() {
    const QPointer self(this);
    const AppSettings settings = co_await m_api.settings();
    if (!self) {
        co_return;
    }
    m_settings = settings;
    // Set before the identity is read, so if that read fails on the first load, the error is
    // already drawn in the colours of the settings.
    m_palette = PremiumPalette::fromSettings(settings, *m_options.appearance);

    const std::optional<ClientProfile> profile = co_await ClientProfile::load();
    if (!self) {
        co_return;
    }
    m_profile = profile;
    if (!m_profile) {
        // Without an identity the page list holds the login page alone.
        m_selectedIndex = 0;
    }

    // Clamped before the division: a stored 30 becomes 55 and gives 0.55, 80 gives 0.8, and 250
    // becomes 100 and gives 1.0.
    const qint64 percent =
        std::clamp(settings.opacityPercent, kMinimumOpacityPercent, kMaximumOpacityPercent);
    m_window.setOpacity(static_cast<qreal>(percent) / 100.0);

    // With neither a password nor a one-time code enabled there is nothing to ask for. The flag is
    // only ever raised, so a later reload that finds protection switched on does not lock a shell
    // already in use.
    if (!settings.passwordEnabled && !settings.totpEnabled) {
        m_unlocked = true;
    }
    m_settingsLoaded = true;
    redraw();
    // Detached, so a slow or failing version check does not hold up the settings load. It runs
    // after every successful load, including those that follow a settings change.
    startDetached(checkForClientUpdate());
}

QCoro::Task<void> HomeShell::onSettingsChanged() {
    const QPointer self(this);
    co_await loadSettings();
    if (self) {
        emit settingsLoadFinished(true);
    }
}

QCoro::Task<void> HomeShell::checkForClientUpdate() {
    const QPointer self(this);
    try {
        const VersionInfo latest = co_await m_api.version();
        if (self && latest.isNewerThan()) {
            m_availableUpdate = latest;
            redraw();
        }
    } catch (...) {
        // Nothing to show: the check is a courtesy.
    }
    if (self) {
        emit updateCheckFinished();
    }
}

void HomeShell::onProfile(const ClientProfile& profile) {
    startDetached(setClientProfile(profile));
}

// The profile is taken by value because the coroutine still needs it after the save suspends, when
// a caller's reference could be gone. Saving comes first: if it fails, the shell stays as it was
// instead of showing a login that was not stored.
QCoro::Task<void> HomeShell::setClientProfile(ClientProfile profile) {
    const QPointer self(this);
    co_await profile.save();
    if (!self) {
        co_return;
    }
    m_profile = profile;
    // Opens Accounts after a login. Index and profile change together before the redraw, so the
    // page key goes straight from (false, 0) to (true, 1) and one new page is made.
    m_selectedIndex = 1;
    redraw();
}

QCoro::Task<void> HomeShell::onLogout() {
    try {
        co_await logoutClient();
    } catch (...) {
        // The identity file stays, and so does the logged-in shell; nothing is shown.
    }
}

// Deletes the stored identity before forgetting it in memory. If the deletion throws, none of the
// lines below run, which is what lets onLogout() swallow the error and leave the shell logged in.
QCoro::Task<void> HomeShell::logoutClient() {
    const QPointer self(this);
    co_await ClientProfile::clear();
    if (!self) {
        co_return;
    }
    m_profile.reset();
    m_selectedIndex = 0;
    m_unreadChat = 0;
    redraw();
}

void HomeShell::onUnlocked() {
    m_unlocked = true;
    redraw();
}

void HomeShell::onToggleSidebar() {
    m_sidebarVisible = !m_sidebarVisible;
    redraw();
}

// Clamps to the pages that exist now: index 7 becomes 3 when logged in, and any index becomes 0
// when logged out, where the login page is the only one.
void HomeShell::onSelect(int index) {
    const int pages = m_profile ? 4 : 1;
    m_selectedIndex = std::clamp(index, 0, pages - 1);
    if (m_profile && m_selectedIndex == kChatPage) {
        m_unreadChat = 0; // seen
    }
    redraw();
}

// The single place that turns state into what is shown, in the order loading, lock, main. It can
// be called after any change and as often as needed, since views are reused and pages are rebuilt
// only on a new key.
void HomeShell::redraw() {
    // The theme is rebuilt only when the palette differs from the one last applied. This comes
    // before any view is made or updated, so they find the current theme.
    if (!(m_themedPalette == m_palette)) {
        m_themedPalette = m_palette;
        setTheme(buildTheme(m_palette));
    }
    if (!m_settingsLoaded) {
        redrawLoading();
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (!m_unlocked) {
        if (!m_unlockScreen) {
            // Made inside the shell, so that its first redraw already finds the shell's theme.
            auto* unlock = new UnlockScreen(m_api, m_window, this);
            unlock->setOnUnlocked([this] { onUnlocked(); });
            m_unlockScreen = unlock;
            m_stack->addWidget(unlock);
        }
        m_unlockScreen->setPremiumPalette(m_palette);
        m_stack->setCurrentWidget(m_unlockScreen);
        return;
    }
    if (m_unlockScreen) {
        // Passed for good: the lock is not asked for again while the shell lives.
        m_unlockScreen->hide();
        // Deferred because this redraw may be running inside the screen's own unlock callback,
        // where deleting it at once would destroy the caller.
        m_unlockScreen->deleteLater();
        m_unlockScreen = nullptr;
    }
    redrawMain();
    m_stack->setCurrentWidget(m_mainView);
}

void HomeShell::redrawLoading() {
    m_loadingSpinner->setVisible(!m_loadError);
    m_loadErrorBox->setVisible(m_loadError.has_value());
    m_loadErrorLabel->setText(m_loadError.value_or(QString()));
    QPalette errorPalette = m_loadErrorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, qColor(m_palette.danger));
    m_loadErrorLabel->setPalette(errorPalette);
}

// Builds the main layout on the first call, then pushes the current state into header, rail and
// content on every call.
void HomeShell::redrawMain() {
    if (!m_mainView) {
        m_mainView = new QWidget(this);
        m_mainView->setObjectName(QStringLiteral("mainView"));
        m_header = new AppHeader(m_window, m_mainView);
        m_header->setOnToggleSidebar([this] { onToggleSidebar(); });
        m_rail = new NavigationRailPremium(m_mainView);
        m_rail->setOnSelect([this](int index) { onSelect(index); });
        m_rail->setOnLogout([this] { startDetached(onLogout()); });
        m_content = new ContentArea(m_mainView);
        m_offlinePill = new OfflinePill(m_header);
        m_header->setStatusWidget(m_offlinePill);
        // Connected inside the one-time block, so repeated redraws do not add further connections.
        // From here on, the pill follows reachability changes without a full redraw.
        connect(&m_api, &ApiClient::reachabilityChanged, this, &HomeShell::redrawOffline);

        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(m_rail);
        row->addWidget(m_content, 1);
        auto* column = new QVBoxLayout(m_mainView);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_header);
        column->addLayout(row, 1);
        m_stack->addWidget(m_mainView);
    }

    m_header->setPremiumPalette(m_palette);
    m_header->setSidebarVisible(m_sidebarVisible);
    // The pill is made when an update is first known and then kept. A later check that finds
    // another version only changes its contents.
    if (m_availableUpdate) {
        if (!m_updatePill) {
            m_updatePill = new UpdatePill(*m_availableUpdate, m_options.openUrl, m_header);
            m_header->setTrailingWidget(m_updatePill);
        }
        m_updatePill->setUpdate(*m_availableUpdate);
    }
    redrawOffline();

    m_rail->setVisible(m_sidebarVisible);
    m_rail->setPremiumPalette(m_palette);
    m_rail->setLoggedIn(m_profile.has_value());
    m_rail->setSelectedIndex(m_selectedIndex);
    m_rail->setTranslucent(m_settings.translucentSidebar);
    m_rail->setBadgeCount(kChatPage, m_profile ? m_unreadChat : 0);

    m_content->setPremiumPalette(m_palette);
    m_content->setCornerRounded(m_sidebarVisible);
    // Login state is part of the key because index 0 means the login page when logged out and
    // Security when logged in. Without it, logging out from Security would leave the old page in
    // place.
    const std::pair<bool, int> key{m_profile.has_value(), m_selectedIndex};
    if (m_pageKey != key) {
        // Recorded before the page is made, so a redraw reached during its creation would see the
        // key as current and not make a second page.
        m_pageKey = key;
        m_content->setPage(createPage());
    }
    // Every page gets the current inputs at every redraw, not only when it is made.
    if (auto* page = dynamic_cast<ShellPage*>(m_content->page())) {
        // The last input is true only while Accounts is selected.
        page->setShellInputs({m_palette, m_settings, m_profile, m_selectedIndex == 1});
    } else if (auto* surface = qobject_cast<WorkSurface*>(m_content->page())) {
        surface->setPremiumPalette(m_palette);
    }
}

// Called from redrawMain() and on each reachability change. With kOfflineAfter at 2, a count of 1
// keeps the pill hidden and a count of 2 shows it; the reason is refreshed only while it is shown.
void HomeShell::redrawOffline() {
    if (!m_offlinePill) {
        return;
    }
    const bool offline = m_api.unreachableInARow() >= kOfflineAfter;
    if (offline) {
        m_offlinePill->setReason(friendlyError(m_api.unreachableText()));
    }
    m_offlinePill->setVisible(offline);
}

// Makes the page for the current login state and index and wires its callbacks back to the shell.
// The caller passes it to the content area, which releases the previous page, so a page's own
// state does not survive switching away.
QWidget* HomeShell::createPage() {
    // Made inside the content area, so that their first redraw already finds the shell's theme.
    if (!m_profile) {
        auto* page = new ClientAuthPage(m_api, m_content);
        page->setOnProfile([this](const ClientProfile& profile) { onProfile(profile); });
        return page;
    }
    if (m_selectedIndex == 0) {
        return new ClientSecurityPage(m_content);
    }
    if (m_selectedIndex == 1) {
        auto* page = new ClientHomePage(m_api, m_options.notifier, m_options.pollInterval, m_content);
        page->setPollTimeout(m_options.pollTimeout);
        page->setOnLogout([this] { return onLogout(); });
        // Adds to the count, so several polls accumulate: 2 and then 3 give a badge of 5 until
        // Chat is opened or the user logs out. The redraw leaves the page key unchanged, so the
        // page making this call is not replaced.
        page->setOnChatSkipped([this](int count) {
            m_unreadChat += count;
            redraw();
        });
        return page;
    }
    if (m_selectedIndex == 3) {
        auto* page = new AppearancePage(m_api, m_content);
        // Hands the page the reload as a task, so it can wait for the new settings to be applied
        // and see a failure.
        page->setOnSettingsChanged([this] { return onSettingsChanged(); });
        return page;
    }
    if (m_selectedIndex == kChatPage) {
        ChatPageOptions chat;
        chat.refreshInterval = m_options.chatRefreshInterval;
        chat.refreshTimeout = m_options.chatRefreshTimeout;
        // Recorder and player are made anew for each chat page, while the file dialog is one
        // object shared by all of them.
        chat.recorder = m_options.makeRecorder();
        chat.player = m_options.makeVoicePlayer();
        chat.fileDialog = m_options.fileDialog;
        auto* page = new ChatPage(m_api, std::move(chat), m_content);
        page->setOnLogout([this] { return onLogout(); });
        return page;
    }
    // Pages still to come show their frame and title.
    auto* page = new WorkSurface(m_content);
    page->setTitle(QString::fromLatin1(kLoggedInPages[m_selectedIndex].title));
    page->setObjectName(QString::fromLatin1(kLoggedInPages[m_selectedIndex].objectName));
    return page;
}
