#include "api/HttpReply.h"

bool HttpReply::cutShort() const {
    // These statuses never carry a body, whatever their headers say.
    if ((status >= 100 && status < 200) || status == 204 || status == 304) {
        return false;
    }
    // A content coding makes the declared length that of the coded body, not of what Qt hands over.
    if (auto coding = headers.find("content-encoding");
        coding != headers.end() && coding->second.trimmed().compare("identity", Qt::CaseInsensitive) != 0) {
        return false;
    }
    const auto length = headers.find("content-length");
    if (length == headers.end()) {
        return false;
    }
    bool ok = false;
    const qlonglong declared = length->second.trimmed().toLongLong(&ok);
    return ok && body.size() < declared;
}
