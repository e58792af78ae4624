#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>

class NavItem;
class QVBoxLayout;

// The navigation sidebar: the page entries, and "Logout" at the bottom while logged in.
class NavigationRailPremium : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 274;
    static constexpr double kTranslucentAlpha = 0.78;

    explicit NavigationRailPremium(QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setSelectedIndex(int index);
    void setOnSelect(std::function<void(int)> onSelect) { m_onSelect = std::move(onSelect); }
    void setLoggedIn(bool loggedIn);
    void setOnLogout(std::function<void()> onLogout) { m_onLogout = std::move(onLogout); }
    void setTranslucent(bool translucent);
    // A count on the entry at index (unread chat notifications on "Chat"); 0 clears it.
    void setBadgeCount(int index, int count);

    QList<NavItem*> entries() const { return m_entries; }
    NavItem* logoutEntry() const { return m_logout; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    PremiumPalette m_palette = PremiumPalette::dark();
    int m_selectedIndex = 0;
    bool m_loggedIn = false;
    bool m_translucent = true;
    bool m_built = false;
    std::function<void(int)> m_onSelect;
    std::function<void()> m_onLogout;
    QVBoxLayout* m_layout;
    QList<NavItem*> m_entries;
    NavItem* m_logout = nullptr;
    QMap<int, int> m_badges;
};
