#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// One desktop notification: on Windows a balloon from the notification area, shown by a
// PowerShell process; elsewhere a freedesktop notification through notify-send. Completes as
// soon as that process has started; fails with the process starter's failure when it cannot.
QCoro::Task<void> showWindowsNotification(QString title, QString body);

// The one-line PowerShell script that shows the balloon, the texts as single-quoted literals.
QString notificationScript(const QString& title, const QString& body);
// The arguments given to powershell: -NoProfile, -NonInteractive, -Command and the script.
QStringList notificationArguments(const QString& title, const QString& body);

// What pages call to show a notification; tests give them one that records instead.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual QCoro::Task<void> show(QString title, QString body) {
        return showWindowsNotification(std::move(title), std::move(body));
    }
};
