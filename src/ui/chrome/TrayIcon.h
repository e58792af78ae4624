#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QMenu;

// The client's icon in the desktop's notification area. The real one is a QSystemTrayIcon;
// tests, and desktops without a tray, use a stand-in.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    // The menu stays the caller's.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    // A message from the icon, as a balloon or the desktop's notification; false where the icon
    // cannot show one.
    virtual bool showMessage(const QString& title, const QString& body) = 0;
    // A plain click on the icon.
    void setOnActivated(std::function<void()> onActivated) { m_onActivated = std::move(onActivated); }

protected:
    void activated() const {
        if (m_onActivated) {
            m_onActivated();
        }
    }

private:
    std::function<void()> m_onActivated;
};
