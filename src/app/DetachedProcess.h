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
};
