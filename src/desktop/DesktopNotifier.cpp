#include "desktop/DesktopNotifier.h"

#include "api/Failure.h"
#include "desktop/WindowsCommandLine.h"

#include <QProcess>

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

QCoro::Task<void> showWindowsNotification(QString title, QString body) {
    QProcess process;
#ifdef Q_OS_WIN
    process.setProgram(QStringLiteral("powershell"));
    // Our own quoting: the command line must give back each argument exactly.
    process.setNativeArguments(windowsCommandLine(notificationArguments(title, body)));
#else
    // No shell: the texts are arguments, never parsed; "--" keeps a title starting with "-" a title.
    process.setProgram(QStringLiteral("notify-send"));
    process.setArguments({QStringLiteral("--app-name=Tarvik Client"), QStringLiteral("--"), title, body});
#endif
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        throw SystemFailure::process(process.errorString(), process.program());
    }
    co_return;
}
