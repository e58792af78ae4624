/*
 * Checks one-time codes from the raw key to the text a user types, together with the Base32 form
 * of secrets and the provisioning URI. Codes are computed from key bytes and a step number, while
 * matching starts from the Base32 secret, the typed code and a time. The clock value is passed in,
 * so the results do not depend on when the tests run.
 */
#include "backend/Totp.h"

#include <gtest/gtest.h>

namespace totp = backend::totp;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

// RFC 6238 appendix B, SHA-1, last six of the eight digits.
TEST(Totp, MatchesTheRfcVectors) {
    const auto key = bytes("12345678901234567890");
    // Time is divided into 30-second steps: 59 falls in step 1. 1111111109 and 1111111111 lie on
    // either side of the boundary at 1111111110, so their codes differ. Codes are strings because
    // leading zeros count, as in "005924".
    const std::pair<std::int64_t, const char*> vectors[] = {
        {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
        {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"},
    };
    for (const auto& [time, expected] : vectors)
        EXPECT_EQ(totp::code(key, totp::stepAt(time)), expected) << time;
}

TEST(Totp, AcceptsOneStepOfDriftEitherSide) {
    const auto secret = totp::base32Encode(bytes("12345678901234567890"));
    const auto key = bytes("12345678901234567890");
    const std::int64_t now = 1111111111;
    const auto step = totp::stepAt(now);
    // The time 1111111111 is in step 37037037, so codes of steps 37037036 to 37037038 match. The
    // result is the step whose code matched, not the current one.
    for (const std::int64_t offset : {-1, 0, 1})
        EXPECT_EQ(totp::matchingStep(secret, totp::code(key, step + offset), now), step + offset) << offset;
    for (const std::int64_t offset : {-2, 2})
        EXPECT_FALSE(totp::matchingStep(secret, totp::code(key, step + offset), now).has_value()) << offset;

    const auto current = totp::code(key, step);
    // Spaces are ignored wherever they stand: the code 050471 is passed as " 050 471 ".
    EXPECT_TRUE(totp::matchingStep(secret, " " + current.substr(0, 3) + " " + current.substr(3) + " ", now));
    for (const std::string& bad : std::vector<std::string>{current.substr(0, 5), current + "0", "abcdef", "",
                                                           current.substr(0, 5) + "x"})
        EXPECT_FALSE(totp::matchingStep(secret, bad, now).has_value()) << bad;
    // A secret that cannot be decoded gives no match, even with a correct code.
    EXPECT_FALSE(totp::matchingStep("not base32!", current, now).has_value());
}

TEST(Totp, Base32FollowsRfc4648) {
    // The encoder writes no padding: "f" is 01100110, split into 01100 (M) and 11000 (Y) after
    // filling with zeros.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "MY"},
        {"fo", "MZXQ"},
        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(totp::base32Encode(bytes(plain)), encoded);
        EXPECT_EQ(totp::base32Decode(encoded), bytes(plain));
    }
    // Decoding is more lenient than encoding: it takes lower case, spaces and trailing padding.
    EXPECT_EQ(totp::base32Decode("mzxw 6ytb oi======"), bytes("foobar"));
    // The digit 1 is not in the Base32 alphabet, and padding may not stand between characters.
    EXPECT_FALSE(totp::base32Decode("MZXW1").has_value());
    EXPECT_FALSE(totp::base32Decode("MZ=XW").has_value());
}

TEST(Totp, SecretsAreFreshAndUriIsForAuthenticatorApps) {
    const auto first = totp::generateSecret();
    // Each character carries 5 bits, so 32 of them hold 160 bits.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, totp::generateSecret());
    EXPECT_EQ(
        totp::provisioningUri("ABC", "Tarvik Client", "app lock"),
        "otpauth://totp/Tarvik%20Client:app%20lock?secret=ABC&issuer=Tarvik%20Client&algorithm=SHA1&digits=6"
        "&period=30");
}
