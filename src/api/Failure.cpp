/*
 * Words the failures so that what() alone carries the cause, the path or command and the system's
 * code. The text is stored as UTF-8, which is why text() and failureText() read it back with
 * fromUtf8. ClientException also keeps its message without the prefix.
 */
#include "api/Failure.h"

Failure::Failure(const QString& text)
    : std::runtime_error(text.toStdString()) {}

Failure Failure::connection(const QString& cause, const QUrl& url) {
    return Failure(QStringLiteral("Connection failed: %1, uri=%2").arg(cause, url.toDisplayString()));
}

QString Failure::text() const {
    return QString::fromUtf8(what());
}

ClientException::ClientException(const QString& message)
    : Failure(QStringLiteral("Exception: ") + message)
    , m_message(message) {}

SystemFailure SystemFailure::fileSystem(const QString& operation, const QString& path,
                                        const QString& osMessage, int osCode) {
    return SystemFailure(QStringLiteral("FileSystemException: %1, path = '%2' (OS Error: %3, errno = %4)")
                             .arg(operation, path, osMessage)
                             .arg(osCode));
}

SystemFailure SystemFailure::process(const QString& message, const QString& command) {
    return SystemFailure(QStringLiteral("ProcessException: %1\n  Command: %2").arg(message, command));
}

SystemFailure SystemFailure::process(const QString& message, const QString& command, const QString& osMessage,
                                     int osCode) {
    // One call fills all four markers together, so a "%1" inside the command or the system's text
    // stays as written. That is why the code is made a string first.
    return SystemFailure(QStringLiteral("ProcessException: %1 (OS Error: %2, errno = %3)\n  Command: %4")
                             .arg(message, osMessage, QString::number(osCode), command));
}

QString failureText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Rethrowing is how the stored exception's type is found. The pointer must hold an exception:
// rethrowing a null one is undefined.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}
