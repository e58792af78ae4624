#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Time-based one-time passwords (RFC 6238 over RFC 4226): HMAC-SHA-1, 30-second steps, 6 digits.
namespace backend::totp {

constexpr std::int64_t stepSeconds = 30;

// A new random 160-bit secret in base32, as authenticator apps take it.
std::string generateSecret();
std::string base32Encode(const std::vector<std::uint8_t>& bytes);
// Accepts lower case, spaces and missing padding; nothing else.
std::optional<std::vector<std::uint8_t>> base32Decode(std::string_view text);

std::int64_t stepAt(std::int64_t unixSeconds);
// The 6-digit code of a key for one step.
std::string code(const std::vector<std::uint8_t>& key, std::int64_t step);
// The step whose code matches, looking one step back and one ahead; spaces in the entered code
// are ignored.
std::optional<std::int64_t> matchingStep(const std::string& secret, std::string_view entered,
                                         std::int64_t unixSeconds);

// otpauth://totp/... for authenticator apps.
std::string provisioningUri(const std::string& secret, const std::string& issuer, const std::string& account);

} // namespace backend::totp
