#pragma once

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QObject>

#include <memory>

class ApiClient;
class DesktopNotifier;
class HomeShell;
class TrayIcon;
class WindowControl;

// The client in the notification area: a click brings the window forward; the menu offers the
// window, a quick switch between the assigned accounts (fetched as the menu opens, while logged
// in and not locked) and Quit. A switch from here sends what the Accounts page sends and says on
// the desktop how it went. Where the system's notifications cannot be started (no notify-send),
// the icon shows them as its messages.
class TrayController : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxAccounts = 20;

    TrayController(ApiClient& api, HomeShell& shell, WindowControl& window,
                   std::shared_ptr<DesktopNotifier> notifier, std::unique_ptr<TrayIcon> icon,
                   QObject* parent = nullptr);
    ~TrayController() override;

    QMenu* menu() { return &m_menu; }

signals:
    // The accounts are in the menu (or the reason they are not).
    void accountsShown();
    // A switch chosen in the menu ended, and its notification was launched.
    void switchFinished();

private:
    void rebuild();
    QCoro::Task<void> fillAccounts(quint64 generation);
    QCoro::Task<void> switchTo(QString name);
    void showWindow();

    ApiClient& m_api;
    HomeShell& m_shell;
    WindowControl& m_window;
    std::shared_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<TrayIcon> m_icon;
    QMenu m_menu;
    // Where the accounts go, between the window's entry and Quit.
    QAction* m_accountsAnchor = nullptr;
    // Counts menu openings, so that a late reply for an earlier opening is dropped.
    quint64 m_generation = 0;
};
