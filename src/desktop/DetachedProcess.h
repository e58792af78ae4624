#pragma once

#include <QProcessEnvironment>
#include <QString>

// Starts a program that outlives us: no arguments, no console window, its standard streams on the
// null device. Fails with the operating system's own error text and code.
class DetachedProcess {
public:
    // The process id.
    static qint64 start(const QString& program, const QProcessEnvironment& environment,
                        const QString& workingDirectory);
#ifdef Q_OS_WIN
    // A program with a command line of our own after it, in our environment and folder, watched:
    // the process handle is the caller's to close.
    struct Watched {
        qint64 pid = 0;
        qintptr handle = 0;
    };
    static Watched startWatched(const QString& program, const QString& arguments);
#endif
};
