#include "platform/Paths.h"
#include "platform/CodePage.h"

namespace platform {

std::string addBackslash(std::string_view path)
{
    std::string result(path);
    if (result.empty()) {
        return result;
    }
    const char last = result.back();
    if (last == kPathSeparator) {
        return result;
    }
#ifdef _WIN32
    if (last == ':') {
        return result;
    }
    if (result.size() == 1 && ((last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z'))) {
        return result + ":\\";
    }
#endif
    result.push_back(kPathSeparator);
    return result;
}

std::vector<std::string> splitList(std::string_view text, char separator)
{
    std::vector<std::string> items;
    if (text.empty()) {
        return items;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            items.emplace_back(text.substr(start));
            return items;
        }
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

namespace {

char32_t upperChar(char32_t c)
{
    if (c >= 'a' && c <= 'z') {
        return c - 0x20;
    }
    if (c < 0x80) {
        return c;
    }
    // Latin-1
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    // Latin Extended-A: pairs of capital and small letters, in two alternations.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return (c & 1) ? c - 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c & 1) ? c : c - 1;
    }
    if (c == 0x131) {
        return 'I'; // dotless i
    }
    if (c == 0x17F) {
        return 'S'; // long s
    }
    // Greek
    if (c == 0x3C2) {
        return 0x3A3; // final sigma
    }
    if (c >= 0x3B1 && c <= 0x3CB) {
        return c - 0x20;
    }
    if (c == 0x3AC) {
        return 0x386;
    }
    if (c >= 0x3AD && c <= 0x3AF) {
        return c - 0x25;
    }
    if (c == 0x3CC) {
        return 0x38C;
    }
    if (c == 0x3CD || c == 0x3CE) {
        return c - 0x3F;
    }
    // Cyrillic
    if (c >= 0x430 && c <= 0x44F) {
        return c - 0x20;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return c;
}

} // namespace

std::string upperForMatch(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        bool ok = true;
        const char32_t c = decodeUtf8(text, pos, ok);
        if (!ok) {
            // Not UTF-8: keep the byte as it is, so different names stay different.
            out.append(text.substr(start, pos - start));
            continue;
        }
        appendUtf8(upperChar(c), out);
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a == b) {
        return true;
    }
    return upperForMatch(a) == upperForMatch(b);
}

} // namespace platform
