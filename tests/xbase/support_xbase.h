#pragma once
// Helpers of the table engine's tests: temporary folders, small tables, the independent
// reader python3-dbfread.

#include "xbase/Table.h"

#include <filesystem>
#include <string>
#include <vector>

namespace xbase::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string fixturesDir();
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

Field field(const char* name, char type, uint8_t length, uint8_t decimals = 0);

// Whether the independent reader python3-dbfread can be run (not on Windows).
#ifdef _WIN32
inline constexpr bool kHaveDbfread = false;
#else
inline constexpr bool kHaveDbfread = true;
#endif

// Runs /usr/bin/python3 with a script and arguments; returns stdout, sets `exitCode`.
std::string runPython(const std::string& script, const std::vector<std::string>& args,
                      int& exitCode);

// Every visible record of `table` from the top, each as its fields joined by '\x1f' in the
// form the dbfread dump gives: C text, D "yyyymmdd" or "", N/F as their stored digits, L as
// T/F or "", other types left out.
std::vector<std::string> visibleRows(Table& table);
// The same rows of a table as python3-dbfread reads them (records marked deleted skipped).
std::vector<std::string> dbfreadRows(const std::string& path, bool& ok, std::string& error);

// The values of one field over the visible records.
std::vector<std::string> column(Table& table, const std::string& name);

} // namespace xbase::test
