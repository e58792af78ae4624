/*
 * Turns a request body into a JSON object and reads typed members from it, throwing ApiError at
 * the first thing that does not fit. parseObject comes first and settles size, depth, grammar and
 * the top-level type, in that order. The readers then take the object and a key, and share one
 * lookup in which a null member counts as absent.
 */
#include "backend/JsonInput.h"

#include <limits>

namespace backend::json_input {

namespace {

// The pointer leads into object, so it is good only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw ApiError(400, std::string("\"") + key + "\" must be " + expected);
}

// Counts brackets outside strings; the parser checks the rest of the grammar.
void checkDepth(std::string_view body) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : body) {
        if (inString) {
            // The character after a backslash is passed over, so the escaped quote in "a\"[" does
            // not end the string and the bracket stays uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                throw ApiError(400, "the request body is nested deeper than " + std::to_string(maxDepth) +
                                        " levels");
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can take this below zero, but the parser refuses the body at
            // that bracket, before any nesting after it matters.
            --depth;
        }
    }
}

} // namespace

ApiError bodyTooLarge(std::size_t limit) {
    return ApiError(413, "the request body is larger than " + std::to_string(limit / 1024) + " KiB");
}

Json parseObject(std::string_view body, std::size_t limit) {
    if (body.size() > limit)
        throw bodyTooLarge(limit);
    // The parser would refuse an empty text, so blank bodies are answered first. These four
    // characters are all that JSON counts as whitespace.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return Json::object();
    checkDepth(body);
    Json value;
    try {
        // Read with the sorted map: the ordered one looks each key up by walking the members
        // read so far, so a body of one wide object would cost the square of its width. The
        // order of a request's members means nothing here; a repeated key keeps its last value
        // either way.
        value = nlohmann::json::parse(body);
    } catch (const nlohmann::json::parse_error& error) {
        throw ApiError(400, std::string("malformed JSON: ") + error.what());
    }
    if (!value.is_object())
        throw ApiError(400, "the request body must be a JSON object");
    return value;
}

std::string requiredText(const Json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        throw ApiError(400, std::string("\"") + key + "\" is required");
    if (!value->is_string())
        wrongType(key, "a text");
    return value->get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a text");
    return value->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    // The parser stores non-negative integers as unsigned, so 9223372036854775808 would turn
    // negative in the cast without the range check. A literal too large even for the unsigned type
    // is stored as floating point and fails the integer test below.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            wrongType(key, "an integer that fits 64 bits");
        return static_cast<std::int64_t>(number);
    }
    if (!value->is_number_integer())
        wrongType(key, "an integer");
    return value->get<std::int64_t>();
}

std::int64_t requiredInteger(const Json& object, const char* key) {
    const auto value = optionalInteger(object, key);
    if (!value)
        throw ApiError(400, std::string("\"") + key + "\" is required");
    return *value;
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongType(key, "true or false");
    return value->get<bool>();
}

} // namespace backend::json_input
