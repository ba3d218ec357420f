#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <map>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
// The Windows read buffer holds 2048 characters with the terminating zero.
constexpr size_t kMaxValueUnits = 2047;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The encodings the Windows profile functions tell apart: a byte-order mark names UTF-8 or
// UTF-16; every other file is 8-bit text in the system code page, whatever its bytes
// happen to look like (in code page 1250 "ČŠ" is also well-formed UTF-8).
enum class Encoding
{
    Ansi,
    Utf8Bom,
    Utf16Le,
    Utf16Be
};

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unitAt = [&](size_t i) {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) { // an odd last byte is no character
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate
        }
        appendUtf8(c, out);
    }
    return out;
}

std::string utf8ToUtf16(std::string_view text, bool bigEndian)
{
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](char32_t unit) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        bool ok = true;
        const char32_t c = decodeUtf8(text, pos, ok);
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// A profile file split into lines. Lines keep their original bytes so that a write
// changes only the line it has to.
class IniDocument
{
public:
    struct Line
    {
        std::string raw;  // as in the file (UTF-16 as UTF-8), without the line end
        std::string eol;  // "\r\n", "\n", "\r" or nothing on a last line
        std::string text; // UTF-8
    };

    void parse(std::string_view bytes)
    {
        std::string wide; // a UTF-16 file's text as UTF-8
        if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            m_encoding = Encoding::Utf8Bom;
            bytes.remove_prefix(kUtf8Bom.size());
        } else if (bytes.substr(0, 2) == kUtf16LeBom || bytes.substr(0, 2) == kUtf16BeBom) {
            m_encoding = bytes.substr(0, 2) == kUtf16LeBom ? Encoding::Utf16Le : Encoding::Utf16Be;
            wide = utf16ToUtf8(bytes.substr(2), m_encoding == Encoding::Utf16Be);
            bytes = wide;
        }
        size_t pos = 0;
        while (pos < bytes.size()) {
            const size_t end = bytes.find_first_of("\r\n", pos);
            Line line;
            if (end == std::string_view::npos) {
                line.raw = std::string(bytes.substr(pos));
                pos = bytes.size();
            } else {
                line.raw = std::string(bytes.substr(pos, end - pos));
                const size_t eolLength =
                    (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2
                                                                                             : 1;
                line.eol = std::string(bytes.substr(end, eolLength));
                pos = end + eolLength;
                if (!m_eolSeen) {
                    m_eol = line.eol; // new lines follow the file's own line ends
                    m_eolSeen = true;
                }
            }
            line.text = decode(line.raw);
            m_lines.push_back(std::move(line));
        }
    }

    std::string bytes() const
    {
        std::string out;
        for (const Line& line : m_lines) {
            out += line.raw;
            out += line.eol;
        }
        switch (m_encoding) {
        case Encoding::Ansi:
            return out;
        case Encoding::Utf8Bom:
            return std::string(kUtf8Bom) + out;
        case Encoding::Utf16Le:
            return std::string(kUtf16LeBom) + utf8ToUtf16(out, false);
        case Encoding::Utf16Be:
            return std::string(kUtf16BeBom) + utf8ToUtf16(out, true);
        }
        return out;
    }

    // Index of the header line of the first section of that name.
    std::optional<size_t> findSection(std::string_view section) const
    {
        const std::string wanted = upperForMatch(trimmed(section));
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (auto name = sectionName(m_lines[i].text); name && upperForMatch(*name) == wanted) {
                return i;
            }
        }
        return std::nullopt;
    }

    // One past the last line of the section whose header is at `header`.
    size_t sectionEnd(size_t header) const
    {
        size_t i = header + 1;
        while (i < m_lines.size() && !sectionName(m_lines[i].text)) {
            ++i;
        }
        return i;
    }

    // Index of the first line of the key in the section whose header is at `header`.
    std::optional<size_t> findKey(size_t header, std::string_view key) const
    {
        const std::string wanted = upperForMatch(trimmed(key));
        const size_t end = sectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            if (auto name = keyName(m_lines[i].text); name && upperForMatch(*name) == wanted) {
                return i;
            }
        }
        return std::nullopt;
    }

    const Line& line(size_t i) const { return m_lines[i]; }

    void setText(size_t i, std::string text)
    {
        m_lines[i].raw = encode(text);
        m_lines[i].text = std::move(text);
    }

    void insert(size_t at, std::string text)
    {
        if (at > 0 && m_lines[at - 1].eol.empty()) {
            m_lines[at - 1].eol = m_eol; // the old last line gets its line end now
        }
        Line line;
        line.raw = encode(text);
        line.text = std::move(text);
        line.eol = m_eol;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }

    size_t lineCount() const { return m_lines.size(); }

    static std::optional<std::string_view> sectionName(std::string_view text)
    {
        text = trimmed(text);
        if (text.empty() || text.front() != '[') {
            return std::nullopt;
        }
        text.remove_prefix(1);
        const size_t close = text.find(']');
        return trimmed(close == std::string_view::npos ? text : text.substr(0, close));
    }

    static std::optional<std::string_view> keyName(std::string_view text)
    {
        text = trimmed(text);
        if (text.empty() || text.front() == ';' || text.front() == '[') {
            return std::nullopt;
        }
        return trimmed(text.substr(0, text.find('=')));
    }

    // The value of a key line: blanks trimmed, one pair of matching quotes removed.
    static std::string_view keyValue(std::string_view text)
    {
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            return {};
        }
        std::string_view value = trimmed(text.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }

private:
    std::string decode(const std::string& raw) const
    {
        return m_encoding == Encoding::Ansi ? CodePage::ansi().toUtf8(raw) : raw;
    }

    std::string encode(const std::string& text) const
    {
        return m_encoding == Encoding::Ansi ? CodePage::ansi().fromUtf8(text) : text;
    }

    std::vector<Line> m_lines;
    std::string m_eol = "\r\n"; // as the Windows profile functions write a new file
    bool m_eolSeen = false;
    Encoding m_encoding = Encoding::Ansi;
};

// Cuts a UTF-8 value after as many UTF-16 units as the Windows buffer holds, never inside
// a character.
std::string capValue(std::string_view value)
{
    size_t units = 0;
    size_t pos = 0;
    while (pos < value.size()) {
        const size_t start = pos;
        bool ok = true;
        const char32_t c = decodeUtf8(value, pos, ok);
        units += c >= 0x10000 ? 2 : 1;
        if (units > kMaxValueUnits) {
            return std::string(value.substr(0, start));
        }
    }
    return std::string(value);
}

// What a reading of a profile file found.
enum class Found
{
    Nothing,  // missing or unreadable: no keys
    TooLarge, // beyond kMaxIniFileBytes: neither read nor written
    Bytes
};

// The file's bytes, when it is there and within the bound. The size is looked at before a
// byte is read, and once more after (a file may grow in between).
Found fileBytes(const std::string& path, std::string& bytes)
{
    if (!fileExists(path)) {
        return Found::Nothing;
    }
    if (fileSize(path) > kMaxIniFileBytes) {
        return Found::TooLarge;
    }
    Result<std::string> read = readFile(path);
    if (!read) {
        return Found::Nothing;
    }
    if (static_cast<int64_t>(read->size()) > kMaxIniFileBytes) {
        return Found::TooLarge;
    }
    bytes = std::move(*read);
    return Found::Bytes;
}

} // namespace

std::string IniValues::readString(std::string_view section, std::string_view key,
                                  std::string_view def) const
{
    const auto found = m_sections.find(upperForMatch(trimmed(section)));
    if (found == m_sections.end()) {
        return std::string(def);
    }
    const auto value = found->second.find(upperForMatch(trimmed(key)));
    return value == found->second.end() ? std::string(def) : value->second;
}

bool IniValues::hasKey(std::string_view section, std::string_view key) const
{
    const auto found = m_sections.find(upperForMatch(trimmed(section)));
    return found != m_sections.end() && found->second.count(upperForMatch(trimmed(key))) > 0;
}

std::vector<std::string> IniValues::keysOf(std::string_view section) const
{
    std::vector<std::string> keys;
    const auto found = m_sections.find(upperForMatch(trimmed(section)));
    if (found != m_sections.end())
        for (const auto& entry : found->second)
            keys.push_back(entry.first);
    return keys;
}

Result<IniValues> IniFile::read() const
{
    IniValues values;
    std::string bytes;
    switch (fileBytes(m_path, bytes)) {
    case Found::Nothing:
        return values;
    case Found::TooLarge:
        return Status::badValue(tooLargeMessage(m_path));
    case Found::Bytes:
        break;
    }
    IniDocument document;
    document.parse(bytes);
    // The first section of a name counts, and in it the first line of a key.
    std::map<std::string, std::string>* section = nullptr;
    for (size_t i = 0; i < document.lineCount(); ++i) {
        const std::string& text = document.line(i).text;
        if (const auto name = IniDocument::sectionName(text)) {
            const auto [at, added] = values.m_sections.try_emplace(upperForMatch(*name));
            section = added ? &at->second : nullptr;
        } else if (const auto key = IniDocument::keyName(text); key && section) {
            section->try_emplace(upperForMatch(*key), capValue(IniDocument::keyValue(text)));
        }
    }
    return values;
}

IniFile::IniFile(std::string path) : m_path(std::move(path)) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const
{
    const Result<IniValues> values = read();
    return values ? values->readString(section, key, def) : std::string(def);
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    const Result<IniValues> values = read();
    return values && values->hasKey(section, key);
}

Status IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // A value is one line: a line break would end it there for every reader and could
    // smuggle further keys into the file, so the value stops at the first one.
    value = value.substr(0, value.find_first_of("\r\n"));

    IniDocument document;
    if (fileExists(m_path)) {
        std::string bytes;
        switch (fileBytes(m_path, bytes)) {
        case Found::Nothing:
            return Status::error(unableToWriteMessage(m_path));
        case Found::TooLarge:
            return Status::badValue(tooLargeMessage(m_path));
        case Found::Bytes:
            break;
        }
        document.parse(bytes);
    }

    const std::string keyText(trimmed(key));
    if (const auto header = document.findSection(section)) {
        if (const auto found = document.findKey(*header, key)) {
            // Keep the key as the file spells it and everything up to "=".
            const std::string& text = document.line(*found).text;
            const size_t equals = text.find('=');
            document.setText(*found, (equals == std::string::npos ? text : text.substr(0, equals)) +
                                         "=" + std::string(value));
        } else {
            size_t at = document.sectionEnd(*header);
            while (at > *header + 1 && trimmed(document.line(at - 1).text).empty()) {
                --at; // behind the section's last line, before the blank lines
            }
            document.insert(at, keyText + "=" + std::string(value));
        }
    } else {
        document.insert(document.lineCount(), "[" + std::string(trimmed(section)) + "]");
        document.insert(document.lineCount(), keyText + "=" + std::string(value));
    }

    if (const Status written = writeFileAtomically(m_path, document.bytes()); !written) {
        return Status::of(written.kind(), unableToWriteMessage(m_path))
            .withDetail(written.detail());
    }
    return {};
}

std::string unableToWriteMessage(std::string_view path)
{
    return "Unable to write to " + std::string(path);
}

std::string tooLargeMessage(std::string_view path)
{
    return "Datoteka z nastavitvami " + std::string(path) +
           " je prevelika (več kot 1 MB), zato je program ne prebere in vanjo ne piše. "
           "Preverite jo ali jo nadomestite.";
}

} // namespace platform
