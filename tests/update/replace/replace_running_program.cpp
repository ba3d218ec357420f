// Stands for the installed program while it runs: started with a folder, it writes
// "running.txt" there (whole, under a temporary name first) and ends once "stop.txt"
// appears in that folder.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::filesystem::path folder = std::filesystem::u8path(argv[1]);
    {
        std::ofstream note(folder / "running.tmp", std::ios::binary | std::ios::trunc);
        note << "ready\n";
    }
    std::error_code error;
    std::filesystem::rename(folder / "running.tmp", folder / "running.txt", error);
    if (error)
        return 1;
    // Looks for the file now and then; it has nothing else to do.
    while (!std::filesystem::exists(folder / "stop.txt", error))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}
