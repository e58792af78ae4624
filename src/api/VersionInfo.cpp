/*
 * Reads the offered version from JSON and tells whether it is newer than a given one. Both version
 * strings go through versionParts(), and isNewerThan() compares the resulting numbers from the
 * left.
 */
#include "api/VersionInfo.h"

#include "api/JsonRead.h"

#include "BuildConfig.h"

#include <limits>

VersionInfo VersionInfo::fromJson(const Json& json) {
    const Json& object = JsonRead::object(json, "version");
    VersionInfo info;
    info.version = JsonRead::text(object, "version");
    info.installerUrl = JsonRead::text(object, "installerUrl");
    JsonRead::requireTextIfPresent(object, "minimumVersion");
    JsonRead::requireTextIfPresent(object, "checksumSha256");
    JsonRead::requireTextIfPresent(object, "publishedAt");
    return info;
}

bool VersionInfo::isNewerThan() const {
    return isNewerThan(QString::fromUtf8(BuildConfig::clientVersion));
}

bool VersionInfo::isNewerThan(const QString& ownVersion) const {
    const QList<qint64> offered = versionParts(version);
    const QList<qint64> own = versionParts(ownVersion);
    // Only major, minor and patch count; a missing part is 0.
    for (qsizetype i = 0; i < 3; ++i) {
        const qint64 a = offered.value(i, 0);
        const qint64 b = own.value(i, 0);
        // The first difference decides, as numbers and not as text: "1.10.0" is newer than "1.9.5"
        // because 10 > 9.
        if (a != b) {
            return a > b;
        }
    }
    return false;
}

QList<qint64> VersionInfo::versionParts(const QString& text) {
    QList<qint64> parts;
    qint64 value = 0;
    bool inPiece = false;
    bool overflow = false;
    const auto finish = [&] {
        // Separators in a row add no part: "v1..2" gives 1 and 2.
        if (inPiece) {
            parts.append(overflow ? 0 : value);
        }
        value = 0;
        inPiece = false;
        overflow = false;
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') {
            finish();
            continue;
        }
        inPiece = true;
        const int digit = u - u'0';
        // True exactly when value * 10 + digit would pass the 64-bit maximum, tested without
        // computing it.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            overflow = true; // too large for 64 bits: the piece counts as 0
        } else if (!overflow) {
            value = value * 10 + digit;
        }
    }
    // The last piece has no separator after it; without this call "1.2.3" would lose its 3.
    finish();
    return parts;
}
