#pragma once

#include "api/Json.h"

#include <QList>
#include <QString>

#include <optional>
#include <string_view>

// The reading rules shared by every record read from a server reply. A member is "absent" when
// the object has no member of that key; every rule treats null like absent unless it says
// otherwise. A wrong type fails with a Failure that names the member.
namespace JsonRead {

// A JSON number without fraction or exponent that fits a signed 64-bit value.
bool isInteger(const Json& value);

// The value itself, which must be a JSON object or array (what names the record for the failure).
const Json& object(const Json& value, std::string_view what);
const Json& array(const Json& value, std::string_view what);

// Text; absent or null gives fallback.
QString text(const Json& object, std::string_view key, const QString& fallback = {});
// Integer; absent or null gives fallback.
qint64 integer(const Json& object, std::string_view key, qint64 fallback);
// Integer; absent or null gives none.
std::optional<qint64> optionalInteger(const Json& object, std::string_view key);
// Only the literal false gives false; anything else, absent included, gives true.
bool trueUnlessFalse(const Json& object, std::string_view key);
// Only the literal true gives true.
bool trueOnlyIfTrue(const Json& object, std::string_view key);

// Members that are accepted but not used: when present and not null they must have this type.
void requireTextIfPresent(const Json& object, std::string_view key);
void requireIntegerIfPresent(const Json& object, std::string_view key);
void requireArrayIfPresent(const Json& object, std::string_view key);

// A JSON array of objects, each read with Record::fromJson, in order. Any wrong element fails the
// whole list.
template <typename Record> QList<Record> list(const Json& value) {
    QList<Record> records;
    records.reserve(qsizetype(array(value, "list").size()));
    for (const Json& element : value) {
        records.append(Record::fromJson(element));
    }
    return records;
}

// Short description of a value's kind, for failure texts.
QString kindName(const Json& value);

} // namespace JsonRead
