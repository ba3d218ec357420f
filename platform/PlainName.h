#pragma once
// A name that comes from outside (a data set, a transfer code, an update information file)
// and becomes the name of a file or folder that we create or look for: it must stay one
// plain name in its folder on every system the program runs on or talks to.

#include <string_view>

namespace platform {

// True when `utf8` is one plain name under Windows' rules, which are the strictest of the
// systems involved: valid UTF-8; not empty; at most 255 UTF-16 units; no control character
// (C0, DEL, C1); none of / \ : < > " | ? *; no ".." anywhere; no leading blank, no trailing
// blank or dot; not a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, with
// or without an extension, in any case).
bool isPlainName(std::string_view utf8);

} // namespace platform
