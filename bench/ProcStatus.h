#pragma once

#include <QByteArray>
#include <QFile>

#include <cstring>

// A value in kB from /proc/self/status ("VmRSS:", "VmHWM:"), or -1 where there is none.
inline long procStatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

inline long residentKiB() {
    return procStatusKiB("VmRSS:");
}
