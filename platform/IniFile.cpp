#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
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

// A profile file split into lines. Lines keep their original bytes so that a write
// changes only the line it has to.
class IniDocument
{
public:
    struct Line
    {
        std::string raw;  // bytes as in the file, without the line end
        std::string eol;  // "\r\n", "\n", "\r" or nothing on a last line
        std::string text; // UTF-8
    };

    void parse(std::string_view bytes)
    {
        if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            m_bom = true;
            m_utf8 = true;
            bytes.remove_prefix(kUtf8Bom.size());
        } else {
            // Plain ASCII stays with the 8-bit code page so that the Windows program reads
            // whatever this one adds later.
            bool ascii = true;
            for (unsigned char c : bytes) {
                if (c >= 0x80) {
                    ascii = false;
                    break;
                }
            }
            m_utf8 = !ascii && CodePage::isValidUtf8(bytes);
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
        if (m_bom) {
            out += kUtf8Bom;
        }
        for (const Line& line : m_lines) {
            out += line.raw;
            out += line.eol;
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
        return m_utf8 ? raw : CodePage::ansi().toUtf8(raw);
    }

    std::string encode(const std::string& text) const
    {
        return m_utf8 ? text : CodePage::ansi().fromUtf8(text);
    }

    std::vector<Line> m_lines;
    std::string m_eol = "\r\n"; // as the Windows program writes its files
    bool m_eolSeen = false;
    bool m_utf8 = false;
    bool m_bom = false;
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

std::optional<IniDocument> load(const std::string& path)
{
    if (!fileExists(path)) {
        return std::nullopt;
    }
    Result<std::string> bytes = readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    IniDocument document;
    document.parse(*bytes);
    return document;
}

} // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path)) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const
{
    const std::optional<IniDocument> document = load(m_path);
    if (!document) {
        return std::string(def);
    }
    const auto header = document->findSection(section);
    if (!header) {
        return std::string(def);
    }
    const auto line = document->findKey(*header, key);
    if (!line) {
        return std::string(def);
    }
    return capValue(IniDocument::keyValue(document->line(*line).text));
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    const std::optional<IniDocument> document = load(m_path);
    if (!document) {
        return false;
    }
    const auto header = document->findSection(section);
    return header && document->findKey(*header, key);
}

Status IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // A value is one line: a line break would end it there for every reader and could
    // smuggle further keys into the file, so the value stops at the first one.
    value = value.substr(0, value.find_first_of("\r\n"));

    IniDocument document;
    const bool existed = fileExists(m_path);
    if (existed) {
        Result<std::string> bytes = readFile(m_path);
        if (!bytes) {
            return Status::error(unableToWriteMessage(m_path));
        }
        document.parse(*bytes);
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

    if (!writeFileAtomically(m_path, document.bytes())) {
        return Status::error(unableToWriteMessage(m_path));
    }
    return {};
}

std::string unableToWriteMessage(std::string_view path)
{
    return "Unable to write to " + std::string(path);
}

} // namespace platform
