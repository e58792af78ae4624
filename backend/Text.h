#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers shared by the server and the administrator command line.
namespace backend::text {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// Number of code points of valid UTF-8 text.
std::size_t codePoints(std::string_view text);
bool hasControlCharacters(std::string_view text);

// Without leading and trailing ASCII white space.
std::string trimmed(std::string_view text);
std::string lowerAscii(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view prefix);

// A decimal integer with an optional minus sign that fits 64 bits; nothing else.
std::optional<std::int64_t> parseInteger(std::string_view text);

// "2024-05-01T12:34:56Z"
std::string utcText(std::chrono::system_clock::time_point time);
std::string utcNow();

} // namespace backend::text
