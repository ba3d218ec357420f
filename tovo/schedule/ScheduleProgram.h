#pragma once
// What a scheduled run needs to start as the window would.

#include <QString>

namespace tovo {

struct ScheduleProgram
{
    QString path;   // the program file, absolute
    QString verant; // the roots as VERANT gives them
};

} // namespace tovo
