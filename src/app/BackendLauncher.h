#pragma once

#include "BuildConfig.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;

// Makes sure the server answers: when its health endpoint is silent, finds the local backend
// program near the working directory and starts it, detached.
class BackendLauncher {
public:
    explicit BackendLauncher(ApiClient& api,
                             QString fallbackRoot = QString::fromUtf8(BuildConfig::fallbackWorkspaceRoot));

    // Returns when the server already answers or once the backend has been started. Fails with
    // "backend.exe was not found" or with an error of the operating system. After close() it
    // returns without starting anything.
    QCoro::Task<void> startBackend();
    // The owner is going. Called before the client is closed: the ping that the close ends says
    // nothing about the server, and a closing program starts no backend.
    void close() { m_closed = true; }

    // The first of the working directory and up to five ancestors that holds both "backend" and
    // "client_app", else the fallback root. Fails with "Exists failed" on a system error.
    QString workspaceRoot() const;
    // The same walk for a given fallback, without a launcher.
    static QString findWorkspaceRoot(const QString& fallbackRoot);
    // The walk from start, with the directory test given (it may throw).
    static QString findWorkspaceRoot(const QString& start, const QString& fallbackRoot,
                                     const std::function<bool(const QString&)>& isDirectory);

    // Process id of the started backend; written once, never used to stop it.
    std::optional<qint64> backendProcess() const { return m_backendProcess; }

    // The working directory; fails with the system's error when it has none (deleted).
    static QString currentDirectory();
    // Text-level path helpers, exposed for tests.
    static QString parentOf(const QString& path);
    static QString programBelow(const QString& directory);

private:
    ApiClient& m_api;
    QString m_fallbackRoot;
    std::optional<qint64> m_backendProcess;
    bool m_closed = false;
};
