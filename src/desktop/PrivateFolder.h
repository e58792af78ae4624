#pragma once

#include <QString>

#include <memory>

class QFile;

// Where the chat page keeps what the user records or pastes until it is sent. On Linux the
// shared temporary folder is open to every user: the files go to a folder of this user's own in
// it, and each file is made new, for its owner alone, never through a name someone planted.
class PrivateFolder {
public:
    // The folder under base that prepare() makes: base/tarvik-<uid> on Linux, base itself on
    // Windows, whose temporary folder belongs to the user already.
    static QString pathUnder(const QString& base);
    // Makes that folder (0700) when it is missing and answers its path. Throws when it is not a
    // real folder of this user that nobody else may enter: someone else's, open to the group or
    // to others, or a symbolic link in its place.
    static QString prepare(const QString& base);
    // Creates path as a new, empty file that only its owner may read or write (0600), opened
    // for writing. Throws when anything already has that name, a symbolic link included, so
    // nothing planted there is followed or reused.
    static std::unique_ptr<QFile> create(const QString& path);
};
