#pragma once

#include "ui/chrome/TrayIcon.h"

#include <QSystemTrayIcon>

// The tray icon of the desktop, through Qt.
class QtTrayIcon : public TrayIcon {
public:
    QtTrayIcon();

    // Whether the desktop shows a notification area at all.
    static bool available();

    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString& toolTip) override { m_icon.setToolTip(toolTip); }
    void setMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void show() override { m_icon.show(); }
    bool showMessage(const QString& title, const QString& body) override;

private:
    QSystemTrayIcon m_icon;
};
