#include "api/FriendlyError.h"

#include "api/Failure.h"

QString friendlyError(const QString& failureText) {
    static constexpr QStringView prefix = u"Exception: ";
    const QString text = failureText.startsWith(prefix) ? failureText.mid(prefix.size()) : failureText;
    // Both tests are case-sensitive, the authenticator one first: a message can hold both.
    if (text.contains(u"wrong authenticator code")) {
        return QStringLiteral("Wrong authenticator code");
    }
    if (text.contains(u"wrong password")) {
        return QStringLiteral("Wrong password or authenticator code");
    }
    return text;
}

QString friendlyError(const std::exception& error) {
    return friendlyError(failureText(error));
}
