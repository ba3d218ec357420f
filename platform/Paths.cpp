/*
 * Treats paths and names as text: completes and splits them, finds the root to start browsing from
 * and compares names regardless of letter case. Only browseRootFor asks the system anything, and
 * only on Windows, when windowsDriveRoot finds no root in the path. Comparison decodes UTF-8, maps
 * characters one by one through the fixed ranges of upperChar and encodes them again, so the
 * locale plays no part.
 */
#include "platform/Paths.h"
#include "platform/CodePage.h"

#ifdef _WIN32
#include <filesystem>
#endif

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
    // "c:" means the current folder of that drive; a separator would turn it into the drive's
    // root.
    if (last == ':') {
        return result;
    }
    // A lone letter is taken for a drive: "c" becomes "c:\".
    if (result.size() == 1 && ((last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z'))) {
        return result + ":\\";
    }
#endif
    result.push_back(kPathSeparator);
    return result;
}

// Empty items are kept: "a;;b;" split at ';' gives "a", "", "b" and "". Only an empty text gives
// an empty list.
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

// "c:dir\x" gives "c:\", and "//server/share/dir" gives "\\server\share\". A path with neither a
// drive nor a complete share gives an empty text.
std::string windowsDriveRoot(std::string_view path)
{
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') {
        return std::string(path.substr(0, 2)) + "\\";
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // \\server\share: the root is the share, not the server alone.
        size_t end = 2;
        for (int part = 0; part < 2; ++part) {
            const size_t start = end;
            while (end < path.size() && !isSeparator(path[end])) {
                ++end;
            }
            if (end == start) {
                return {};
            }
            if (part == 0) {
                // For "\\server" alone this steps one past the end of the text; the second round
                // then finds an empty share and returns before `end` is used to cut the root.
                ++end; // past the separator between server and share
            }
        }
        std::string root(path.substr(0, end));
        for (char& c : root) {
            c = isSeparator(c) ? '\\' : c;
        }
        return root + "\\";
    }
    return {};
}

std::string browseRootFor(std::string_view path)
{
#ifdef _WIN32
    std::string root = windowsDriveRoot(path);
    if (root.empty()) {
        std::error_code error;
        const std::wstring current = std::filesystem::current_path(error).wstring();
        // The current folder may be on a share or unreadable, and then has no drive letter; "c:\"
        // is the last resort. The test below 0x80 keeps the narrowing to char exact.
        if (current.size() >= 2 && current[1] == L':' && current[0] < 0x80) {
            root = windowsDriveRoot(std::string{static_cast<char>(current[0]), ':'});
        }
    }
    return root.empty() ? std::string("c:\\") : root;
#else
    (void)path;
    return "/";
#endif
}

namespace {

// One character always maps to one, so "ß" (0xDF) stays as it is and does not match "SS".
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
        // 0xF7, the division sign, stands among the small letters but is none.
        return c - 0x20;
    }
    if (c == 0xFF) {
        // The capital of ÿ lies outside Latin-1, so the fixed distance does not hold for it.
        return 0x178;
    }
    // Latin Extended-A: pairs of capital and small letters, in two alternations.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        // Capitals are even here: č, 0x10D, becomes Č, 0x10C.
        return (c & 1) ? c - 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        // Capitals are odd here: ž, 0x17E, becomes Ž, 0x17D.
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
        // Both small sigmas must meet in one capital; the plain distance of 0x20 would give the
        // unassigned 0x3A2.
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
    // Identical texts need no decoding.
    if (a == b) {
        return true;
    }
    return upperForMatch(a) == upperForMatch(b);
}

// Only words the message; finding out that a link stands there is the caller's part.
std::string linkInPlaceMessage(std::string_view path)
{
    return "Datoteke " + std::string(path) +
           " ni mogoče zapisati: na njenem mestu je povezava, ne prava datoteka. Odstranite jo "
           "in poskusite znova.";
}

} // namespace platform
