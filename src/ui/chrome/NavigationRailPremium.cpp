/*
 * Keeps a column of NavItem entries and replaces the whole column when the login state changes.
 * The selected index, palette and badge counts are stored in the rail as well, so rebuild() can
 * apply them to the new entries. A tap only reports the entry's position through m_onSelect; the
 * highlight moves when setSelectedIndex() is called. The logout entry has its own callback and is
 * kept out of m_entries.
 */
#include "ui/chrome/NavigationRailPremium.h"

#include "ui/chrome/NavItem.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <span>

namespace {

struct Entry {
    const char* glyph;
    const char* label;
    const char* objectName;
};

// The position in this table is the index used by m_onSelect, setSelectedIndex() and
// setBadgeCount(), so reordering the rows changes what callers address. Index 2 is "Chat" here,
// while the logged-out table has only index 0.
constexpr Entry kLoggedIn[] = {
    {"verified_user", "Security", "navSecurityItem"},
    {"switch_account", "Accounts", "navAccountsItem"},
    {"chat", "Chat", "navChatItem"},
    {"settings", "Settings", "navSettingsItem"},
};
constexpr Entry kLoggedOut[] = {{"login", "Login", "navLoginItem"}};
constexpr int kEntryGap = 6;

} // namespace

NavigationRailPremium::NavigationRailPremium(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("navigationRail"));
    setFixedWidth(kWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(18, 34, 18, 22);
    m_layout->setSpacing(0);
    rebuild();
}

void NavigationRailPremium::setPremiumPalette(const PremiumPalette& palette) {
    m_palette = palette;
    for (NavItem* entry : m_entries) {
        entry->setPremiumPalette(palette);
    }
    if (m_logout) {
        m_logout->setPremiumPalette(palette);
    }
    update();
}

void NavigationRailPremium::setSelectedIndex(int index) {
    m_selectedIndex = index;
    for (int i = 0; i < m_entries.size(); ++i) {
        // An index outside the list leaves no entry selected.
        m_entries[i]->setSelected(i == index);
    }
}

void NavigationRailPremium::setLoggedIn(bool loggedIn) {
    if (loggedIn != m_loggedIn || !m_built) {
        m_loggedIn = loggedIn;
        rebuild();
    }
}

void NavigationRailPremium::setTranslucent(bool translucent) {
    m_translucent = translucent;
    update();
}

void NavigationRailPremium::setBadgeCount(int index, int count) {
    // Stored even when no such entry exists now: a count for index 2 set while logged out appears
    // once login rebuilds the column.
    m_badges[index] = count;
    if (index >= 0 && index < m_entries.size()) {
        m_entries[index]->setBadgeCount(count);
    }
}

QColor NavigationRailPremium::fillColor() const {
    return qColor(m_translucent ? PremiumPalette::withAlpha(m_palette.background, kTranslucentAlpha)
                                : m_palette.background);
}

void NavigationRailPremium::rebuild() {
    m_built = true;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // An entry may be the one whose tap led here.
        if (QWidget* widget = item->widget()) {
            // Deferred deletion leaves the widget alive until the event loop runs, so it is hidden
            // now to keep it from showing among the new entries.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller; deleting the item does not
        // delete its widget.
        delete item;
    }
    m_entries.clear();
    m_logout = nullptr;

    const auto addEntry = [this](const Entry& entry) {
        auto* item = new NavItem(QString::fromLatin1(entry.glyph), QString::fromLatin1(entry.label), this);
        item->setObjectName(QString::fromLatin1(entry.objectName));
        item->setPremiumPalette(m_palette);
        m_layout->addWidget(item);
        // Each entry takes 46 + 6 = 52 pixels, so the second one starts at 34 + 52 = 86.
        m_layout->addSpacing(kEntryGap);
        // A child added to a parent already on screen starts hidden, so it is shown explicitly.
        item->setVisible(true);
        return item;
    };
    int index = 0;
    for (const Entry& entry :
         m_loggedIn ? std::span<const Entry>(kLoggedIn) : std::span<const Entry>(kLoggedOut)) {
        NavItem* item = addEntry(entry);
        // index is captured by value, so each entry keeps its own position while the loop counts
        // on.
        item->setOnTap([this, index] {
            if (m_onSelect) {
                m_onSelect(index);
            }
        });
        item->setSelected(index == m_selectedIndex);
        // value() yields 0 for an index without a stored count, which shows no badge.
        item->setBadgeCount(m_badges.value(index));
        m_entries.append(item);
        ++index;
    }
    // The stretch takes up the free height and pushes the logout entry to the bottom.
    m_layout->addStretch(1);
    if (m_loggedIn) {
        m_logout = addEntry({"logout", "Logout", "navLogoutItem"});
        m_logout->setOnTap([this] {
            if (m_onLogout) {
                m_onLogout();
            }
        });
    }
}

void NavigationRailPremium::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fillColor());
}
