/*
 * Fills the table by converting each byte value on its own with the Win32 converter, once Windows
 * has confirmed the code page number.
 */
#include "platform/CodePage.h"

#include <windows.h>

namespace platform {

bool buildCodePageTable(int number, std::array<char32_t, 256>& table)
{
    if (!IsValidCodePage(static_cast<UINT>(number))) {
        return false;
    }
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {};
        const int n = MultiByteToWideChar(static_cast<UINT>(number), 0, &in, 1, out, 2);
        // A failed conversion (0) or a result of two UTF-16 units falls back to the byte's own
        // value.
        table[b] = n == 1 ? static_cast<char32_t>(out[0]) : static_cast<char32_t>(b);
    }
    return true;
}

} // namespace platform
