/*
 * Keeps media as files in one directory, each named with random hex digits and an extension chosen
 * from the leading bytes. The extension is the only record of the type: save derives it by
 * sniffing, and contentTypeOfName maps it back to a content type. locate and remove act only on
 * names of the shape save produces; such names hold no path separator, so they stay inside the
 * directory.
 */
#include "backend/MediaStore.h"

#include "backend/ApiError.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <system_error>

namespace backend {

namespace {

constexpr std::size_t nameHexLength = 32;

struct KnownFormat {
    MediaStore::Format format;
    bool image;
};

constexpr std::array<KnownFormat, 10> knownFormats{{
    {{"image/png", "png"}, true},
    {{"image/jpeg", "jpg"}, true},
    {{"image/gif", "gif"}, true},
    {{"image/webp", "webp"}, true},
    {{"audio/mp4", "m4a"}, false},
    {{"audio/ogg", "ogg"}, false},
    {{"audio/wav", "wav"}, false},
    {{"audio/aac", "aac"}, false},
    {{"audio/mpeg", "mp3"}, false},
    {{"audio/webm", "webm"}, false},
}};

// Voice notes in a format we do not know are kept, but only ever served as plain bytes.
constexpr MediaStore::Format unknownSound{"application/octet-stream", "bin"};

// An extension outside the table gets the first entry, an image, so callers pass only what sniff
// returned and never unknownSound's.
const KnownFormat& known(std::string_view extension) {
    for (const auto& entry : knownFormats)
        if (extension == entry.format.extension)
            return entry;
    return knownFormats[0];
}

// The length is tested first because substr throws when the offset lies past the end.
bool at(std::string_view bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

} // namespace

MediaStore::MediaStore(std::filesystem::path directory)
    : m_directory(std::move(directory)) {
    std::filesystem::create_directories(m_directory);
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::optional<MediaStore::Format> MediaStore::sniff(std::string_view bytes) {
    using namespace std::string_view_literals;
    // Past the end this reads as 0, so short input fails the masks below.
    const auto byte = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    if (at(bytes, 0, "\x89PNG\r\n\x1a\n"sv))
        return known("png").format;
    if (at(bytes, 0, "\xff\xd8\xff"sv))
        return known("jpg").format;
    if (at(bytes, 0, "GIF87a") || at(bytes, 0, "GIF89a"))
        return known("gif").format;
    // WebP and WAV both open with RIFF and a four-byte size; the tag at offset 8 tells them apart.
    if (at(bytes, 0, "RIFF") && at(bytes, 8, "WEBP"))
        return known("webp").format;
    if (at(bytes, 4, "ftyp"))
        return known("m4a").format;
    if (at(bytes, 0, "OggS"))
        return known("ogg").format;
    if (at(bytes, 0, "RIFF") && at(bytes, 8, "WAVE"))
        return known("wav").format;
    if (at(bytes, 0, "\x1a\x45\xdf\xa3"sv))
        return known("webm").format;
    // Must come before the MP3 test, whose looser mask accepts these bytes too. The mask keeps the
    // two layer bits, which are zero in AAC: 0xF1 & 0xF6 is 0xF0, so AAC, while 0xFB & 0xF6 is
    // 0xF2 and goes on to MP3.
    if (byte(0) == 0xFF && (byte(1) & 0xF6u) == 0xF0u)
        return known("aac").format;
    if (at(bytes, 0, "ID3") || (byte(0) == 0xFF && (byte(1) & 0xE0u) == 0xE0u))
        return known("mp3").format;
    return std::nullopt;
}

std::string MediaStore::save(std::string_view bytes, Kind kind) {
    if (bytes.empty())
        throw ApiError(400, "the media file is empty");
    auto format = sniff(bytes);
    if (kind == Kind::Image && (!format || !known(format->extension).image))
        throw ApiError(415, "pictures must be PNG, JPEG, GIF or WebP");
    // Unlike a picture, a voice note with unfit bytes is kept: a PNG sent as Voice gets the
    // extension bin, so its name never maps to an image type.
    if (kind == Kind::Voice && (!format || known(format->extension).image))
        format = unknownSound;

    unsigned char random[nameHexLength / 2];
    randombytes_buf(random, sizeof random);
    char hex[nameHexLength + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    const std::string name = std::string(hex) + "." + format->extension;

    // Written under a temporary name first, so that a half-written file is never served.
    const auto target = m_directory / name;
    auto partial = target;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the check, since buffered bytes may be written only now and a full disk
        // may show only here.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw std::runtime_error("could not write a media file");
        }
    }
    std::filesystem::rename(partial, target);
    return name;
}

void MediaStore::remove(const std::string& name) noexcept {
    if (!isValidName(name))
        return;
    std::error_code ignored;
    std::filesystem::remove(m_directory / name, ignored);
}

bool MediaStore::isValidName(std::string_view name) {
    const auto dot = name.find('.');
    // A name without a dot gives npos and fails here too. Past this line the loop can index all 32
    // characters.
    if (dot != nameHexLength)
        return false;
    for (std::size_t i = 0; i < nameHexLength; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // Runs from the first dot to the end, so a leftover temporary file ending in .png.part gives
    // png.part and is refused.
    const auto extension = name.substr(dot + 1);
    if (extension == unknownSound.extension)
        return true;
    for (const auto& entry : knownFormats)
        if (extension == entry.format.extension)
            return true;
    return false;
}

std::string MediaStore::contentTypeOfName(std::string_view name) {
    const auto extension = name.substr(name.find('.') + 1);
    for (const auto& entry : knownFormats)
        if (extension == entry.format.extension)
            return entry.format.contentType;
    return unknownSound.contentType;
}

std::optional<std::filesystem::path> MediaStore::locate(std::string_view name) const {
    if (!isValidName(name))
        return std::nullopt;
    auto path = m_directory / std::string(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

} // namespace backend
