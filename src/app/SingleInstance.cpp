#include "app/SingleInstance.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>

#ifdef Q_OS_WIN
// GetNamedPipeServerProcessId came with Vista.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

#include <sddl.h>

#include <vector>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <memory>

namespace {

const QByteArray kRaise = "raise\n";
// The running instance's answer: it came forward.
const QByteArray kRaised = "ok\n";
// The longest path a Unix socket address holds (sun_path, less its terminating null).
constexpr qsizetype kSocketPathLimit = 107;

#ifdef Q_OS_WIN

// The SID of the user a process runs as, in its text form; empty when the system does not say.
QString userSidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return {};
    }
    QString sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

// Another user can create a pipe of our name first: hand over only to a server run by us.
bool peerIsThisUser(const QLocalSocket& socket) {
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &pid)) {
        return false;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return false;
    }
    const QString peer = userSidOf(process);
    CloseHandle(process);
    return !peer.isEmpty() && peer == userSidOf(GetCurrentProcess());
}

// Windows lets a process take the foreground only when the one in front allows it: we were
// started by the user, so we may pass that right on to the instance we ask to come forward.
void letPeerComeForward(const QLocalSocket& socket) {
    ULONG pid = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &pid)) {
        AllowSetForegroundWindow(pid);
    }
}

#else

void letPeerComeForward(const QLocalSocket&) {}

// Only we can create entries in it: a folder itself (not a link to one), ours, closed to others.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The endpoint lives in a private folder, so only we can listen there; checked all the same
// before handing over, since the folder is only as private as its checks.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::geteuid();
}

#endif

} // namespace

QString SingleInstance::nameFor(const QString& user, const QString& workspaceRoot) {
    const QByteArray key = user.toUtf8() + '\n' + workspaceRoot.toUtf8();
    return QStringLiteral("tarvik-client-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

QString SingleInstance::currentUser() {
#ifdef Q_OS_WIN
    return userSidOf(GetCurrentProcess());
#else
    return QString::number(::geteuid());
#endif
}

#ifndef Q_OS_WIN
QString SingleInstance::privateFolder(const QString& runtimeFolder, const QString& tempFolder) {
    if (QDir::isAbsolutePath(runtimeFolder) && isPrivateFolder(runtimeFolder)) {
        return runtimeFolder;
    }
    const QString own = tempFolder + QStringLiteral("/tarvik-client-") + QString::number(::geteuid());
    // Made now, or left by an earlier start of ours; one that someone else made is refused.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateFolder(own) ? own : QString();
}
#endif

SingleInstance::Place SingleInstance::placeFor(const QString& workspaceRoot) {
    const QString user = currentUser();
    if (user.isEmpty()) {
        return {};
    }
    const QString name = nameFor(user, workspaceRoot);
#ifdef Q_OS_WIN
    // The user's own temporary folder; the pipe is checked for its owner before handing over.
    return {name, QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock")};
#else
    const QString folder = privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
    if (folder.isEmpty()) {
        return {};
    }
    const QString endpoint = folder + QLatin1Char('/') + name;
    if (QFile::encodeName(endpoint).size() > kSocketPathLimit) {
        // A deep temporary folder: the name alone, in the abstract namespace, where peers are
        // checked on both sides since no folder keeps others out.
        return {name, endpoint + QStringLiteral(".lock"), true};
    }
    return {endpoint, endpoint + QStringLiteral(".lock")};
#endif
}

SingleInstance::SingleInstance(Place place, Options options, QObject* parent)
    : QObject(parent)
    , m_place(std::move(place))
    , m_options(options) {
    // Only this user may knock.
    m_server.setSocketOptions(m_place.abstract ? QLocalServer::AbstractNamespaceOption
                                               : QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
    if (m_lock != -1) {
#ifdef Q_OS_WIN
        CloseHandle(reinterpret_cast<HANDLE>(m_lock));
#else
        ::close(static_cast<int>(m_lock));
#endif
    }
}

// The lock is held for the life of the process and goes with it, a crash included, so it never
// outlives its instance. It must not be inherited: the backend we start outlives us.
SingleInstance::Claim SingleInstance::claimLock() {
#ifdef Q_OS_WIN
    const QString path = QDir::toNativeSeparators(m_place.lockFile);
    // Opened without sharing: while we hold it, nobody else can open it.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? Claim::Busy : Claim::Failed;
    }
    m_lock = reinterpret_cast<qintptr>(file);
    return Claim::Held;
#else
    const int fd = ::open(QFile::encodeName(m_place.lockFile).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Claim::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lock = fd;
        return Claim::Held;
    }
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Claim::Busy : Claim::Failed;
#endif
}

bool SingleInstance::listen() {
    // Only the holder listens, so whatever is left at the endpoint is an instance's that crashed;
    // nobody else can be about to listen there.
    if (!m_place.abstract) {
        QLocalServer::removeServer(m_place.endpoint);
    }
    return m_server.listen(m_place.endpoint);
}

void SingleInstance::stopListening() {
    m_server.close();
}

QCoro::Task<SingleInstance::Start> SingleInstance::handOverOrListen(std::function<void()> onRaise) {
    m_onRaise = std::move(onRaise);
    if (m_place.isEmpty()) {
        co_return Start::Alone;
    }
    // The holder listens within moments of taking the lock, and stops as soon as it starts to quit;
    // one that goes meanwhile leaves the lock to this start. One that never answers (it could not
    // listen, or hangs) is not waited for long.
    QElapsedTimer waited;
    waited.start();
    for (bool first = true;; first = false) {
        if (!first) {
            if (waited.elapsed() >= m_options.handOverPatience.count()) {
                co_return Start::Alone;
            }
            co_await QCoro::sleepFor(m_options.retryPause);
        }
        switch (claimLock()) {
        case Claim::Held:
            co_return listen() ? Start::Listening : Start::Alone;
        case Claim::Failed:
            co_return Start::Alone;
        case Claim::Busy:
            break;
        }
        if (co_await knock()) {
            co_return Start::HandedOver;
        }
    }
}

// One knock: true when the running instance was reached and answered that it came forward.
// Decided from the socket's state and the answer, never by waiting out a timeout that is not
// needed: a refused connection is known at once.
QCoro::Task<bool> SingleInstance::knock() {
    auto socket = std::make_unique<QLocalSocket>();
    if (m_place.abstract) {
        socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    }
    socket->connectToServer(m_place.endpoint);
    while (socket->state() == QLocalSocket::ConnectingState) {
        if (!co_await qCoro(socket.get(), &QLocalSocket::stateChanged, m_options.knockTimeout)) {
            co_return false;
        }
    }
    if (socket->state() != QLocalSocket::ConnectedState || !peerIsThisUser(*socket)) {
        co_return false;
    }
    letPeerComeForward(*socket);
    socket->write(kRaise);
    socket->flush();
    // An instance that is going, or that hangs, never answers.
    QElapsedTimer waited;
    waited.start();
    while (!socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState) {
        const auto left = m_options.knockTimeout - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0 || !co_await qCoro(socket.get(), &QLocalSocket::readyRead, left)) {
            break;
        }
    }
    const bool raised = socket->canReadLine() && socket->readLine(16) == kRaised;
    socket->abort();
    co_return raised;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // In the abstract namespace anyone can knock: only our own user is answered.
        if (m_place.abstract && !peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const auto read = [this, socket] {
            // A knock taken before this instance began to go gets no answer either: the start
            // behind it must not leave for a window that is closing.
            if (!m_server.isListening()) {
                socket->abort();
                return;
            }
            // Only the one request, and only a line of it.
            if (socket->canReadLine()) {
                const bool raise = socket->readLine(64) == kRaise;
                if (raise && m_onRaise) {
                    m_onRaise();
                }
                if (raise) {
                    socket->write(kRaised);
                }
                socket->disconnectFromServer();
            } else if (socket->bytesAvailable() > 64) {
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, read);
        // The request may have come with the connection.
        read();
    }
}
