/*
 * Creates authenticator secrets, computes their time-based codes and checks what a user typed. A
 * secret travels as base32 text; matchingStep decodes it to key bytes, turns the clock into a step
 * number with stepAt and compares the input with the result of code() for neighbouring steps.
 * Nothing is remembered between calls, so refusing a step that was already used is up to the
 * caller.
 */
#include "backend/Totp.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>
#include <cstdio>

namespace backend::totp {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '.' || u == '_' || u == '~') {
            out += c;
        } else {
            // Room for a percent sign, two hex digits and the terminator; a space becomes %20.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", u);
            out += escaped;
        }
    }
    return out;
}

} // namespace

std::string generateSecret() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure. The caller then gets an empty string.
    if (sodium_init() < 0)
        return {};
    // 160 bits divide evenly into 32 base32 characters, so no padding is needed.
    std::vector<std::uint8_t> key(20);
    randombytes_buf(key.data(), key.size());
    return base32Encode(key);
}

std::string base32Encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const auto byte : bytes) {
        // At most 4 bits wait from the previous byte, so 12 are pending at the peak; older bits
        // may fall off the top harmlessly.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out += alphabet[(buffer >> (bits - 5)) & 0x1Fu];
            bits -= 5;
        }
    }
    // Fills the last group with zero bits and writes no '='. The single byte 0xFF gives "74":
    // 11111, then 111 widened to 11100.
    if (bits > 0)
        out += alphabet[(buffer << (5 - bits)) & 0x1Fu];
    return out;
}

std::optional<std::vector<std::uint8_t>> base32Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        if (c == ' ')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding)
            return std::nullopt;
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        // Each character completes at most one byte. Fewer than 8 bits left at the end are
        // dropped, so "74" gives back just 0xFF.
        if (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>((buffer >> (bits - 8)) & 0xFFu));
            bits -= 8;
        }
    }
    return out;
}

std::int64_t stepAt(std::int64_t unixSeconds) {
    // Rounds down for negative times too: -1 gives -30 / 30 = -1, where plain division would give
    // 0.
    return unixSeconds >= 0 ? unixSeconds / stepSeconds : (unixSeconds - stepSeconds + 1) / stepSeconds;
}

std::string code(const std::vector<std::uint8_t>& key, std::int64_t step) {
    std::array<unsigned char, 8> counter{};
    auto value = static_cast<std::uint64_t>(step);
    // The HMAC input is the step as 8 bytes, most significant first, so the array is filled from
    // its end.
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value & 0xFFu);
        value >>= 8;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter.data(), counter.size(), digest,
              &length) ||
        length < 20)
        return {};
    // The low four bits of the last byte pick an offset from 0 to 15, so the four bytes read end
    // at index 18 at most, inside the 20 checked for above. Masking the top bit leaves a 31-bit
    // number.
    const unsigned offset = digest[length - 1] & 0x0Fu;
    const std::uint32_t binary = ((digest[offset] & 0x7Fu) << 24) | (digest[offset + 1] << 16) |
                                 (digest[offset + 2] << 8) | digest[offset + 3];
    char out[8];
    // Leading zeros are kept, since matchingStep compares text: 42 becomes "000042".
    std::snprintf(out, sizeof out, "%06u", static_cast<unsigned>(binary % 1000000u));
    return out;
}

std::optional<std::int64_t> matchingStep(const std::string& secret, std::string_view entered,
                                         std::int64_t unixSeconds) {
    std::string digits;
    for (const char c : entered) {
        if (c == ' ' || c == '\t')
            continue;
        if (c < '0' || c > '9')
            return std::nullopt;
        digits += c;
    }
    const auto key = base32Decode(secret);
    if (digits.size() != 6 || !key || key->empty())
        return std::nullopt;
    const auto now = stepAt(unixSeconds);
    for (const std::int64_t step : {now - 1, now, now + 1}) {
        const auto expected = code(*key, step);
        // code() returns an empty string when HMAC fails, so the size is checked before bytes are
        // read. CRYPTO_memcmp takes the same time wherever the digits differ.
        if (expected.size() == digits.size() &&
            CRYPTO_memcmp(expected.data(), digits.data(), digits.size()) == 0)
            return step;
    }
    return std::nullopt;
}

std::string provisioningUri(const std::string& secret, const std::string& issuer,
                            const std::string& account) {
    // The digits and period written here must agree with code() and stepSeconds, or apps would
    // show codes that never match.
    return "otpauth://totp/" + percentEncoded(issuer) + ":" + percentEncoded(account) + "?secret=" + secret +
           "&issuer=" + percentEncoded(issuer) + "&algorithm=SHA1&digits=6&period=30";
}

} // namespace backend::totp
