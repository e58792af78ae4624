#include "desktop/DesktopNotifier.h"

#include "api/Failure.h"
#include "desktop/WindowsCommandLine.h"

#include <QCoro/QCoroSignal>
#include <QTextBoundaryFinder>

#ifdef Q_OS_WIN
#include "desktop/DetachedProcess.h"

#include <QDir>
#include <QStandardPaths>
#include <QWinEventNotifier>

#include <windows.h>

#include <memory>
#else
#include <QCoro/QCoroProcess>
#include <QProcess>
#endif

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

#ifdef Q_OS_WIN

QCoro::Task<void> showWindowsNotification(QString title, QString body, std::chrono::milliseconds wait) {
    // Found on the PATH only, never in the working folder.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("powershell"));
    if (program.isEmpty()) {
        throw SystemFailure::process(QStringLiteral("Process failed to start"), QStringLiteral("powershell"),
                                     QStringLiteral("The system cannot find the file specified."), 2);
    }
    // Our own quoting: the command line must give back each argument exactly. The balloon shows
    // for seconds while PowerShell sleeps; an exit within the wait is a PowerShell that could not
    // show it (a blocked Add-Type, a policy), unless it ended well.
    const DetachedProcess::Watched started =
        DetachedProcess::startWatched(QDir::toNativeSeparators(program), notificationCommandLine(title, body));
    auto handle = std::shared_ptr<void>(reinterpret_cast<HANDLE>(started.handle), CloseHandle);
    QWinEventNotifier ended(handle.get());
    if (!co_await qCoro(&ended, &QWinEventNotifier::activated, wait)) {
        co_return;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(handle.get(), &code) && code != 0) {
        throw SystemFailure::process(QStringLiteral("The notification was not shown: PowerShell exited with %1")
                                         .arg(code),
                                     program);
    }
}

#else

QCoro::Task<void> showWindowsNotification(QString title, QString body, std::chrono::milliseconds wait) {
    const QString program = QStringLiteral("notify-send");
    QProcess process;
    process.setProgram(program);
    process.setArguments(notifySendArguments(title, body));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // notify-send hands the notification to the desktop and exits: only its exit says whether
    // the desktop took it (without a notification daemon it exits 1).
    process.start();
    if (!co_await qCoro(process).waitForStarted(wait)) {
        throw SystemFailure::process(process.errorString(), program);
    }
    if (!co_await qCoro(process).waitForFinished(wait)) {
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(1000));
        throw SystemFailure::process(
            QStringLiteral("The notification was not shown: %1 did not end within %2 ms").arg(program).arg(wait.count()),
            program);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw SystemFailure::process(
            QStringLiteral("The notification was not shown: %1 exited with %2").arg(program).arg(process.exitCode()),
            program);
    }
}

#endif

QCoro::Task<void> DesktopNotifier::show(QString title, QString body) {
    std::exception_ptr failure;
    try {
        co_await showWindowsNotification(title, body, m_wait);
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
