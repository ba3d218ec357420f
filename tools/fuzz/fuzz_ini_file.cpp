// Any bytes as a profile file: values are read from it; a value written lands under its key
// and reads back, while every other key reads as it did before.
#include "FuzzFile.h"
#include "platform/IniFile.h"

#include <strings.h>

namespace {

const char* const kSections[] = {"Setup", "Install", "setup", "Mail"};
const char* const kKeys[] = {"Pot", "Ime", "DataSet", "pot"};
constexpr char kValue[] = "C:\\KARVEN\\FIRMA24.P";
constexpr char kMissing[] = "\x01missing";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::IniFile ini(fuzz::writeInput("tovo-fuzz-ini", data, size));
    std::string before[4][4];
    bool had[4][4];
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k) {
            before[s][k] = ini.readString(kSections[s], kKeys[k], kMissing);
            had[s][k] = ini.hasKey(kSections[s], kKeys[k]);
            // A value is one line of at most 2047 characters.
            if (before[s][k].find_first_of("\r\n") != std::string::npos)
                std::abort();
            if (had[s][k] != (before[s][k] != kMissing) && before[s][k] != kMissing)
                std::abort();
        }
    if (!ini.writeString("Setup", "Pot", kValue))
        std::abort();
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k) {
            const bool written =
                strcasecmp(kSections[s], "Setup") == 0 && strcasecmp(kKeys[k], "Pot") == 0;
            const std::string now = ini.readString(kSections[s], kKeys[k], kMissing);
            if (written ? now != kValue : now != before[s][k])
                std::abort();
            if (ini.hasKey(kSections[s], kKeys[k]) != (written || had[s][k]))
                std::abort();
        }
    return 0;
}
