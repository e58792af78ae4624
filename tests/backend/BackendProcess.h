#pragma once

#include "backend/Json.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <httplib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The real backend.exe on a free loopback port with its own data directory, and a plain HTTP
// client to talk to it.
class BackendProcess {
public:
    struct Reply {
        int status = 0;
        std::string contentType;
        std::string body;
        backend::Json json; // discarded when the body is not JSON
    };
    struct AdminRun {
        int exitCode = -1;
        QString out;
        QString err;
    };
    struct FilePart {
        std::string fieldName;
        std::string fileName;
        std::string bytes;
    };

    // stackKiB: the stack of every thread of the process (0: the system's default). Windows gives
    // a thread 1 MiB; elsewhere the process is started under that stack limit.
    explicit BackendProcess(const QString& dataDirectory, const QStringList& extraArguments = {},
                            int stackKiB = 0);
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void stop();

    Reply get(const std::string& path) const;
    Reply postJson(const std::string& path, const backend::Json& body) const;
    Reply postRaw(const std::string& path, const std::string& body, const std::string& contentType) const;
    // A multipart form laid out byte for byte as the client writes it.
    Reply postForm(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                   const std::vector<FilePart>& files = {}) const;
    static std::string formBody(const std::string& boundary,
                                const std::vector<std::pair<std::string, std::string>>& fields,
                                const std::vector<FilePart>& files);

    // backend.exe admin --data-dir DIR ARGS..., with input on its standard input.
    static AdminRun admin(const QString& dataDirectory, const QStringList& arguments,
                          const QByteArray& input = {});
    static QString executable();

private:
    Reply exchange(const httplib::Result& result) const;

    QProcess m_process;
    int m_port = 0;
};
