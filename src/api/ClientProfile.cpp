#include "api/ClientProfile.h"

#include "api/Failure.h"
#include "api/JsonRead.h"
#include "api/ReplyDecoder.h"
#include "api/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// errno is cleared before and read right after each call: the closest to the system's code that
// Qt leaves (0 where Qt failed without asking the system).
[[noreturn]] void fileFailure(const QString& operation, const QString& path, const QFileDevice& file,
                              int code) {
    throw SystemFailure::fileSystem(operation, path, file.errorString(), code);
}

} // namespace

ClientProfile ClientProfile::fromJson(const Json& json) {
    const Json& object = JsonRead::object(json, "profile");
    ClientProfile profile;
    profile.id = JsonRead::integer(object, "id", 0);
    profile.name = JsonRead::text(object, "name");
    profile.username = JsonRead::text(object, "username");
    return profile;
}

Json ClientProfile::toJson() const {
    return Json{{"id", id}, {"name", name.toStdString()}, {"username", username.toStdString()}};
}

QString ClientProfile::file() {
    const QString name = QStringLiteral("client_profile.json");
    QString directory = QDir::toNativeSeparators(QDir::currentPath());
    // A working directory that has been deleted has no path: never fall back to the root.
    if (directory.isEmpty()) {
        return name;
    }
    if (!directory.endsWith(QDir::separator())) {
        directory += QDir::separator();
    }
    return directory + name;
}

QCoro::Task<std::optional<ClientProfile>> ClientProfile::load() {
    co_return co_await load({});
}

QCoro::Task<std::optional<ClientProfile>> ClientProfile::load(std::function<void()> beforeOpen) {
    const QString path = ClientProfile::file();
    if (beforeOpen) {
        beforeOpen();
    }
    // Only a regular file, or a link to one. Opening a FIFO waits for a writer and a device such
    // as /dev/zero never ends, so the file is opened without waiting and the type is asked of
    // what was opened: asked first, it could be swapped for a FIFO before the open.
    QFile file;
#ifdef Q_OS_WIN
    std::error_code error;
    if (std::filesystem::status(std::filesystem::path(path.toStdU16String()), error).type() !=
        std::filesystem::file_type::regular) {
        co_return std::nullopt;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        co_return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        co_return std::nullopt;
    }
#endif
    // A profile is a few dozen bytes; anything larger than the cap is not one. Whatever size the
    // file claims, one byte past the cap is the most that is read.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) {
        co_return std::nullopt;
    }
    try {
        co_return fromJson(ReplyDecoder::parseJson(TextCodec::toUtf8(TextCodec::Charset::Utf8, bytes)));
    } catch (const std::exception&) {
        co_return std::nullopt; // unreadable: the user logs in again, the file stays as it is
    }
}

QCoro::Task<void> ClientProfile::save() const {
    const QString path = file();
    const QByteArray bytes =
        QByteArray::fromStdString(toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
    // Written beside the old file and renamed over it: a crash leaves the old or the new content.
    QSaveFile out(path);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly)) {
        const int code = errno;
        fileFailure(QStringLiteral("Cannot open file"), path, out, code);
    }
    errno = 0;
    if (out.write(bytes) != bytes.size()) {
        const int code = errno;
        fileFailure(QStringLiteral("Cannot write file"), path, out, code);
    }
    errno = 0;
    if (!out.commit()) {
        const int code = errno;
        fileFailure(QStringLiteral("Cannot write file"), path, out, code);
    }
    co_return;
}

QCoro::Task<void> ClientProfile::clear() {
    const QString path = file();
    const std::filesystem::path target(path.toStdU16String());
    std::error_code error;
    // remove() would also take an empty directory of that name; only the file is ours.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(target, error))) {
        throw SystemFailure::fileSystem(QStringLiteral("Cannot delete file"), path,
                                        QStringLiteral("Is a directory"), EISDIR);
    }
    // No file is not a failure; remove() reports it as "nothing removed".
    std::filesystem::remove(target, error);
    if (error) {
        throw SystemFailure::fileSystem(QStringLiteral("Cannot delete file"), path,
                                        QString::fromLocal8Bit(error.message()), error.value());
    }
    co_return;
}
