#pragma once

#include "backend/ApiError.h"
#include "backend/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Strict reading of request bodies: a member of the wrong type is a 400 with a message naming it.
namespace backend::json_input {

// Request bodies are flat objects. Deeper nesting is refused before parsing: the value is
// converted level by level on the handler's stack, which is 1 MiB on Windows.
inline constexpr int maxDepth = 64;

// The body as a JSON object; an empty body counts as {}. 413 above limit bytes; 400 when nested
// deeper than maxDepth.
Json parseObject(std::string_view body, std::size_t limit);
// The 413 of a body larger than limit bytes.
ApiError bodyTooLarge(std::size_t limit);

std::string requiredText(const Json& object, const char* key);
// Absent or null gives nothing.
std::optional<std::string> optionalText(const Json& object, const char* key);
// Only a JSON integer that fits 64 bits; 94.0 and "94" are refused.
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key);
std::int64_t requiredInteger(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);

} // namespace backend::json_input
