#include "support_tempfolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

TempFolder::TempFolder()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            base / ("tovo-platform-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::error_code error;
        // create_directory is false when the name is taken: then another name is tried.
        if (std::filesystem::create_directory(folder, error)) {
            const std::u8string name = folder.generic_u8string();
            m_path.assign(name.begin(), name.end());
            m_path += "/";
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

namespace {

// A UTF-8 name as a path, so that names with letters such as "č" reach the file on Windows too.
std::filesystem::path pathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

TempFolder::~TempFolder()
{
    std::error_code error;
    // Read-only folders of a test must not keep their content from being removed.
    for (auto it = std::filesystem::recursive_directory_iterator(pathOf(m_path), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(pathOf(m_path), error);
}

void TempFolder::write(std::string_view name, std::string_view bytes) const
{
    std::ofstream out(pathOf(m_path + std::string(name)), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + std::string(name));
    }
}

std::string TempFolder::read(std::string_view name) const
{
    std::ifstream in(pathOf(m_path + std::string(name)), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + std::string(name));
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void TempFolder::makeFolder(std::string_view name) const
{
    std::filesystem::create_directories(pathOf(m_path + std::string(name)));
}
