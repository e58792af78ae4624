/*
 * Shows the accounts the server lists for the current client and keeps that list, the client's
 * status and its notifications fresh. The first setShellInputs starts boot, which loads the list
 * once and then starts the poll timer. Loads, row taps and switches change the accounts, the
 * selection and the busy flag, and redraw carries that state to the buttons and the table. The
 * requests run in detached coroutines that can outlive the page, so these hold a QPointer to it
 * and test that after a co_await before they use a member again.
 */
#include "screens/accounts/ClientHomePage.h"

#include "api/ApiClient.h"
#include "api/Detached.h"
#include "api/Failure.h"
#include "api/FriendlyError.h"
#include "desktop/DesktopNotifier.h"
#include "ui/controls/ActionPanel.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/table/PremiumTable.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Matched case-sensitively as a substring of a load's failure text; a hit in loadAccounts turns
// the failure into a logout.
const QString kNotActive = QStringLiteral("client is not active");
// Long enough to read a notification the desktop could not show.
constexpr std::chrono::milliseconds kNoticeDuration{8000};

} // namespace

ClientHomePage::ClientHomePage(ApiClient& api, std::shared_ptr<DesktopNotifier> notifier,
                               std::chrono::milliseconds pollInterval, QWidget* parent)
    : WorkSurface(parent)
    , m_api(api)
    , m_notifier(std::move(notifier))
    , m_poll(pollInterval, kPollTimeout) {
    setObjectName(QStringLiteral("accountsPage"));
    setTitle(QStringLiteral("Accounts"));
    setSubtitle(QStringLiteral("Switch only between accounts assigned by the admin."));

    m_table = new PremiumTable(m_palette);
    m_table->setObjectName(QStringLiteral("accountsTable"));
    m_table->view()->setAccessibleName(QStringLiteral("Accounts"));
    m_table->setColumns({QStringLiteral("Account"), QStringLiteral("Email"), QStringLiteral("Plan"),
                         QStringLiteral("Remaining")});

    // The switch button gets no handler here: redraw gives it one while an account is selected and
    // takes it away otherwise.
    m_switchButton = new PremiumButton;
    m_switchButton->setObjectName(QStringLiteral("switchButton"));
    m_switchButton->setIcon(QStringLiteral("swap_horiz"));
    m_switchButton->setLabel(QStringLiteral("Switch Account"));
    m_refreshButton = new PremiumButton;
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setIcon(QStringLiteral("refresh"));
    m_refreshButton->setLabel(QStringLiteral("Refresh"));
    m_refreshButton->setOnPressed([this] { startRefresh(); });
    m_actions = new ActionPanel(m_palette);
    m_actions->setObjectName(QStringLiteral("actionPanel"));
    m_actions->setActions({m_switchButton, m_refreshButton});

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kActionGap);
    // The table takes the width that the fixed action column leaves over; the stretch in that
    // column keeps the panel at the top.
    row->addWidget(m_table, 1);
    auto* column = new QWidget;
    column->setFixedWidth(kActionColumnWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(m_actions);
    columnLayout->addStretch(1);
    row->addWidget(column);
    setContent(content);

    // Wired here, but no tick comes before boot starts the timer. The patience is handed in anew
    // for each round.
    m_poll.setRound([this](std::chrono::milliseconds patience) { return poll(patience); });
    connect(&m_poll, &PollTimer::roundFinished, this, &ClientHomePage::pollFinished);

    redraw();
}

ClientHomePage::~ClientHomePage() = default;

void ClientHomePage::setShellInputs(const ShellInputs& inputs) {
    m_palette = inputs.palette;
    m_profile = inputs.profile;
    m_accountsPageSelected = inputs.accountsPageSelected;
    redraw();
    // The first inputs carry the identity the requests need.
    if (!m_started) {
        // Set before boot is called, because the coroutine runs at once up to its first
        // suspension.
        m_started = true;
        startDetached(boot());
    }
}

// Read afresh for each load, so a profile handed in later counts from the next request on. Without
// a profile the id is 0.
qint64 ClientHomePage::personId() const {
    return m_profile ? m_profile->id : 0;
}

// Without a handler this ends at once, so callers can await it unconditionally.
QCoro::Task<void> ClientHomePage::logout() {
    // A copy: the page is usually gone by the time the logout ends.
    const auto onLogout = m_onLogout;
    if (onLogout) {
        co_await onLogout();
    }
}

QCoro::Task<void> ClientHomePage::boot() {
    const QPointer self(this);
    try {
        // A failed request does not keep the timer from starting: loadAccounts deals with it and
        // returns normally. The first tick comes one interval after this load has ended, so the
        // two do not overlap.
        co_await loadAccounts(m_poll.patience());
    } catch (...) {
        co_return; // only a failed logout gets here
    }
    if (!self) {
        co_return; // left before the first load ended: no timer
    }
    m_poll.start();
    redraw();
}

QCoro::Task<void> ClientHomePage::loadAccounts(std::chrono::milliseconds patience) {
    const QPointer self(this);
    // The catch block only records the failure, because C++ allows no co_await inside a handler
    // and the logout below needs one. This text is the one searched for kNotActive; shown is the
    // wording for the user.
    std::optional<QString> failure;
    QString shown;
    try {
        const QList<AccountInfo> accounts = co_await m_api.clientAccounts(personId(), patience);
        if (!self) {
            co_return;
        }
        setAccounts(accounts);
    } catch (const std::exception& error) {
        failure = failureText(error);
        shown = friendlyError(error);
    }
    if (!self) {
        co_return;
    }
    // An inactive client is logged out instead of being shown an error; this path returns before
    // accountsLoaded.
    if (failure && failure->contains(kNotActive)) {
        co_await logout();
        co_return;
    }
    // After a failed request setAccounts was not reached, so the previous list and selection stay
    // as they were.
    if (failure) {
        showError(this, shown);
    }
    emit accountsLoaded();
}

// Takes over a new list and settles the selection. Say A, B and C are listed, B is active and the
// user tapped C: C stays selected. If the next list holds just A and B, the choice is dropped and
// B is selected, and C does not regain the selection when it returns. An empty list leaves nothing
// selected.
void ClientHomePage::setAccounts(const QList<AccountInfo>& accounts) {
    m_accounts = accounts;
    const auto named = [&](const QString& name) -> std::optional<AccountInfo> {
        for (const AccountInfo& account : accounts) {
            if (account.name == name) {
                return account;
            }
        }
        return std::nullopt;
    };
    // The user's choice stands while its account is listed; otherwise the first active one,
    // else the first one.
    if (m_chosenName) {
        // Taken from the new list rather than kept, so that the selection carries the account's
        // current data.
        m_selected = named(*m_chosenName);
        if (m_selected) {
            redraw();
            return;
        }
        m_chosenName.reset();
    }
    m_selected.reset();
    for (const AccountInfo& account : accounts) {
        if (account.active) {
            m_selected = account;
            break;
        }
    }
    if (!m_selected && !accounts.isEmpty()) {
        m_selected = accounts.first();
    }
    redraw();
}

void ClientHomePage::tapRow(int index) {
    if (index < 0 || index >= m_accounts.size()) {
        return;
    }
    m_selected = m_accounts[index];
    // Remembered apart from the selection, so that setAccounts can tell a user's choice from a
    // default one.
    m_chosenName = m_selected->name;
    redraw();
}

// One round in a fixed order: status, notifications, list. An inactive client or a failed status
// check ends the round before the other two.
QCoro::Task<void> ClientHomePage::poll(std::chrono::milliseconds patience) {
    const QPointer self(this);
    const qint64 person = personId();
    try {
        const ClientStatus status = co_await m_api.clientStatus(person, patience);
        if (!self) {
            co_return;
        }
        if (!status.active) {
            co_await logout();
            co_return;
        }
    } catch (...) {
        co_return; // silent: the next tick tries again
    }
    // The list is reloaded whatever becomes of the notifications.
    co_await deliverNotifications(patience);
    if (!self) {
        co_return;
    }
    try {
        co_await loadAccounts(patience);
    } catch (...) {
    }
}

// Fetches, shows, marks read and then reports, in that order. Marking read comes after the
// attempts to show, so a page destroyed midway leaves the notifications unread.
QCoro::Task<void> ClientHomePage::deliverNotifications(std::chrono::milliseconds patience) {
    const QPointer self(this);
    // An own reference: the page and its m_notifier can be destroyed while a show is awaited, and
    // the notifier has to outlive that call.
    const std::shared_ptr<DesktopNotifier> notifier = m_notifier;
    // One id for the fetch and the mark-read, even if the shell hands in another profile between
    // them.
    const qint64 person = personId();
    QList<ClientNotification> unshown;
    int skipped = 0;
    try {
        const QList<ClientNotification> notifications = co_await m_api.notifications(person, patience);
        if (!self || notifications.isEmpty()) {
            co_return;
        }
        QList<ClientNotification> toShow;
        for (const ClientNotification& notification : notifications) {
            if (notification.kind == QLatin1String("chat") && m_accountsPageSelected) {
                ++skipped;
            } else {
                toShow.append(notification);
            }
        }
        // A burst starts no burst of processes: a few are shown, then one that says how many more
        // there are, and those go to the window.
        const qsizetype oneByOne =
            toShow.size() > kNotificationsAtOnce ? kNotificationsAtOnce - 1 : toShow.size();
        // The last place is kept for the summary. With a limit of 3, three notifications are shown
        // one by one; five give two and then "3 more notifications".
        for (qsizetype i = 0; i < oneByOne; ++i) {
            // One that cannot be shown holds up neither the others nor the list.
            try {
                co_await notifier->show(toShow[i].title, toShow[i].body);
            } catch (...) {
                unshown.append(toShow[i]);
            }
            if (!self) {
                co_return;
            }
        }
        if (const qsizetype more = toShow.size() - oneByOne; more > 0) {
            try {
                co_await notifier->show(QStringLiteral("Tarvik Client"),
                                        QStringLiteral("%1 more notifications").arg(more));
            } catch (...) {
            }
            if (!self) {
                co_return;
            }
            // Added whether or not the summary was shown, since it names a count and none of the
            // contents.
            unshown.append(toShow.mid(oneByOne));
        }
        co_await m_api.markNotificationsRead(person, patience);
        if (!self) {
            co_return;
        }
    } catch (...) {
        co_return; // a failed fetch or mark-read: the server offers them again at the next tick
    }
    // Counted once read: a failed mark-read brings them back at the next tick.
    if (skipped > 0 && m_onChatSkipped) {
        m_onChatSkipped(skipped);
    }
    showInWindow(unshown);
}

void ClientHomePage::showInWindow(const QList<ClientNotification>& notifications) {
    // Read on the server now, and the desktop could not show them: the window does, rather than
    // showing them again at every tick or losing them.
    if (notifications.isEmpty()) {
        return;
    }
    QStringList lines;
    for (const ClientNotification& notification : notifications) {
        const QString title = fitNotificationText(notification.title, kNotificationTitleLimit);
        const QString body = fitNotificationText(notification.body, kNotificationBodyLimit);
        // Title "Build" and body "done" give "Build: done"; if either is empty, the other stands
        // without the colon.
        lines.append(title.isEmpty() || body.isEmpty() ? title + body : title + QStringLiteral(": ") + body);
    }
    MessageBar* bar =
        MessageBar::show(this, lines.join(QLatin1Char('\n')), qColor(m_palette.accent), kNoticeDuration);
    bar->setObjectName(QStringLiteral("notificationMessageBar"));
}

QCoro::Task<void> ClientHomePage::switchAccount() {
    const QPointer self(this);
    // m_busy stays set from here until the reload has ended, so a second switch in that time
    // returns at once.
    if (!m_selected || m_busy) {
        co_return;
    }
    // Copied because a row tap or a poll's reload can change m_selected while the request waits.
    const QString name = m_selected->name;
    m_busy = true;
    redraw();
    // Failures are dropped: the spinners stop and that is all.
    try {
        co_await m_api.clientSwitch(personId(), name);
        if (self) {
            co_await loadAccounts();
        }
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    // Reached after success and failure alike; otherwise the page would refuse further switches.
    m_busy = false;
    redraw();
}

void ClientHomePage::startSwitch() {
    startDetached(switchAccount());
}

// Unlike a switch, a refresh leaves m_busy alone, so neither button turns busy for it.
void ClientHomePage::startRefresh() {
    startDetached(loadAccounts());
}

// With no selection or during a switch, Enter is not consumed here but goes on to the base class.
void ClientHomePage::keyPressEvent(QKeyEvent* event) {
    // Enter reaches here from the table, which passes it on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && m_selected && !m_busy) {
        startSwitch();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        startRefresh();
        event->accept();
        return;
    }
    WorkSurface::keyPressEvent(event);
}

// Brings the child widgets in line with the page's state. The buttons are updated at every call,
// the table only when the accounts, the selected name or the palette differ from what it shows.
void ClientHomePage::redraw() {
    setPremiumPalette(m_palette);
    m_actions->setPremiumPalette(m_palette);

    m_switchButton->setBusy(m_busy);
    m_switchButton->setOnPressed(m_selected ? std::function<void()>([this] { startSwitch(); })
                                            : std::function<void()>());
    m_refreshButton->setBusy(m_busy);

    const std::optional<QString> selection =
        m_selected ? std::optional<QString>(m_selected->name) : std::nullopt;
    if (m_accounts == m_shownAccounts && selection == m_shownSelection && m_palette == m_shownPalette) {
        return; // an unchanged poll leaves the table alone
    }
    m_shownAccounts = m_accounts;
    m_shownSelection = selection;
    m_shownPalette = m_palette;
    m_table->setPremiumPalette(m_palette);
    QList<PremiumRow> rows;
    rows.reserve(m_accounts.size());
    const QColor plan = qColor(m_palette.accentAlt);
    for (int i = 0; i < m_accounts.size(); ++i) {
        const AccountInfo& account = m_accounts[i];
        PremiumRow row;
        row.cells = {TableCell::accountName(account), TableCell::text(account.email),
                     TableCell::pill(account.plan, plan), TableCell::limit(account)};
        // Names serve as the key: if two accounts shared one, both rows would be marked, while
        // setAccounts takes the first.
        row.isSelected = selection && account.name == *selection;
        // The index stays valid because a changed m_accounts is followed by a redraw, which builds
        // new rows with new indexes.
        row.onTap = [this, i] { tapRow(i); };
        rows.append(std::move(row));
    }
    m_table->setRows(std::move(rows));
}
