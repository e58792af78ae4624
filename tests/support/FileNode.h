#pragma once
// What is at a path, the link itself when it is one: owner, mode and kind, as the tests of private
// files check them. Unix only.
#include <QFile>
#include <QString>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

struct FileNode {
    bool link = false;
    bool dir = false;
    bool file = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

inline std::optional<FileNode> nodeAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return FileNode{S_ISLNK(info.st_mode), S_ISDIR(info.st_mode), S_ISREG(info.st_mode), info.st_uid,
                    info.st_mode & 07777};
}
#endif
