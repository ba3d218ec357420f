#pragma once
// The file of one fuzzing process that a target's reader is given: the input's bytes, in a
// temporary folder with the process's id in its name, so that targets run side by side never
// share one; it is removed when the process ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzz {

inline std::string writeInput(const char* stem, const uint8_t* data, size_t size)
{
    // In memory where the system has such a folder: a profile file is rewritten with a flush
    // to the disk on every input.
    static const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                                    ? std::filesystem::path("/dev/shm")
                                                    : std::filesystem::temp_directory_path();
    static const struct Input
    {
        std::string path;
        ~Input() { std::remove(path.c_str()); }
    } input{(folder / (std::string(stem) + "-" + std::to_string(getpid()))).string()};
    const std::string& path = input.path;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    return path;
}

} // namespace fuzz
