#pragma once

#include "api/Json.h"

#include <QList>
#include <QString>

// The newest client version that the server offers.
struct VersionInfo {
    QString version;
    QString installerUrl;

    static VersionInfo fromJson(const Json& json);

    // Whether version is newer than this client's own version.
    bool isNewerThan() const;
    bool isNewerThan(const QString& ownVersion) const;
    static QList<qint64> versionParts(const QString& text);

    bool operator==(const VersionInfo&) const = default;
};
