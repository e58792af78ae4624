#include "desktop/DesktopNotifier.h"

#include "api/Failure.h"
#include "desktop/WindowsCommandLine.h"

#include <QProcess>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <exception>

QString fitNotificationText(const QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return text;
    }
    // Room for the ellipsis, cut where one character as the reader sees it ends.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(limit - 1);
    qsizetype end = graphemes.isAtBoundary() ? graphemes.position() : graphemes.toPreviousBoundary();
    end = std::max<qsizetype>(end, 0);
    while (end > 0 && text[end - 1].isSpace()) {
        --end;
    }
    return text.left(end) + QChar(0x2026);
}

QString notificationScript(const QString& title, const QString& body) {
    return QStringLiteral("Add-Type -AssemblyName System.Windows.Forms; "
                          "Add-Type -AssemblyName System.Drawing; "
                          "$notify = New-Object System.Windows.Forms.NotifyIcon; "
                          "$notify.Icon = [System.Drawing.SystemIcons]::Information; "
                          "$notify.Visible = $true; "
                          "$notify.BalloonTipTitle = %1; "
                          "$notify.BalloonTipText = %2; "
                          "$notify.ShowBalloonTip(6000); "
                          "Start-Sleep -Seconds 7; "
                          "$notify.Dispose()")
        .arg(powerShellLiteral(title), powerShellLiteral(body));
}

QStringList notificationArguments(const QString& title, const QString& body) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
            notificationScript(title, body)};
}

QString notificationCommandLine(const QString& title, const QString& body) {
    // The balloon refuses an empty text and shows nothing at all: a space stands in.
    const QString text = body.isEmpty() ? QStringLiteral(" ") : fitNotificationText(body, kNotificationBodyLimit);
    return windowsCommandLine(notificationArguments(fitNotificationText(title, kNotificationTitleLimit), text));
}

QStringList notifySendArguments(const QString& title, const QString& body) {
    const QString fitted = fitNotificationText(body, kNotificationBodyLimit);
    QString escaped;
    escaped.reserve(fitted.size());
    for (const QChar c : fitted) {
        if (c == QLatin1Char('&')) {
            escaped += QLatin1String("&amp;");
        } else if (c == QLatin1Char('<')) {
            escaped += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            escaped += QLatin1String("&gt;");
        } else {
            escaped += c;
        }
    }
    // No shell: the texts are arguments, never parsed; "--" keeps a title starting with "-" a title.
    return {QStringLiteral("--app-name=Tarvik Client"), QStringLiteral("--"),
            fitNotificationText(title, kNotificationTitleLimit), escaped};
}

QCoro::Task<void> showWindowsNotification(QString title, QString body) {
    QProcess process;
#ifdef Q_OS_WIN
    process.setProgram(QStringLiteral("powershell"));
    // Our own quoting: the command line must give back each argument exactly.
    process.setNativeArguments(notificationCommandLine(title, body));
#else
    process.setProgram(QStringLiteral("notify-send"));
    process.setArguments(notifySendArguments(title, body));
#endif
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        throw SystemFailure::process(process.errorString(), process.program());
    }
    co_return;
}

QCoro::Task<void> DesktopNotifier::show(QString title, QString body) {
    std::exception_ptr failure;
    try {
        co_await showWindowsNotification(title, body);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
#ifndef Q_OS_WIN
    // A desktop without notify-send may still have a notification area that shows messages.
    if (m_fallback && m_fallback(fitNotificationText(title, kNotificationTitleLimit),
                                 fitNotificationText(body, kNotificationBodyLimit))) {
        co_return;
    }
#endif
    std::rethrow_exception(failure);
}
