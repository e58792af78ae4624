/*
 * Forwards the tray interface to a member QSystemTrayIcon and turns its activation signal into the
 * callback held by the base class.
 */
#include "ui/chrome/QtTrayIcon.h"

QtTrayIcon::QtTrayIcon() {
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, &m_icon,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Double clicks, middle clicks and context-menu requests arrive through
                         // the same signal and are dropped here.
                         if (reason == QSystemTrayIcon::Trigger) {
                             activated();
                         }
                     });
}

bool QtTrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayIcon::showMessage(const QString& title, const QString& body) {
    // Needs show() first: while the icon is hidden the message is refused, and false tells the
    // caller so.
    if (!m_icon.isVisible() || !QSystemTrayIcon::supportsMessages()) {
        return false;
    }
    // As long as the balloon of the notification script stays.
    m_icon.showMessage(title, body, QSystemTrayIcon::Information, 6000);
    return true;
}
