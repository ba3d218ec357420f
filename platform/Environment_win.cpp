#include "platform/Environment.h"

#include "platform/WideText_win.h"

namespace platform {

std::string readEnvironment(const char* name)
{
    if (!name) {
        return {};
    }
    const std::wstring wideName = toWide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
        if (n == 0) {
            return {}; // not set, or empty
        }
        if (n < value.size()) {
            value.resize(n);
            return fromWide(value);
        }
        value.resize(n); // n is the size needed, terminating zero included
    }
}

} // namespace platform
