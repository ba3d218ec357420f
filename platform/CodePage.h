#pragma once
// Conversion between UTF-8 and the single-byte code pages the accounting data use:
// the OEM code page of the table files (852) and the Windows 8-bit "system" code page
// of INI files and mail texts (1250). The tables are built once per code page from the
// operating system's converter (iconv here, the Win32 conversion functions on Windows),
// so converting a field costs a table look-up per byte.

#include "platform/Status.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CodePage
{
public:
    // The converter of a code page number (852, 1250, 437, ...). Converters are built on
    // first use and live for the whole process. Throws std::runtime_error when the system
    // does not know the code page.
    static const CodePage& get(int number);

    // The installation's 8-bit "system" code page (default 1250) and OEM code page
    // (default 852). Set once at start from the installation settings; a code page that the
    // system does not know fails (naming it) and leaves the previous choice in force.
    static const CodePage& ansi();
    static const CodePage& oem();
    static Status setSystemCodePages(int ansiNumber, int oemNumber);

    int number() const { return m_number; }

    // Bytes in this code page to UTF-8. Every byte has a character; bytes that the code
    // page leaves undefined map to the code point of the same value, as Windows does.
    std::string toUtf8(std::string_view bytes) const;
    void appendUtf8(std::string_view bytes, std::string& out) const;

    // UTF-8 to bytes in this code page. A character the code page cannot hold becomes
    // '?'; `lossless` (when given) tells whether that happened. Invalid UTF-8 bytes are
    // taken as one character each and also become '?'.
    std::string fromUtf8(std::string_view utf8, bool* lossless = nullptr) const;

    char32_t toUnicode(unsigned char byte) const { return m_toUnicode[byte]; }
    // The byte of a character, or -1 when this code page has none.
    int fromUnicode(char32_t ch) const;

    // True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
    static bool isValidUtf8(std::string_view bytes);

    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

private:
    explicit CodePage(int number);

    int m_number;
    std::array<char32_t, 256> m_toUnicode{};
    std::array<std::string, 256> m_utf8{}; // pre-encoded UTF-8 of every byte
    std::vector<std::pair<char32_t, unsigned char>> m_fromUnicode; // sorted by character
};

// Builds the table of one code page with the system's converter; false when unknown.
// Implemented in CodePage_posix.cpp / CodePage_win.cpp.
bool buildCodePageTable(int number, std::array<char32_t, 256>& table);

// UTF-8 helpers shared by the converters.
void appendUtf8(char32_t ch, std::string& out);
// Decodes one character at `pos`; advances `pos`. Returns U+FFFD and advances one byte on
// malformed input, setting `ok` to false.
char32_t decodeUtf8(std::string_view text, size_t& pos, bool& ok);

} // namespace platform
