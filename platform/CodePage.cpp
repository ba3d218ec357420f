/*
 * Converts text between UTF-8 and single-byte code pages through tables held in memory. Turning a
 * byte into UTF-8 is an index into ready-made strings; the way back decodes one character at a
 * time and finds its byte by binary search. Converters are made on demand and kept in one
 * registry, while the two system choices are stored as numbers and looked up there at each call.
 * One mutex guards the registry and both numbers.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform {

namespace {

std::mutex g_mutex;
int g_ansi = 1250;
int g_oem = 852;

// Call this with g_mutex held, as the map has no lock of its own. Entries are not removed, so the
// references that get() hands out stay valid after the lock is gone.
std::map<int, std::unique_ptr<CodePage>>& registry()
{
    static std::map<int, std::unique_ptr<CodePage>> converters;
    return converters;
}

} // namespace

// Surrogates and values above 0x10FFFF are not checked here. U+010D takes the second branch and
// gives C4 8D.
void appendUtf8(char32_t ch, std::string& out)
{
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

// The lead byte is read unchecked, so `pos` must lie inside the text. `ok` is not set to true on
// success; the caller does that beforehand.
char32_t decodeUtf8(std::string_view text, size_t& pos, bool& ok)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t ch = 0;
    // The smallest character that needs this length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        ch = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        ch = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        ch = lead & 0x07;
        minimum = 0x10000;
    } else {
        ok = false;
        ++pos;
        return 0xFFFD;
    }
    // The last continuation byte must lie inside the text: with 3 bytes, a three-byte lead at
    // position 1 needs index 3 and is cut off.
    if (pos + extra >= text.size()) {
        ok = false;
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            ok = false;
            ++pos;
            return 0xFFFD;
        }
        ch = (ch << 6) | (c & 0x3F);
    }
    if (ch < minimum || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        ok = false;
        ++pos;
        return 0xFFFD;
    }
    pos += extra + 1;
    return ch;
}

bool CodePage::isValidUtf8(std::string_view bytes)
{
    bool ok = true;
    size_t pos = 0;
    while (pos < bytes.size() && ok) {
        decodeUtf8(bytes, pos, ok);
    }
    return ok;
}

CodePage::CodePage(int number) : m_number(number)
{
    if (!buildCodePageTable(number, m_toUnicode)) {
        throw std::runtime_error("Kodna stran " + std::to_string(number) +
                                 " v tem sistemu ni na voljo.");
    }
    m_fromUnicode.reserve(256);
    for (int b = 0; b < 256; ++b) {
        // Qualified because the member appendUtf8() hides the free function of that name.
        platform::appendUtf8(m_toUnicode[b], m_utf8[b]);
        m_fromUnicode.emplace_back(m_toUnicode[b], static_cast<unsigned char>(b));
    }
    // Keep the first byte of a character that two bytes share.
    std::stable_sort(m_fromUnicode.begin(), m_fromUnicode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_fromUnicode.erase(
        std::unique(m_fromUnicode.begin(), m_fromUnicode.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }),
        m_fromUnicode.end());
}

const CodePage& CodePage::get(int number)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& converters = registry();
    auto it = converters.find(number);
    if (it == converters.end()) {
        // The constructor is private, hence the plain new. If it throws, nothing has been stored
        // and a later call tries again.
        it = converters.emplace(number, std::unique_ptr<CodePage>(new CodePage(number))).first;
    }
    return *it->second;
}

const CodePage& CodePage::ansi()
{
    int number;
    {
        // The lock must end before get(), which takes the same non-recursive mutex; holding it
        // across the call would deadlock.
        std::lock_guard<std::mutex> lock(g_mutex);
        number = g_ansi;
    }
    return get(number);
}

const CodePage& CodePage::oem()
{
    int number;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        number = g_oem;
    }
    return get(number);
}

Status CodePage::setSystemCodePages(int ansiNumber, int oemNumber)
{
    // Build both first so that an unknown number leaves the previous choice in force.
    try {
        get(ansiNumber);
        get(oemNumber);
    } catch (const std::runtime_error& e) {
        return Status::error(e.what());
    }
    // Locked only now, since get() above locks the same mutex. Both numbers change under one lock.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ansi = ansiNumber;
    g_oem = oemNumber;
    return {};
}

void CodePage::appendUtf8(std::string_view bytes, std::string& out) const
{
    for (unsigned char b : bytes) {
        // Only a byte that stands for itself takes the short way; a code page may give a low byte
        // another character.
        if (b < 0x80 && m_toUnicode[b] == b) {
            out.push_back(static_cast<char>(b));
        } else {
            out += m_utf8[b];
        }
    }
}

std::string CodePage::toUtf8(std::string_view bytes) const
{
    std::string out;
    out.reserve(bytes.size());
    appendUtf8(bytes, out);
    return out;
}

int CodePage::fromUnicode(char32_t ch) const
{
    auto it = std::lower_bound(m_fromUnicode.begin(), m_fromUnicode.end(), ch,
                               [](const auto& entry, char32_t c) { return entry.first < c; });
    // lower_bound stops at the first entry not below `ch`, which may be a greater character, so
    // equality is still to be tested.
    if (it == m_fromUnicode.end() || it->first != ch) {
        return -1;
    }
    return it->second;
}

std::string CodePage::fromUtf8(std::string_view utf8, bool* lossless) const
{
    std::string out;
    out.reserve(utf8.size());
    bool allMapped = true;
    size_t pos = 0;
    while (pos < utf8.size()) {
        bool ok = true;
        const char32_t ch = decodeUtf8(utf8, pos, ok);
        // A malformed byte skips the look-up. As decodeUtf8() moves on by one byte, a text ending
        // in E2 82 gives two question marks.
        const int b = ok ? fromUnicode(ch) : -1;
        if (b < 0) {
            allMapped = false;
            out.push_back('?');
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    if (lossless) {
        *lossless = allMapped;
    }
    return out;
}

} // namespace platform
