#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary directory tree for file-system tests, removed with the object.
class TempTree {
public:
    TempTree();

    QString root() const;
    // Absolute path of a relative path inside the tree.
    QString path(const QString& relative) const;
    // The same, as the system writes it: what the program under test shows and passes on.
    QString nativePath(const QString& relative) const;
    QString mkdirs(const QString& relative) const;
    QString write(const QString& relative, const QByteArray& content = {}, bool executable = false) const;
    QString symlink(const QString& relative, const QString& target) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// Changes the working directory for the life of the object.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const QString& path);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    QString m_previous;
};

// Puts dir first on PATH, or alone on it, for the life of the object.
class ScopedPath {
public:
    explicit ScopedPath(const QString& dir, bool alone = false);
    ~ScopedPath();
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    QByteArray m_old;
};
