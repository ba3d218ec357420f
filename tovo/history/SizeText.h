#pragma once
// The one way a size reaches the clerk, in the window and on the console: "72,8 MB".

#include <QString>

namespace tovo {

// A size in bytes as the clerk reads it: whole bytes below 1 000 ("532 B"), otherwise one
// decimal with a decimal comma in kB, MB or GB of 1 000, 1 000 000 and 1 000 000 000 bytes
// ("1,5 kB", "72,8 MB", "1,2 GB"); "–" for a size that is not known (negative).
QString sizeText(qint64 bytes);

} // namespace tovo
