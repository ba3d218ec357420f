#include "support_tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tovo-platform-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern + "/";
}

TempFolder::~TempFolder()
{
    std::error_code error;
    // Read-only folders of a test must not keep their content from being removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(m_path, error);
}

void TempFolder::write(std::string_view name, std::string_view bytes) const
{
    std::ofstream out(m_path + std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + std::string(name));
    }
}

std::string TempFolder::read(std::string_view name) const
{
    std::ifstream in(m_path + std::string(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + std::string(name));
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void TempFolder::makeFolder(std::string_view name) const
{
    std::filesystem::create_directories(m_path + std::string(name));
}
