/*
 * Builds and inspects files below a temporary directory, and changes the working directory or PATH
 * for the length of a scope. The tree's methods turn a relative path into an absolute one through
 * path(), and those that create something return that path whether or not the creation succeeded.
 * The scoped classes save the old value first and put it back on destruction, so nested ones must
 * end in reverse order.
 */
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

TempTree::TempTree() {
    m_dir.setAutoRemove(true);
}

QString TempTree::root() const {
    // Canonical, so that comparisons with the working directory hold.
    return QFileInfo(m_dir.path()).canonicalFilePath();
}

QString TempTree::path(const QString& relative) const {
    return relative.isEmpty() ? root() : root() + QLatin1Char('/') + relative;
}

QString TempTree::nativePath(const QString& relative) const {
    return QDir::toNativeSeparators(path(relative));
}

QString TempTree::mkdirs(const QString& relative) const {
    QDir().mkpath(path(relative));
    return path(relative);
}

QString TempTree::write(const QString& relative, const QByteArray& content, bool executable) const {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
        file.close();
    }
    // Set explicitly, so that the umask has no say: 0644, or 0755 when executable.
    QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable) {
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    }
    QFile::setPermissions(full, permissions);
    return full;
}

QString TempTree::symlink(const QString& relative, const QString& target) const {
    std::error_code ec;
    // The target is stored as given, so a relative one resolves from the link's own directory. A
    // failure lands in ec instead of throwing.
    std::filesystem::create_symlink(target.toStdString(), path(relative).toStdString(), ec);
    return path(relative);
}

QByteArray TempTree::read(const QString& relative) const {
    QFile file(path(relative));
    // A file that cannot be opened reads as empty, just like an empty one; exists() tells a
    // missing file apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempTree::exists(const QString& relative) const {
    // Links are followed, so a dangling one counts as absent.
    return QFileInfo::exists(path(relative));
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const QString& path)
    : m_previous(QDir::currentPath()) {
    QDir::setCurrent(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    QDir::setCurrent(m_previous);
}

ScopedPath::ScopedPath(const QString& dir, bool alone)
    : m_old(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(dir) + (alone ? QByteArray() : ":" + m_old));
}

ScopedPath::~ScopedPath() {
    qputenv("PATH", m_old);
}
