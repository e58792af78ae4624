#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// What a notification can show. Windows' balloon holds a 63-character title and a 255-character
// text (NOTIFYICONDATA's szInfoTitle and szInfo, each with its terminating null); notification
// daemons on Linux show a few lines of body, about as much. So both platforms get the same cut, and
// the PowerShell command line stays near a thousand characters, far below Windows' 32,767.
inline constexpr qsizetype kNotificationTitleLimit = 63;
inline constexpr qsizetype kNotificationBodyLimit = 255;
// Notifications shown at once from one poll, the last of them saying how many more there are.
inline constexpr qsizetype kNotificationsAtOnce = 4;

// text, or its beginning with an ellipsis when it is longer than limit (counted in UTF-16 units,
// as Windows counts); never cut inside a character as the reader sees it.
QString fitNotificationText(const QString& text, qsizetype limit);

// How long a notification's process is watched: notify-send must end within it, and PowerShell,
// which shows the balloon for seconds, must not end within it with an error.
#ifdef Q_OS_WIN
inline constexpr std::chrono::milliseconds kNotificationWait{1500};
#else
inline constexpr std::chrono::milliseconds kNotificationWait{5000};
#endif

// One desktop notification: on Windows a balloon from the notification area, shown by a
// PowerShell process without a console window; elsewhere a freedesktop notification through
// notify-send, the texts cut to the limits above. Completes once the notification was handed
// over: notify-send ended well, or PowerShell is still running after the wait (or ended well
// within it). Fails when the process cannot start, notify-send fails or hangs, or PowerShell
// ends with an error within the wait.
QCoro::Task<void> showWindowsNotification(QString title, QString body,
                                          std::chrono::milliseconds wait = kNotificationWait);

// The one-line PowerShell script that shows the balloon, the texts as single-quoted literals.
QString notificationScript(const QString& title, const QString& body);
// The arguments given to powershell: -NoProfile, -NonInteractive, -Command and the script.
QStringList notificationArguments(const QString& title, const QString& body);
// The command line (without the program) that powershell is started with on Windows: the
// arguments above for the texts cut to fit, and a space for an empty body.
QString notificationCommandLine(const QString& title, const QString& body);
// The arguments given to notify-send, the texts cut to fit. Daemons read simple markup in the
// body, so its "&", "<" and ">" are escaped and it shows as written; the title is plain text to
// them already.
QStringList notifySendArguments(const QString& title, const QString& body);

// What pages call to show a notification; tests give them one that records instead.
class DesktopNotifier {
public:
    // Shows the notification elsewhere (the tray icon's message); false when it cannot.
    using Fallback = std::function<bool(const QString& title, const QString& body)>;

    explicit DesktopNotifier(std::chrono::milliseconds wait = kNotificationWait)
        : m_wait(wait) {}
    virtual ~DesktopNotifier() = default;

    // The system's notification. On Linux, when notify-send cannot be started, the fallback shows
    // it instead; the call fails only when neither can.
    virtual QCoro::Task<void> show(QString title, QString body);

    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }

private:
    std::chrono::milliseconds m_wait;
    Fallback m_fallback;
};
