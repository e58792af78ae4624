/*
 * Reads typed values out of a parsed JSON object and throws a Failure that names the member when
 * its type is wrong. The text, integer and require functions share member(), which folds null into
 * absent, and mismatch(), which words the failure. The two boolean readers look the key up
 * themselves and accept a value of another type without failing.
 */
#include "api/JsonRead.h"

#include "api/Failure.h"

#include <cstdint>

namespace JsonRead {
namespace {

// The length is passed because a string_view need not end in a zero byte.
QString name(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A text under "size" where an integer belongs gives: TypeError: "size" is a text, expected an
// integer. The single arg() call fills all places at once, so a "%2" inside a key stays untouched.
[[noreturn]] void mismatch(std::string_view key, const Json& value, const char* expected) {
    throw Failure(QStringLiteral("TypeError: \"%1\" is %2, expected %3")
                      .arg(name(key), kindName(value), QString::fromLatin1(expected)));
}

// The member, or nullptr when it is absent or null.
const Json* member(const Json& object, std::string_view key) {
    // find() on a value that is not an object gives end(), so each member then counts as absent.
    // The returned pointer is valid only while the object is.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

} // namespace

// The JSON library parses non-negative integers as unsigned. 9223372036854775807 passes, while one
// more is refused because it would turn negative as qint64. 1.0 is a floating-point number and is
// refused too.
bool isInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX);
    }
    return value.is_number_integer();
}

QString kindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::string:
        return QStringLiteral("a text");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return isInteger(value) ? QStringLiteral("an integer") : QStringLiteral("a number beyond 64 bits");
    case Json::value_t::number_float:
        return QStringLiteral("a number with a fraction or an exponent");
    case Json::value_t::object:
        return QStringLiteral("an object");
    case Json::value_t::array:
        return QStringLiteral("an array");
    default:
        return QStringLiteral("a value of another kind");
    }
}

// Returns its argument, not a copy, so the result must not outlive value.
const Json& object(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        throw Failure(
            QStringLiteral("TypeError: %1 reply is %2, expected an object").arg(name(what), kindName(value)));
    }
    return value;
}

const Json& array(const Json& value, std::string_view what) {
    if (!value.is_array()) {
        throw Failure(
            QStringLiteral("TypeError: %1 reply is %2, expected an array").arg(name(what), kindName(value)));
    }
    return value;
}

// An empty text that is present is returned as it is; fallback stands in only for absent or null.
QString text(const Json& object, std::string_view key, const QString& fallback) {
    const Json* value = member(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_string()) {
        mismatch(key, *value, "a text");
    }
    const auto& string = value->get_ref<const Json::string_t&>();
    return QString::fromUtf8(string.data(), qsizetype(string.size()));
}

// A wrong type still throws; fallback does not cover it.
qint64 integer(const Json& object, std::string_view key, qint64 fallback) {
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!isInteger(*value)) {
        mismatch(key, *value, "an integer");
    }
    // isInteger() has checked the range, so this conversion loses nothing.
    return value->get<qint64>();
}

// Null, 0 and the text "false" all give true.
bool trueUnlessFalse(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() || !(it->is_boolean() && !it->get<bool>());
}

// Null, 1 and the text "true" all give false.
bool trueOnlyIfTrue(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

void requireTextIfPresent(const Json& object, std::string_view key) {
    if (const Json* value = member(object, key); value && !value->is_string()) {
        mismatch(key, *value, "a text");
    }
}

void requireIntegerIfPresent(const Json& object, std::string_view key) {
    if (const Json* value = member(object, key); value && !isInteger(*value)) {
        mismatch(key, *value, "an integer");
    }
}

void requireArrayIfPresent(const Json& object, std::string_view key) {
    if (const Json* value = member(object, key); value && !value->is_array()) {
        mismatch(key, *value, "an array");
    }
}

} // namespace JsonRead
