#pragma once
// The command-line modes of a program that is also a window. On Windows such a program
// starts without a console of its own: its lines reach the command prompt it was started
// from only once it joins that console, and the console shows Slovenian letters only when
// it is written in UTF-16. Elsewhere both are what the terminal does anyway.

#include <cstdio>
#include <string_view>

namespace platform {

// Joins the console of the process that started the program, so that the console's Ctrl+C,
// Ctrl+Break and closing reach it (platform::StopSignals), and points the standard output
// and error that are not redirected already (to a file or a pipe, as a scheduled task does)
// at that console. Does nothing where the program was not started from a console, and
// outside Windows.
void useParentConsole();

// True when the stream is a terminal (a console window), false when it goes to a file or a
// pipe: a line rewritten in place is written only to a terminal.
bool isTerminal(std::FILE* stream);

// Writes UTF-8 text to the stream: to a console as UTF-16, anywhere else as the bytes.
void writeText(std::FILE* stream, std::string_view utf8);

} // namespace platform
