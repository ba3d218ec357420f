/*
 * Reads integers from text and trims blanks, independent of the locale. parseInteger walks the
 * text once, over blanks, sign and base prefix, and then has digitValue judge each remaining
 * character, so that one foreign character refuses the whole text.
 */
#include "platform/Text.h"

namespace platform {

namespace {

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<int32_t> parseInteger(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    bool hex = false;
    if (pos < text.size() && text[pos] == '$') {
        hex = true;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        hex = true;
        pos += 2;
    }
    // Reached by "-", "$" and "0x" as well as by an empty text.
    if (pos == text.size()) {
        return std::nullopt; // no digits at all
    }
    // Hexadecimal takes the full 32 bits ("$FFFFFFFF" is -1); decimal stays in the signed range.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    // 64 bits leave room for one step past the limit: 0xFFFFFFFF * 16 + 15 still fits, so checking
    // after each digit is early enough.
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos], hex);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    auto result = static_cast<uint32_t>(value);
    if (negative) {
        // Unsigned negation wraps: 2147483648 stays 0x80000000 and reads as -2147483648, and
        // "-$FFFFFFFF" gives 1.
        result = 0u - result;
    }
    return static_cast<int32_t>(result);
}

std::string_view trimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(' ');
    // A view into the caller's characters, valid only as long as they are.
    return text.substr(first, last - first + 1);
}

} // namespace platform
