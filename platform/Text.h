#pragma once
// Text helpers with exact rules for the conversions that the settings files and the tables
// rely on (numbers, trimming): what a workstation wrote must read back the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An integer as the settings and the mail request files write it: optional blanks, an
// optional sign, then decimal digits, or hexadecimal digits after "$", "0x" or "0X".
// Anything else (also an empty text, trailing garbage or a value outside 32 bits) gives
// nothing. Decimal values lie in -2147483648..2147483647; hexadecimal ones may use all 32
// bits and then read as the signed value of those bits ("$FFFFFFFF" is -1).
// Blanks are code 32 only; a tab is garbage.
std::optional<int32_t> parseInteger(std::string_view text);

// Leading and trailing blanks (code 32 only) removed.
std::string_view trimBlanks(std::string_view text);

} // namespace platform
