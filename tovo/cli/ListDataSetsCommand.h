#pragma once
// `tovo --list-data-sets [--root ROOT]`: the data sets of a root, one a line, as the window's
// list shows them. Without --root the first root of VERANT.

namespace tovo {

struct CommandLine;

// 0; 1 without --root and without VERANT (the message on standard error).
int listDataSetsCommand(const CommandLine& line);

} // namespace tovo
