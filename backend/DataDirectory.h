#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace backend {

// Where the database and the media files live: the --data-dir option, else
// <TARVIK_SWITCHER_BASE>/data, else data/ in the current directory. Created when missing,
// readable by its owner only.
class DataDirectory {
public:
    static std::filesystem::path resolve(const std::optional<std::string>& option);

    explicit DataDirectory(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path databaseFile() const { return m_root / "tarvik.sqlite3"; }
    std::filesystem::path mediaDirectory() const { return m_root / "media"; }

private:
    std::filesystem::path m_root;
};

} // namespace backend
