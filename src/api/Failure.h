#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <stdexcept>

// A failure whose text form is what() as it stands: the failures of the connection, the text
// decoders, the JSON reader, the record readers and the operating system.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& text);

    // The server could not be reached or the exchange broke: names the cause and the address,
    // without any password the address carries.
    static Failure connection(const QString& cause, const QUrl& url);

    QString text() const;
};

// The client's own failures and the server's error replies. Text form: "Exception: " + message.
class ClientException : public Failure {
public:
    explicit ClientException(const QString& message);

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// An error of the operating system, worded with its kind, the operation, the path or command and
// the system's error text and code.
class SystemFailure : public Failure {
public:
    static SystemFailure fileSystem(const QString& operation, const QString& path, const QString& osMessage,
                                    int osCode);
    static SystemFailure process(const QString& message, const QString& command);
    static SystemFailure process(const QString& message, const QString& command, const QString& osMessage,
                                 int osCode);

private:
    using Failure::Failure;
};

// The text form of any failure, as screens look at it.
QString failureText(const std::exception& error);
QString failureText(std::exception_ptr error);
