#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <string>
#include <string_view>

class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing "/".
    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + std::string(name); }

    // Writes or reads a file below the folder, byte for byte.
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    void makeFolder(std::string_view name) const;

private:
    std::string m_path;
};
