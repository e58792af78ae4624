#pragma once

#include "api/AccountInfo.h"
#include "api/ClientNotification.h"
#include "screens/PollTimer.h"
#include "screens/ShellPage.h"
#include "ui/controls/WorkSurface.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ActionPanel;
class ApiClient;
class DesktopNotifier;
class PremiumButton;
class PremiumTable;

// The accounts assigned to this client: select one and have the server switch to it. While
// shown, it polls: the client's status (logging out an inactive client), pending notifications
// (as desktop notifications) and the list again. It starts with its first inputs. A tick that
// comes while the last poll still runs is skipped, and a poll's calls give up on a server that
// stays silent for the poll's time-out, so a hanging server holds one call at most.
class ClientHomePage : public WorkSurface, public ShellPage {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollInterval{8000};
    // Shorter than the interval: a poll given up on is over before the next tick.
    static constexpr std::chrono::milliseconds kPollTimeout{6000};
    static constexpr int kActionColumnWidth = 310;
    static constexpr int kActionGap = 18;

    ClientHomePage(ApiClient& api, std::shared_ptr<DesktopNotifier> notifier,
                   std::chrono::milliseconds pollInterval = kPollInterval, QWidget* parent = nullptr);
    ~ClientHomePage() override;

    void setShellInputs(const ShellInputs& inputs) override;
    // The shell's logout; it never fails.
    void setOnLogout(std::function<QCoro::Task<void>()> onLogout) { m_onLogout = std::move(onLogout); }
    // Chat notifications this page marked read without showing, so that the shell can badge Chat.
    void setOnChatSkipped(std::function<void(int)> onChatSkipped) {
        m_onChatSkipped = std::move(onChatSkipped);
    }
    // How long the first load and each poll's calls wait on a silent server; before the start.
    void setPollTimeout(std::chrono::milliseconds timeout) { m_poll.setPatience(timeout); }

    const QList<AccountInfo>& accounts() const { return m_accounts; }
    const std::optional<AccountInfo>& selected() const { return m_selected; }
    bool busy() const { return m_busy; }
    bool polling() const { return m_poll.isActive(); }
    bool pollRunning() const { return m_poll.roundRunning(); }

signals:
    // After every account load, whatever its outcome; tests wait on it.
    void accountsLoaded();
    // After every poll, whatever its outcome.
    void pollFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> boot();
    QCoro::Task<void> loadAccounts(std::chrono::milliseconds patience = {});
    QCoro::Task<void> poll(std::chrono::milliseconds patience);
    QCoro::Task<void> deliverNotifications(std::chrono::milliseconds patience);
    void showInWindow(const QList<ClientNotification>& notifications);
    QCoro::Task<void> switchAccount();
    QCoro::Task<void> logout();
    void setAccounts(const QList<AccountInfo>& accounts);
    void tapRow(int index);
    void startSwitch();
    void startRefresh();
    void redraw();
    qint64 personId() const;

    ApiClient& m_api;
    std::shared_ptr<DesktopNotifier> m_notifier;
    std::function<QCoro::Task<void>()> m_onLogout;
    std::function<void(int)> m_onChatSkipped;

    PremiumPalette m_palette = PremiumPalette::dark();
    std::optional<ClientProfile> m_profile;
    bool m_accountsPageSelected = true;

    QList<AccountInfo> m_accounts;
    std::optional<AccountInfo> m_selected;
    // The name of the account the user chose; loads keep it selected while the list holds it.
    std::optional<QString> m_chosenName;
    bool m_busy = false;
    bool m_started = false;
    PollTimer m_poll;

    PremiumTable* m_table;
    ActionPanel* m_actions;
    PremiumButton* m_switchButton;
    PremiumButton* m_refreshButton;
    // What the table shows, so that an unchanged poll does not rebuild it.
    QList<AccountInfo> m_shownAccounts;
    std::optional<QString> m_shownSelection;
    PremiumPalette m_shownPalette;
};
