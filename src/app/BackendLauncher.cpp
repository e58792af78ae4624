#include "app/BackendLauncher.h"

#include "api/ApiClient.h"
#include "api/Failure.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <system_error>

namespace {

constexpr int kExaminedDirectories = 6;

#ifdef Q_OS_WIN
const QChar kSeparator = QLatin1Char('\\');
#else
const QChar kSeparator = QLatin1Char('/');
#endif

enum class EntryType { Missing, Directory, File, Other };

// Follows links. A missing entry is an answer, not an error; any other system error is thrown.
EntryType entryType(const QString& path) {
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path.toStdU16String()), error);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
        return EntryType::Missing;
    case std::filesystem::file_type::none:
        break;
    case std::filesystem::file_type::directory:
        return EntryType::Directory;
    case std::filesystem::file_type::regular:
        return EntryType::File;
    default:
        if (!error) {
            return EntryType::Other;
        }
    }
    throw SystemFailure::fileSystem(QStringLiteral("Exists failed"), path,
                                    QString::fromLocal8Bit(error.message()), error.value());
}

bool isDirectory(const QString& path) {
    return entryType(path) == EntryType::Directory;
}

bool isFile(const QString& path) {
    return entryType(path) == EntryType::File;
}

// Length of the root part of an absolute path: "/" or "C:\" or "\\server\share\".
qsizetype rootLength(const QString& path) {
#ifdef Q_OS_WIN
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) {
        return path.size() >= 3 && (path[2] == QLatin1Char('\\') || path[2] == QLatin1Char('/')) ? 3 : 2;
    }
#endif
    return path.startsWith(kSeparator) ? 1 : 0;
}

} // namespace

BackendLauncher::BackendLauncher(ApiClient& api, QString fallbackRoot)
    : m_api(api)
    , m_fallbackRoot(std::move(fallbackRoot)) {}

QString BackendLauncher::currentDirectory() {
    // Qt answers an empty path when the directory has been deleted; the system says why.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    if (error) {
        throw SystemFailure::fileSystem(QStringLiteral("Getting current working directory failed"), QString(),
                                        QString::fromLocal8Bit(error.message()), error.value());
    }
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

QString BackendLauncher::parentOf(const QString& path) {
    const qsizetype root = rootLength(path);
    const qsizetype last = path.lastIndexOf(kSeparator);
    if (last < root) {
        return path.left(root > 0 ? root : path.size());
    }
    return last == root - 1 ? path.left(root) : path.left(last);
}

QString BackendLauncher::programBelow(const QString& directory) {
    return directory + kSeparator + QStringLiteral("backend") + kSeparator + QStringLiteral("backend.exe");
}

QString BackendLauncher::workspaceRoot() const {
    return findWorkspaceRoot(m_fallbackRoot);
}

QString BackendLauncher::findWorkspaceRoot(const QString& fallbackRoot) {
    QString directory = currentDirectory();
    for (int examined = 0; examined < kExaminedDirectories; ++examined) {
        if (isDirectory(directory + kSeparator + QStringLiteral("backend")) &&
            isDirectory(directory + kSeparator + QStringLiteral("client_app"))) {
            return directory;
        }
        const QString parent = parentOf(directory);
        if (parent == directory) {
            return fallbackRoot;
        }
        directory = parent;
    }
    return fallbackRoot;
}

QCoro::Task<void> BackendLauncher::startBackend() {
    // A ping that close() ends gives false, which says nothing about the server.
    if (co_await m_api.ping() || m_closed) {
        co_return;
    }

    const QString root = workspaceRoot();
    const QString workingDirectory = currentDirectory();
    const QString candidates[] = {
        programBelow(root),
        programBelow(workingDirectory),
        programBelow(parentOf(workingDirectory)),
    };
    QString program;
    for (const QString& candidate : candidates) {
        if (isFile(candidate)) {
            program = candidate;
            break;
        }
    }
    if (program.isEmpty()) {
        throw ClientException(QStringLiteral("backend.exe was not found"));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVIK_SWITCHER_BASE"), root);

    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    // The backend outlives us: a pipe whose reader is gone would stop or kill it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        throw SystemFailure::process(process.errorString(), program);
    }
    m_backendProcess = pid;
}
