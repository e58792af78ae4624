/*
 * On Unix, makes a folder of the user's own under a shared base and creates new files in it;
 * elsewhere the base serves as it is. prepare() has to succeed before create() gets a path inside
 * the folder, because create() looks only at the file's own name and not at the folders above it.
 * Nothing is remembered between calls, and failures are thrown.
 */
#include "desktop/PrivateFolder.h"

#include "api/Failure.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
SystemFailure osFailure(const QString& operation, const QString& path, int code) {
    return SystemFailure::fileSystem(operation, path, QString::fromLocal8Bit(std::strerror(code)), code);
}
#endif

} // namespace

QString PrivateFolder::pathUnder(const QString& base) {
#ifdef Q_OS_UNIX
    // The effective user id, the same one prepare() compares the owner with: user 1000 under /tmp
    // gets /tmp/tarvik-1000.
    return QDir(base).filePath(QStringLiteral("tarvik-%1").arg(::geteuid()));
#else
    return base;
#endif
}

QString PrivateFolder::prepare(const QString& base) {
    if (base.isEmpty()) {
        throw ClientException(QStringLiteral("There is no temporary folder"));
    }
    const QString path = pathUnder(base);
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // EEXIST passes because the folder may be left from an earlier call; the checks below decide
    // whether it will do. The umask can only take bits away from 0700, so it cannot open a new
    // folder to others.
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        throw osFailure(QStringLiteral("Creation failed"), path, errno);
    }
    // Whatever is there now, made just now or long before, is looked at itself, not followed.
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        throw osFailure(QStringLiteral("Stat failed"), path, errno);
    }
    // lstat describes a symbolic link as a link, so even one that leads to a folder ends here.
    if (!S_ISDIR(info.st_mode)) {
        throw ClientException(QStringLiteral("%1 is not a folder").arg(path));
    }
    if (info.st_uid != ::geteuid()) {
        throw ClientException(QStringLiteral("%1 belongs to another user").arg(path));
    }
    // One bit for group or others is enough: 0700 passes, while 0750 leaves 0050 and throws. The
    // mode is not corrected.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw ClientException(QStringLiteral("%1 is open to other users").arg(path));
    }
#endif
    return path;
}

std::unique_ptr<QFile> PrivateFolder::create(const QString& path) {
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_UNIX
    // O_EXCL fails on any existing name, a dangling symbolic link included.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        throw osFailure(QStringLiteral("Cannot create file"), path, errno);
    }
    // Once this succeeds, AutoCloseHandle makes the QFile close the descriptor; until then that is
    // our task.
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ClientException(QStringLiteral("Cannot open %1: %2").arg(path, file->errorString()));
    }
#else
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw ClientException(QStringLiteral("Cannot create %1: %2").arg(path, file->errorString()));
    }
#endif
    return file;
}
