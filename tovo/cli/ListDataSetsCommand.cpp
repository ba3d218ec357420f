/*
 * Prints the names of one root's data sets, one a line; start-up runs only when no --root is
 * given, so with it a missing VERANT does not matter.
 */
#include "tovo/cli/ListDataSetsCommand.h"

#include "tovo/app/ConsoleText.h"
#include "tovo/app/DataSets.h"
#include "tovo/app/Startup.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/DataSetChoice.h"
#include "tovo/cli/ExitCodes.h"

#include <cstdio>

namespace tovo {

int listDataSetsCommand(const CommandLine& line)
{
    if (const int problem = checkRootOption(line); problem != 0)
        return problem;
    QString root;
    if (line.root) {
        root = *line.root;
    } else {
        const Startup startup = startUp(StartupInputs::fromProcess());
        if (startup.verantMissing()) {
            writeConsoleLine(stderr, kVerantMissing);
            return kExitConfiguration;
        }
        root = startup.firstRoot;
    }
    // Names are written untrimmed; a root without data sets prints nothing and still gives 0.
    for (const QString& name : listDataSets(heldRoot(root)))
        writeConsoleLine(stdout, name);
    return 0;
}

} // namespace tovo
