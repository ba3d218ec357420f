#pragma once
// What every program sets for the whole process before Qt starts.

namespace desktop {

// Called first in main, before any Qt object exists and before any thread starts.
void prepareProcess();

} // namespace desktop
