#pragma once

#include "api/ApiClient.h"
#include "app/BackendLauncher.h"
#include "app/HomeShell.h"
#include "ui/chrome/TrayIcon.h"
#include "ui/chrome/WindowControl.h"
#include "ui/theme/ThemeScope.h"

#include "BuildConfig.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class BootScreen;
class TrayController;
class QStackedLayout;

// Where the root finds its server and how long it waits; tests shorten the waits.
struct SwitcherAppOptions {
    QString apiBaseUrl = QString::fromUtf8(BuildConfig::apiBaseUrl);
    ApiClient::HealthTiming health{};
    QString fallbackWorkspaceRoot = QString::fromUtf8(BuildConfig::fallbackWorkspaceRoot);
    // The shell's outside world and the pages' timings.
    HomeShellOptions shell{};
    // The notification-area icon; the default gives the desktop's, or none where the desktop has
    // no notification area. Null: no icon.
    std::function<std::unique_ptr<TrayIcon>()> trayIcon = defaultTrayIcon;

    static std::unique_ptr<TrayIcon> defaultTrayIcon();
};

// The root: owns the one ApiClient, boots the backend while the boot screen shows, then hands
// over to the home shell. Always drawn in the dark theme; the shell themes its own area.
class SwitcherApp : public ThemeScope {
    Q_OBJECT

public:
    using Options = SwitcherAppOptions;

    // Without a window control, the root controls itself as the top-level window.
    explicit SwitcherApp(Options options = {}, std::unique_ptr<WindowControl> window = {},
                         QWidget* parent = nullptr);
    ~SwitcherApp() override;

    static constexpr QSize kDesignedSize{1200, 780};
    static constexpr QSize kMinimumSize{980, 640};

    // The start-up requests to the window, in their order, ending with show and focus.
    static void prepareWindow(WindowControl& window, QSize minimumSize = kMinimumSize);
    // The minimum on a screen whose free area is available: the designed one, unless the screen
    // is smaller, where a window that did not fit would hide its own buttons.
    static QSize minimumSizeOn(const QRect& available);
    // Where the first window opens: the designed size, no larger than the free area and never
    // below the minimum, centred in it.
    static QRect initialGeometry(const QRect& available);

    ApiClient& api() { return m_api; }
    WindowControl& windowControl() { return *m_window; }
    const BackendLauncher& launcher() const { return m_launcher; }
    // Null until the shell shows, and where there is no notification area.
    TrayController* tray() const;
    bool isReady() const { return m_ready; }
    bool isBooting() const { return m_booting; }
    const QString& statusText() const { return m_statusText; }

signals:
    void bootFinished();
    // The window's first frame is out (or it was shown and went unpainted): work that the first
    // frame does not need can start.
    void firstFrameShown();

protected:
    bool event(QEvent* event) override;

private:
    void startBoot();
    QCoro::Task<void> boot();
    void retry();
    void redraw();

    ApiClient m_api;
    BackendLauncher m_launcher;
    std::unique_ptr<WindowControl> m_window;
    HomeShellOptions m_shellOptions;
    std::function<std::unique_ptr<TrayIcon>()> m_trayIcon;
    bool m_ready = false;
    bool m_bootStarted = false;
    bool m_booting = false;
    bool m_closing = false;
    QString m_statusText = QStringLiteral("Starting backend");

    QStackedLayout* m_stack = nullptr;
    QPointer<BootScreen> m_bootScreen;
    QPointer<HomeShell> m_shell;
    QPointer<TrayController> m_tray;
};
