#include "platform/CodePage.h"

#include <cstring>
#include <iconv.h>
#include <string>

namespace platform {

bool buildCodePageTable(int number, std::array<char32_t, 256>& table)
{
    const std::string name = "CP" + std::to_string(number);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset the shift state
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) || outLeft != sizeof out - 4) {
            // Undefined in this code page: Windows passes such a byte through as the code
            // point of the same value, and so do we.
            table[b] = static_cast<char32_t>(b);
        } else {
            table[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                             (static_cast<uint32_t>(out[3]) << 24));
        }
    }
    iconv_close(cd);
    return true;
}

} // namespace platform
