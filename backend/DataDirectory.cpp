/*
 * Chooses the data directory and prepares it on disk. resolve() only works out the path;
 * constructing a DataDirectory is what creates the root and the media directory in it.
 */
#include "backend/DataDirectory.h"

#include <cstdlib>

namespace backend {

namespace {

std::optional<std::filesystem::path> switcherBase() {
#ifdef _WIN32
    // The wide variant keeps characters that the narrow code page could not represent.
    const wchar_t* value = _wgetenv(L"TARVIK_SWITCHER_BASE");
#else
    const char* value = std::getenv("TARVIK_SWITCHER_BASE");
#endif
    if (!value || !*value)
        return std::nullopt;
    return std::filesystem::path(value);
}

} // namespace

std::filesystem::path DataDirectory::resolve(const std::optional<std::string>& option) {
    // An empty option counts as not given. The text is taken as UTF-8 through u8string, because a
    // plain std::string would be read in the system's code page on Windows.
    if (option && !option->empty())
        return std::filesystem::absolute(
            std::filesystem::path(std::u8string(option->begin(), option->end())));
    if (const auto base = switcherBase())
        return std::filesystem::absolute(*base / "data");
    return std::filesystem::current_path() / "data";
}

DataDirectory::DataDirectory(std::filesystem::path root)
    : m_root(std::move(root)) {
    // Has to be asked before the directory is created. Permissions are set only on a new root, so
    // an existing directory keeps those its owner chose.
    const bool existed = std::filesystem::exists(m_root);
    std::filesystem::create_directories(m_root);
    if (!existed)
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    std::filesystem::create_directories(mediaDirectory());
}

} // namespace backend
