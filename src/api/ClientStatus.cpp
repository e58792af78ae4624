/*
 * Keeps just the active flag of a status object; the status text is checked, then dropped.
 */
#include "api/ClientStatus.h"

#include "api/JsonRead.h"

ClientStatus ClientStatus::fromJson(const Json& json) {
    const Json& object = JsonRead::object(json, "status");
    ClientStatus status;
    status.active = JsonRead::trueOnlyIfTrue(object, "active");
    JsonRead::requireTextIfPresent(object, "status");
    return status;
}
