#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// Pictures and voice notes of the chat, kept as files under names the store makes up (random,
// never the uploaded name), with the type taken from the bytes themselves.
class MediaStore {
public:
    enum class Kind { Image, Voice };

    struct Format {
        const char* contentType;
        const char* extension;
    };

    explicit MediaStore(std::filesystem::path directory);

    // Saves the bytes and returns the new name. Throws ApiError 415 for a picture that is not
    // PNG, JPEG, GIF or WebP, and 400 for an empty file.
    std::string save(std::string_view bytes, Kind kind);
    void remove(const std::string& name) noexcept;
    // The file of a name that this store could have made, when it exists.
    std::optional<std::filesystem::path> locate(std::string_view name) const;

    // What the bytes are, if they are a known picture or sound format.
    static std::optional<Format> sniff(std::string_view bytes);
    static bool isValidName(std::string_view name);
    static std::string contentTypeOfName(std::string_view name);

private:
    std::filesystem::path m_directory;
};

} // namespace backend
