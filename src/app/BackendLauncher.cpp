#include "app/BackendLauncher.h"

#include "api/ApiClient.h"
#include "api/Failure.h"
#include "desktop/DetachedProcess.h"

#include <QDir>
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

#ifdef Q_OS_WIN
// "server\share\" from start on: the root of a share, which the walk never leaves.
qsizetype shareRootEnd(const QString& path, qsizetype start) {
    const qsizetype serverEnd = path.indexOf(kSeparator, start);
    if (serverEnd < 0) {
        return path.size();
    }
    const qsizetype shareEnd = path.indexOf(kSeparator, serverEnd + 1);
    return shareEnd < 0 ? path.size() : shareEnd + 1;
}
#endif

// Length of the root part of an absolute path: "/", "C:\", "\\server\share\", "\\?\C:\" or
// "\\?\UNC\server\share\" (or "\\.\UNC\…"). Nothing above a root is ever examined: above a share's root is
// the network.
qsizetype rootLength(const QString& path) {
#ifdef Q_OS_WIN
    const auto driveRoot = [&path](qsizetype at) -> qsizetype {
        if (path.size() >= at + 2 && path[at + 1] == QLatin1Char(':')) {
            return path.size() >= at + 3 &&
                           (path[at + 2] == QLatin1Char('\\') || path[at + 2] == QLatin1Char('/'))
                       ? at + 3
                       : at + 2;
        }
        return -1;
    };
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\"), Qt::CaseInsensitive) ||
        path.startsWith(QLatin1String("\\\\.\\UNC\\"), Qt::CaseInsensitive)) {
        return shareRootEnd(path, 8);
    }
    if (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\"))) {
        // A drive ("\\?\C:\"), else a device or volume name ("\\?\Volume{…}\").
        const qsizetype drive = driveRoot(4);
        if (drive > 0) {
            return drive;
        }
        const qsizetype nameEnd = path.indexOf(kSeparator, 4);
        return nameEnd < 0 ? path.size() : nameEnd + 1;
    }
    if (path.startsWith(QLatin1String("\\\\"))) {
        return shareRootEnd(path, 2);
    }
    if (const qsizetype drive = driveRoot(0); drive > 0) {
        return drive;
    }
#endif
    return path.startsWith(kSeparator) ? 1 : 0;
}

// name inside directory. A root already ends in its separator, and a second one would not do:
// Windows reads "C:\\backend" as "C:\backend", but takes a long path ("\\?\C:\\backend") as it is.
QString below(const QString& directory, const QString& name) {
    return directory.endsWith(kSeparator) ? directory + name : directory + kSeparator + name;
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
    return below(directory, QStringLiteral("backend")) + kSeparator + QStringLiteral("backend.exe");
}

QString BackendLauncher::workspaceRoot() const {
    return findWorkspaceRoot(m_fallbackRoot);
}

QString BackendLauncher::findWorkspaceRoot(const QString& fallbackRoot) {
    return findWorkspaceRoot(currentDirectory(), fallbackRoot, isDirectory);
}

QString BackendLauncher::findWorkspaceRoot(const QString& start, const QString& fallbackRoot,
                                           const std::function<bool(const QString&)>& isDirectory) {
    QString directory = start;
    for (int examined = 0; examined < kExaminedDirectories; ++examined) {
        if (isDirectory(below(directory, QStringLiteral("backend"))) &&
            isDirectory(below(directory, QStringLiteral("client_app")))) {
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

    m_backendProcess = DetachedProcess::start(program, environment, workingDirectory);
}
