/*
 * Checks text validation, integer parsing and a media store that goes by a file's leading bytes.
 * The text functions are run against tables of inputs and expected answers. The store is followed
 * from recognising bytes to saving, locating and removing a file in a temporary folder.
 */
#include "backend/ApiError.h"
#include "backend/MediaStore.h"
#include "backend/Text.h"

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

using backend::MediaStore;
namespace text = backend::text;

TEST(Text, Utf8IsStrict) {
    // An overlong form spends more bytes than a character needs: C0 AF carries the bits of 0x2F,
    // which one byte already encodes.
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"Grüße 你好 🙂", true},
        {"\xc3\x28", false},         // bad continuation
        {"\xc0\xaf", false},         // overlong slash
        {"\xe0\x80\xaf", false},     // overlong
        {"\xed\xa0\x80", false},     // surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xe2\x82", false},         // truncated
        {"\xff", false},
    };
    for (const auto& [value, valid] : cases)
        EXPECT_EQ(text::isValidUtf8(value), valid) << value;
}

TEST(Text, IntegersAreDecimalAndFit64Bits) {
    EXPECT_EQ(text::parseInteger("42"), 42);
    EXPECT_EQ(text::parseInteger("-7"), -7);
    EXPECT_EQ(text::parseInteger("9223372036854775807"), INT64_MAX);
    // A parse must use up the whole string, so a space on either side fails it.
    // 9223372036854775808 is one above INT64_MAX and must give no value rather than wrap.
    for (const char* bad : {"", "+1", "1.0", "1e3", " 1", "1 ", "0x10", "9223372036854775808", "abc"})
        EXPECT_FALSE(text::parseInteger(bad).has_value()) << bad;
}

TEST(MediaStore, RecognisesPicturesAndSoundsByTheirBytes) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes inside a literal, where a plain C string would end at the
    // first. The MP4 literal is split because \x18 followed by f would be read as one longer hex
    // escape.
    const std::pair<std::string, const char*> cases[] = {
        {"\x89PNG\r\n\x1a\n...."s, "image/png"},
        {"\xff\xd8\xff\xe0...."s, "image/jpeg"},
        {"GIF89a...."s, "image/gif"},
        {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
        {"\0\0\0\x18"
         "ftypM4A "s,
         "audio/mp4"},
        {"OggS\0...."s, "audio/ogg"},
        {"RIFF\0\0\0\0WAVEfmt "s, "audio/wav"},
        {"ID3\x04...."s, "audio/mpeg"},
        {"\xff\xf1\x50\x80"s, "audio/aac"},
        {"\x1a\x45\xdf\xa3...."s, "audio/webm"},
    };
    for (const auto& [bytes, type] : cases) {
        const auto format = MediaStore::sniff(bytes);
        ASSERT_TRUE(format.has_value()) << type;
        EXPECT_STREQ(format->contentType, type);
    }
    // Three bytes of the PNG signature are not enough, and empty input gives no format.
    for (const auto& unknown : {"<svg/>"s, "<html>"s, ""s, "\x89PN"s})
        EXPECT_FALSE(MediaStore::sniff(unknown).has_value()) << unknown;
}

TEST(MediaStore, SavesUnderGeneratedNamesAndFindsOnlyThose) {
    TempTree tree;
    const std::filesystem::path directory = tree.path("media").toStdString();
    MediaStore store(directory);

    const auto picture = store.save("\x89PNG\r\n\x1a\nxx", MediaStore::Kind::Image);
    EXPECT_TRUE(MediaStore::isValidName(picture)) << picture;
    EXPECT_EQ(MediaStore::contentTypeOfName(picture), "image/png");
    EXPECT_EQ(store.locate(picture), directory / picture);
    // Saving the same bytes again must give a new name, so removing one file cannot take away the
    // other.
    EXPECT_NE(store.save("\x89PNG\r\n\x1a\nxx", MediaStore::Kind::Image), picture);

    // An unrecognised sound is kept under a generic type, while an unrecognised picture throws, as
    // the next loop expects.
    const auto sound = store.save("unknown sound", MediaStore::Kind::Voice);
    EXPECT_EQ(MediaStore::contentTypeOfName(sound), "application/octet-stream");

    for (const auto& bytes : {std::string("<svg/>"), std::string()}) {
        EXPECT_THROW(store.save(bytes, MediaStore::Kind::Image), backend::ApiError);
    }
    // Climbing paths, a foreign extension, upper-case digits and a missing stem must all find
    // nothing.
    for (const char* name :
         {"../x.png", "0123456789abcdef0123456789abcdef.exe", "0123456789ABCDEF0123456789ABCDEF.png",
          "0123456789abcdef0123456789abcdef.png/..", "", ".png"}) {
        EXPECT_FALSE(store.locate(name).has_value()) << name;
    }
    store.remove(picture);
    EXPECT_FALSE(store.locate(picture).has_value());
}
