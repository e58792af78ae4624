/*
 * Starts the backend as a child process, learns its port from the first line it prints, and turns
 * HTTP exchanges and admin runs into plain values for the tests. The constructor has to read that
 * line before a request can be sent, since the port is not known earlier. The request methods all
 * end in exchange(), and the two kinds of POST body share postRaw(). Problems with the server
 * process or the connection are recorded as test failures instead of thrown.
 */
#include "BackendProcess.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace {

// The cast matters where char is signed: the bytes of "é" would be negative and pass as ASCII.
bool isAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

// Line breaks and double quotes of names, escaped as the client does.
std::string escapedName(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A CR LF pair counts as one break, so the LF is skipped. A lone CR or LF is written as
        // the full pair too: "a\nb" and "a\r\nb" both become "a%0D%0Ab".
        if (name[i] == '\r' && i + 1 < name.size() && name[i + 1] == '\n') {
            out += "%0D%0A";
            ++i;
        } else if (name[i] == '\r' || name[i] == '\n') {
            out += "%0D%0A";
        } else if (name[i] == '"') {
            out += "%22";
        } else {
            out += name[i];
        }
    }
    return out;
}

} // namespace

namespace {
// Made absolute before any test changes the working directory: on Windows a path without a drive
// is on the drive of the working directory.
const QString kBackendExe = QFileInfo(QStringLiteral(TARVIK_BACKEND_EXE)).absoluteFilePath();
} // namespace

QString BackendProcess::executable() {
    return kBackendExe;
}

BackendProcess::BackendProcess(const QString& dataDirectory, const QStringList& extraArguments,
                               int stackKiB) {
    // Port 0 lets the system pick a free port, so servers do not compete for a fixed one.
    const QStringList arguments = QStringList{"--port", "0", "--data-dir", dataDirectory} + extraArguments;
    m_process.setProgram(executable());
    m_process.setArguments(arguments);
#ifdef Q_OS_UNIX
    if (stackKiB > 0) {
        // The limit a process starts with is also the stack of each thread it makes.
        m_process.setProgram(QStringLiteral("/bin/sh"));
        // The program becomes $0 and its arguments "$@", so the shell does not split paths with
        // spaces. With exec the backend replaces the shell, and kill() later hits the backend
        // itself.
        m_process.setArguments(QStringList{"-c",
                                           QStringLiteral("ulimit -s %1 && exec \"$0\" \"$@\"").arg(stackKiB),
                                           executable()} +
                               arguments);
    }
#else
    Q_UNUSED(stackKiB)
#endif
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        // ASSERT macros cannot be used in a constructor, so the failure is recorded and the
        // constructor returns.
        ADD_FAILURE() << "backend.exe did not start: " << m_process.errorString().toStdString();
        return;
    }
    // The line may arrive in pieces, so they are gathered until a line break is there or ten
    // seconds pass without output.
    QByteArray line;
    while (!line.contains('\n') && m_process.waitForReadyRead(10000))
        line += m_process.readAll();
    const auto match =
        QRegularExpression(R"(^listening on 127\.0\.0\.1:(\d+)\r?\n)").match(QString::fromUtf8(line));
    if (!match.hasMatch()) {
        ADD_FAILURE() << "unexpected first line from backend.exe: " << line.toStdString();
        return;
    }
    m_port = match.captured(1).toInt();
}

BackendProcess::~BackendProcess() {
    stop();
}

void BackendProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Ends the process without an orderly shutdown. Waiting for it lets a successor use the data
    // directory.
    m_process.kill();
    m_process.waitForFinished(10000);
}

BackendProcess::Reply BackendProcess::exchange(const httplib::Result& result) const {
    Reply reply;
    if (!result) {
        ADD_FAILURE() << "no reply: " << httplib::to_string(result.error());
        return reply;
    }
    reply.status = result->status;
    reply.contentType = result->get_header_value("Content-Type");
    reply.body = result->body;
    // With exceptions off, a body that is not JSON, such as a picture, gives a discarded value
    // instead of throwing.
    reply.json = backend::Json::parse(reply.body, nullptr, false);
    return reply;
}

BackendProcess::Reply BackendProcess::get(const std::string& path) const {
    httplib::Client client("127.0.0.1", m_port);
    return exchange(client.Get(path));
}

BackendProcess::Reply BackendProcess::postJson(const std::string& path, const backend::Json& body) const {
    return postRaw(path, body.dump(), "application/json");
}

BackendProcess::Reply BackendProcess::postRaw(const std::string& path, const std::string& body,
                                              const std::string& contentType) const {
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(30);
    client.set_write_timeout(30);
    return exchange(client.Post(path, body, contentType));
}

std::string BackendProcess::formBody(const std::string& boundary,
                                     const std::vector<std::pair<std::string, std::string>>& fields,
                                     const std::vector<FilePart>& files) {
    std::string body;
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\n";
        body += "content-disposition: form-data; name=\"" + escapedName(name) + "\"\r\n";
        // An empty value takes the extra headers as well: "hi" goes without them, "" and "é" with
        // them.
        if (value.empty() || !isAscii(value))
            body += "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n";
        body += "\r\n" + value + "\r\n";
    }
    for (const auto& file : files) {
        body += "--" + boundary + "\r\n";
        body += "content-type: application/octet-stream\r\n";
        // In file parts this header follows the content type, while in field parts it comes first.
        body += "content-disposition: form-data; name=\"" + escapedName(file.fieldName) + "\"; filename=\"" +
                escapedName(file.fileName) + "\"\r\n";
        body += "\r\n" + file.bytes + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

BackendProcess::Reply BackendProcess::postForm(const std::string& path,
                                               const std::vector<std::pair<std::string, std::string>>& fields,
                                               const std::vector<FilePart>& files) const {
    // 19 fixed characters and 51 random ones from the client's alphabet, '+' and '.' included.
    static const std::string alphabet = "+_-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::mt19937 random(std::random_device{}());
    // 19 + 51 makes 70 characters, the longest boundary that multipart allows.
    std::string boundary = "tarvik-form-boundar";
    while (boundary.size() < 70)
        boundary += alphabet[random() % alphabet.size()];
    return postRaw(path, formBody(boundary, fields, files), "multipart/form-data; boundary=" + boundary);
}

BackendProcess::AdminRun BackendProcess::admin(const QString& dataDirectory, const QStringList& arguments,
                                               const QByteArray& input) {
    QProcess process;
    process.setProgram(executable());
    process.setArguments(QStringList{"admin", "--data-dir", dataDirectory} + arguments);
    process.start();
    AdminRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    // Closing the input gives a command that reads to the end its end of file; otherwise it would
    // wait for more.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A crash becomes -1, which differs from the codes 0, 1 and 2 the tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
