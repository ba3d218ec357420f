#include "tovo/core/ProgramFormats.h"

namespace tovo {

ProgramFormats& programFormats()
{
    static ProgramFormats formats;
    return formats;
}

} // namespace tovo
