#include "tovo/cli/ListDataSetsCommand.h"

#include "tovo/app/ConsoleText.h"
#include "tovo/app/DataSets.h"
#include "tovo/app/Startup.h"
#include "tovo/cli/CommandLine.h"

#include <cstdio>

namespace tovo {

int listDataSetsCommand(const CommandLine& line)
{
    QString root;
    if (line.root) {
        root = *line.root;
    } else {
        const Startup startup = startUp(StartupInputs::fromProcess());
        if (startup.verantMissing()) {
            writeConsoleLine(stderr, kVerantMissing);
            return 1;
        }
        root = startup.firstRoot;
    }
    for (const QString& name : listDataSets(heldRoot(root)))
        writeConsoleLine(stdout, name);
    return 0;
}

} // namespace tovo
