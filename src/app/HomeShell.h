#pragma once

#include "api/AppSettings.h"
#include "api/ClientProfile.h"
#include "api/VersionInfo.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/theme/ThemeScope.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class AppHeader;
class ContentArea;
class DesktopNotifier;
class FileDialog;
class NavigationRailPremium;
class OfflinePill;
class QLabel;
class QStackedLayout;
class QUrl;
class SystemAppearance;
class UnlockScreen;
class UpdatePill;
class VoicePlayer;
class VoiceRecorder;
class WindowControl;

// What the shell reaches outside itself through, and the pages' timings; tests replace them.
struct HomeShellOptions {
    // Null: the system's light or dark preference.
    std::shared_ptr<const SystemAppearance> appearance;
    // Null: the desktop's browser.
    std::function<void(const QUrl&)> openUrl;
    // Null: the system's desktop notifications.
    std::shared_ptr<DesktopNotifier> notifier;
    std::chrono::milliseconds pollInterval{8000};
    // How long the Accounts page's background calls wait on a silent server.
    std::chrono::milliseconds pollTimeout{6000};
    std::chrono::milliseconds chatRefreshInterval{5000};
    // How long the Chat page's refresh waits on a silent server.
    std::chrono::milliseconds chatRefreshTimeout{4000};
    // Null: the platform's. The chat page gets a recorder and a player of its own each time it
    // is made.
    std::function<std::shared_ptr<VoiceRecorder>()> makeRecorder;
    std::function<std::shared_ptr<VoicePlayer>()> makeVoicePlayer;
    std::shared_ptr<FileDialog> fileDialog;
};

// What the window shows once the server answers. Owns what the client shares: the server's
// settings and the palette made from them, the stored identity, the selected page, the sidebar's
// visibility and whether the app lock was passed. The title bar says "Offline" while the server
// cannot be reached.
class HomeShell : public ThemeScope {
    Q_OBJECT

public:
    using Options = HomeShellOptions;

    // Calls in a row that could not reach the server before the title bar says so: one alone may
    // be a blip.
    static constexpr int kOfflineAfter = 2;

    HomeShell(ApiClient& api, WindowControl& window, Options options = {}, QWidget* parent = nullptr);
    ~HomeShell() override;

    int selectedIndex() const { return m_selectedIndex; }
    const PremiumPalette& premiumPalette() const { return m_palette; }
    const AppSettings& settings() const { return m_settings; }
    bool settingsLoaded() const { return m_settingsLoaded; }
    bool unlocked() const { return m_unlocked; }
    bool sidebarVisible() const { return m_sidebarVisible; }
    const std::optional<VersionInfo>& availableUpdate() const { return m_availableUpdate; }
    const std::optional<ClientProfile>& profile() const { return m_profile; }
    // Chat notifications the Accounts page marked read without showing; cleared by opening Chat.
    int unreadChat() const { return m_unreadChat; }
    // The page in the content area, or null outside the main layout.
    QWidget* currentPage() const;

    // The callbacks that pages and controls are given.
    void onUnlocked();
    void onToggleSidebar();
    void onSelect(int index);
    QCoro::Task<void> onSettingsChanged();
    // Never fails: when the identity file cannot be deleted, the shell stays logged in.
    QCoro::Task<void> onLogout();
    void onProfile(const ClientProfile& profile);

signals:
    // After each settings load, with whether it succeeded; and after each update check.
    void settingsLoadFinished(bool succeeded);
    void updateCheckFinished();

private:
    QCoro::Task<void> start();
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> checkForClientUpdate();
    QCoro::Task<void> setClientProfile(ClientProfile profile);
    QCoro::Task<void> logoutClient();
    void redraw();
    void redrawLoading();
    void redrawMain();
    void redrawOffline();
    QWidget* createPage();

    ApiClient& m_api;
    WindowControl& m_window;
    Options m_options;

    int m_selectedIndex = 0;
    PremiumPalette m_palette = PremiumPalette::dark();
    AppSettings m_settings = AppSettings::defaults();
    bool m_settingsLoaded = false;
    bool m_unlocked = false;
    bool m_sidebarVisible = true;
    std::optional<VersionInfo> m_availableUpdate;
    std::optional<ClientProfile> m_profile;
    int m_unreadChat = 0;
    // The first load's failure, shown with a way to try again.
    std::optional<QString> m_loadError;

    PremiumPalette m_themedPalette = PremiumPalette::dark();
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_loadingSpinner = nullptr;
    QWidget* m_loadErrorBox = nullptr;
    QLabel* m_loadErrorLabel = nullptr;
    QPointer<UnlockScreen> m_unlockScreen;
    QWidget* m_mainView = nullptr;
    AppHeader* m_header = nullptr;
    NavigationRailPremium* m_rail = nullptr;
    ContentArea* m_content = nullptr;
    UpdatePill* m_updatePill = nullptr;
    OfflinePill* m_offlinePill = nullptr;
    // Which page the content area holds: logged in or not, and its index.
    std::optional<std::pair<bool, int>> m_pageKey;
};
