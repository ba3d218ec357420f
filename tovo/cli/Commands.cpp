#include "tovo/cli/Commands.h"

#include "platform/Console.h"
#include "platform/Paths.h"
#include "tovo/app/ConsoleText.h"
#include "tovo/app/OfficeReport.h"
#include "tovo/app/Startup.h"
#include "tovo/cli/ExitCodes.h"
#include "tovo/cli/HistoryCommand.h"
#include "tovo/cli/ListDataSetsCommand.h"
#include "tovo/cli/RunCommand.h"
#include "tovo/cli/ScheduleCommand.h"
#include "tovo/cli/UpdateCommand.h"
#include "tovo/update/ProgramUpgrade.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace tovo {

const CommandEntry kCommands[5] = {
    {Command::ListDataSets, &listDataSetsCommand}, {Command::Run, &runCommand},
    {Command::History, &historyCommand},           {Command::Update, &updateCommand},
    {Command::Schedule, &scheduleCommand},
};

int runCommandLine(int argc, char** argv)
{
    // The lines go to the console the program was started from, or where its caller
    // redirected them; that console's Ctrl+C and closing reach the program either way.
    platform::useParentConsole();
    // No display is needed, so no GUI application object either.
    QCoreApplication app(argc, argv);
    useSlovenianParserTexts(app);
    // A replacement of the program's files that was interrupted is completed or undone
    // before anything else runs, as the window does in its update step.
    const InterruptedUpgrade recovered =
        recoverInterruptedUpgrade(QString::fromStdString(platform::programFolder()));
    if (!recovered.message.isEmpty())
        writeConsoleLine(stderr, recovered.message);

    // Help, the version and a command line that cannot be used are answered on the console,
    // never in a message box: a scheduled run would wait on the box with nobody to close it.
    const ParsedCommandLine parsed = parseCommandLine(QCoreApplication::arguments());
    switch (parsed.answer) {
    case ParsedCommandLine::Answer::Unusable:
        writeConsoleLine(stderr, parsed.text);
        return kExitBadCommandLine;
    case ParsedCommandLine::Answer::Help:
        writeConsole(stdout, parsed.text);
        // An administrator looks here for tovo.ini: beside the program, or in the user's own
        // data folder when the program folder cannot be written.
        writeConsoleLine(stdout, QStringLiteral("\nNastavitve (tovo.ini) in delovna mapa: %1")
                                     .arg(dataFolderFor(StartupInputs::fromProcess())));
        // Where the settings come from, last.
        writeConsoleLine(stdout, officeSettingsReport());
        return 0;
    case ParsedCommandLine::Answer::Version:
        writeConsoleLine(stdout, parsed.text);
        return 0;
    case ParsedCommandLine::Answer::Command:
        break;
    }
    for (const CommandEntry& entry : kCommands)
        if (entry.command == parsed.line.command)
            return entry.perform(parsed.line);

    writeConsole(stdout, helpText());
    return kExitBadCommandLine;
}

} // namespace tovo
