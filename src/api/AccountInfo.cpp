/*
 * Turns one account's JSON object into an AccountInfo, reading each stored field through JsonRead.
 */
#include "api/AccountInfo.h"

#include "api/JsonRead.h"

// The name is read without a fallback, while email, plan and limitText pass "Unknown", the same
// text as the struct's defaults. The last two calls store nothing, so limitUpdatedText and
// assignedTo never reach the result or its equality comparison.
AccountInfo AccountInfo::fromJson(const Json& json) {
    const Json& object = JsonRead::object(json, "account");
    const QString unknown = QStringLiteral("Unknown");
    AccountInfo account;
    account.name = JsonRead::text(object, "name");
    account.email = JsonRead::text(object, "email", unknown);
    account.plan = JsonRead::text(object, "plan", unknown);
    account.limitPercent = JsonRead::optionalInteger(object, "limitPercent");
    account.limitText = JsonRead::text(object, "limitText", unknown);
    account.active = JsonRead::trueOnlyIfTrue(object, "active");
    JsonRead::requireTextIfPresent(object, "limitUpdatedText");
    JsonRead::requireArrayIfPresent(object, "assignedTo");
    return account;
}
