#pragma once
// Messages as the person reads them: a "\r" of a message (alone or before "\n") is a line
// break, in a message box and on a terminal alike; text on a terminal is UTF-8 (UTF-16 on a
// Windows console), written at once.

#include <QString>

#include <cstdio>

namespace tovo {

// "\r\n" and a lone "\r" become "\n", as a message box shows them.
QString displayedText(const QString& text);

// Text on a terminal or wherever the caller redirected the stream.
void writeConsole(std::FILE* stream, const QString& text);

// One message as a line on a terminal, its line breaks shown as in a message box.
void writeConsoleLine(std::FILE* stream, const QString& text);

} // namespace tovo
