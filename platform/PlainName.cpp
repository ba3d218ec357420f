/*
 * Decides whether a UTF-8 text can serve as one file or folder name. isPlainName makes its cheap
 * checks on the raw bytes, then walks the text with nextCodePoint, judging each character and
 * counting its UTF-16 units in the same pass, and asks isDeviceName last. Malformed input needs no
 * branch of its own, because the decoder's -1 falls under the control-character test.
 */
#include "platform/PlainName.h"

#include <array>
#include <cctype>
#include <string>

namespace platform {

namespace {

constexpr std::size_t kMaxUtf16Units = 255;

// Decodes one code point of `text` at `pos`, moving `pos` past it; -1 for a malformed or
// overlong sequence.
long nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    long value = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return -1;
    }
    for (int k = 0; k < extra; ++k) {
        if (pos >= text.size())
            return -1;
        const auto next = static_cast<unsigned char>(text[pos++]);
        if ((next & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (next & 0x3F);
    }
    static constexpr std::array<long, 4> kLowest{0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF decode to 0x2F, a slash, but two bytes must give at least 0x80, so the pair
    // is refused. Surrogates are no characters of their own in UTF-8.
    if (value < kLowest[static_cast<std::size_t>(extra)] || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return value;
}

bool isDeviceName(std::string_view name)
{
    // The part before the first dot decides, and blanks at its end do not count: "con .tar.gz"
    // gives "con ", then "CON".
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& ch : stem)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device)
            return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           std::isdigit(static_cast<unsigned char>(stem[3]));
}

} // namespace

bool isPlainName(std::string_view utf8)
{
    if (utf8.empty() || utf8.find("..") != std::string_view::npos || utf8.front() == ' ' ||
        utf8.back() == ' ' || utf8.back() == '.')
        return false;
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const long ch = nextCodePoint(utf8, pos);
        if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0))
            return false; // control characters, and -1 for malformed UTF-8
        if (ch < 0x80 &&
            std::string_view("/\\:<>\"|?*").find(static_cast<char>(ch)) != std::string_view::npos)
            return false;
        // Code points from 0x10000 take a surrogate pair, so 128 emoji make 256 units and are
        // refused.
        units += ch >= 0x10000 ? 2 : 1;
    }
    return units <= kMaxUtf16Units && !isDeviceName(utf8);
}

} // namespace platform
