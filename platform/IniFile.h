#pragma once
// Windows INI profile files, read and written the way the Windows profile functions do,
// so that workstations on either system, and KARVEN beside them, share a data set's files.
//
// - Section and key names match without regard to case.
// - A missing file, section or key reads as the given default.
// - A value is read up to 2047 characters (the Windows read buffer); the rest is cut.
// - Writing replaces the one key's value in place, or appends the key to its section (a
//   missing section is appended at the end of the file); every other line stays as it was.
//   The file is created when missing, its folder is not.
// - A file is rewritten atomically: after a crash it is either the old or the new file.
// - Encoding: as the Windows profile functions have it. A file that begins with a UTF-8 or
//   UTF-16 (little- or big-endian) byte-order mark is read in that encoding and written
//   back in it with its mark; every other file is 8-bit text in the installation's system
//   code page (CodePage::ansi()), whatever its bytes look like: no encoding is guessed.
//   An existing file keeps its line ends when written; a new file is written in the 8-bit
//   code page with CR LF line ends, as the Windows profile functions write them.
// - Values are returned and taken as UTF-8. Blanks around names and values are trimmed;
//   a value in matching double or single quotes loses them, as GetPrivateProfileString
//   does. Lines end at CR LF, LF or CR; ";" lines are comments. Where a section name
//   occurs twice, only the first section counts; where a key does, its first line.
// - A value is one line: a value written with a line break is stored up to the break, as
//   every reader would see it anyway, so no value can add keys or sections to a file.
// - A file larger than kMaxIniFileBytes is no settings file: it is neither read (it reads as
//   missing, and read() says why) nor written over.

#include "platform/Status.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The largest profile file read or written: far beyond any settings file, and small enough
// that a file that is none (a disk's worth of line ends) is refused before it is read.
inline constexpr int64_t kMaxIniFileBytes = 1024 * 1024;

// A profile file as one reading found it: its keys looked up without reading it again, with
// the same answers as IniFile's.
class IniValues
{
public:
    // The value of `key` in `section`, or `def` when the section or key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def = {}) const;
    // True when the section has the key (an empty value counts).
    bool hasKey(std::string_view section, std::string_view key) const;
    // The section's key names, upper-cased, in order of name; none when it is missing.
    std::vector<std::string> keysOf(std::string_view section) const;

private:
    friend class IniFile;
    // Section and key names upper-cased for matching; the first of each name only.
    std::map<std::string, std::map<std::string, std::string>> m_sections;
};

class IniFile
{
public:
    explicit IniFile(std::string path);

    const std::string& path() const { return m_path; }

    // Reads and parses the file once. A missing or unreadable file has no keys. Fails (bad
    // value) with tooLargeMessage(path) for a file beyond kMaxIniFileBytes.
    Result<IniValues> read() const;

    // The value of `key` in `section`, or `def` when the file, section or key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def = {}) const;

    // True when the file has the key in the section (an empty value counts).
    bool hasKey(std::string_view section, std::string_view key) const;

    // Stores `value` under `key`. Fails with "Unable to write to <path>" when the file
    // cannot be written (missing folder, read-only file or folder, disk full), and with
    // tooLargeMessage(path), leaving the file as it is, when it is beyond kMaxIniFileBytes.
    Status writeString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string m_path;
};

// The framework's text for a profile file that cannot be written.
std::string unableToWriteMessage(std::string_view path);

// The text for a profile file beyond kMaxIniFileBytes, which names it.
std::string tooLargeMessage(std::string_view path);

} // namespace platform
