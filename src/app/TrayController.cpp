/*
 * Builds the tray menu and sends account switches to the API. The menu is rebuilt whenever it is
 * about to show, at first with a disabled placeholder; a detached fetch then puts the accounts in
 * its place. A generation number ties each reply to the menu it was asked for. Choosing an account
 * starts another detached call, whose outcome goes out through the shared notifier.
 */
#include "app/TrayController.h"

#include "api/ApiClient.h"
#include "api/Detached.h"
#include "api/FriendlyError.h"
#include "app/HomeShell.h"
#include "desktop/DesktopNotifier.h"
#include "ui/chrome/TrayIcon.h"
#include "ui/chrome/WindowControl.h"

#include <QApplication>
#include <QPointer>

namespace {

const QString kTitle = QStringLiteral("Tarvik Client");

} // namespace

TrayController::TrayController(ApiClient& api, HomeShell& shell, WindowControl& window,
                               std::shared_ptr<DesktopNotifier> notifier, std::unique_ptr<TrayIcon> icon,
                               QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_shell(shell)
    , m_window(window)
    , m_notifier(std::move(notifier))
    , m_icon(std::move(icon)) {
    m_menu.setObjectName(QStringLiteral("trayMenu"));
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayController::rebuild);
    rebuild();
    m_icon->setIcon(QApplication::windowIcon());
    m_icon->setToolTip(kTitle);
    m_icon->setMenu(&m_menu);
    m_icon->setOnActivated([this] { showWindow(); });
    m_icon->show();
    // Where the system's notifications cannot be started, the icon shows them.
    m_notifier->setFallback([icon = m_icon.get()](const QString& title, const QString& body) {
        return icon->showMessage(title, body);
    });
}

// The notifier is shared and may outlive this object, while its fallback holds a bare pointer to
// the icon. It must be cleared here, before the members are destroyed.
TrayController::~TrayController() {
    m_notifier->setFallback({});
}

void TrayController::showWindow() {
    if (m_window.isMinimized()) {
        m_window.restore();
    }
    m_window.showAndFocus();
}

void TrayController::rebuild() {
    ++m_generation;
    m_menu.clear();
    m_menu.addAction(QStringLiteral("Show Tarvik Client"), this, [this] { showWindow(); });
    // clear() has just deleted the old placeholder with the menu's other actions, so the pointer
    // must not survive it.
    m_accountsAnchor = nullptr;
    if (m_shell.profile() && m_shell.settingsLoaded() && m_shell.unlocked()) {
        m_menu.addSeparator();
        m_accountsAnchor = m_menu.addAction(QStringLiteral("Loading accounts…"));
        m_accountsAnchor->setEnabled(false);
        startDetached(fillAccounts(m_generation));
    }
    m_menu.addSeparator();
    // Closing the window ends the program, as its close button does.
    m_menu.addAction(QStringLiteral("Quit"), this, [this] { m_window.close(); });
}

QCoro::Task<void> TrayController::fillAccounts(quint64 generation) {
    const QPointer self(this);
    QString failure;
    QList<AccountInfo> accounts;
    try {
        accounts = co_await m_api.clientAccounts(m_shell.profile() ? m_shell.profile()->id : 0);
    } catch (const std::exception& error) {
        failure = friendlyError(error);
    }
    // self comes first: the other two tests read members, which are gone if the controller died
    // during the wait.
    if (!self || generation != m_generation || !m_accountsAnchor) {
        co_return; // the menu was opened again, or has changed meanwhile
    }
    QAction* before = m_accountsAnchor;
    if (!failure.isEmpty()) {
        before->setText(failure);
        emit accountsShown();
        co_return;
    }
    // Inserting each entry before the placeholder keeps the reply's order. With 23 accounts, 20
    // are listed and "More…" follows; with exactly 20 there is no "More…".
    for (qsizetype i = 0; i < accounts.size() && i < kMaxAccounts; ++i) {
        const QString name = accounts[i].name;
        auto* action = new QAction(name, &m_menu);
        action->setCheckable(true);
        action->setChecked(accounts[i].active);
        connect(action, &QAction::triggered, this, [this, name] { startDetached(switchTo(name)); });
        m_menu.insertAction(before, action);
    }
    if (accounts.size() > kMaxAccounts) {
        auto* more = new QAction(QStringLiteral("More…"), &m_menu);
        connect(more, &QAction::triggered, this, [this] {
            showWindow();
            m_shell.onSelect(1);
        });
        m_menu.insertAction(before, more);
    }
    if (accounts.isEmpty()) {
        before->setText(QStringLiteral("No accounts"));
    } else {
        m_menu.removeAction(before);
        // removeAction only detaches the action; it still belongs to the menu and has to be
        // deleted separately.
        before->deleteLater();
        m_accountsAnchor = nullptr;
    }
    emit accountsShown();
}

QCoro::Task<void> TrayController::switchTo(QString name) {
    const QPointer self(this);
    // A local share keeps the notifier alive through both waits, so the outcome is still announced
    // if the controller goes first.
    const std::shared_ptr<DesktopNotifier> notifier = m_notifier;
    QString message;
    try {
        co_await m_api.clientSwitch(m_shell.profile() ? m_shell.profile()->id : 0, name);
        message = QStringLiteral("Switched to %1").arg(name);
    } catch (const std::exception& error) {
        message = friendlyError(error);
    }
    // The message is sent outside the handler above because co_await is not allowed inside a catch
    // block.
    try {
        co_await notifier->show(kTitle, message);
    } catch (...) {
        // Nowhere else to say it.
    }
    if (self) {
        emit switchFinished();
    }
}
