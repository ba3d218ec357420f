#include "tovo/cli/DataSetChoice.h"

#include "platform/Paths.h"

#include "tovo/app/ConsoleText.h"
#include "tovo/app/DataSets.h"
#include "tovo/app/Startup.h"
#include "tovo/app/StartupChoice.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/ExitCodes.h"

#include <cstdio>

namespace tovo {

int checkRootOption(const CommandLine& line)
{
    // Roots are held in upper case and found again whatever the case of their folders.
    if (!line.root || platform::folderExists(heldRoot(*line.root).toStdString()))
        return 0;
    writeConsoleLine(stderr, QStringLiteral("--root: mape %1 ni.").arg(*line.root));
    return kExitBadCommandLine;
}

int chooseFromCommandLine(const CommandLine& line, const Startup& startup, StartupChoice& choice)
{
    if (startup.verantMissing()) {
        writeConsoleLine(stderr, kVerantMissing);
        return kExitConfiguration;
    }
    if (const int problem = checkRootOption(line); problem != 0)
        return problem;
    choice = chooseAtStartup(startup);

    // --root picks a root as the root selector does: it is listed and becomes the chosen
    // root; the remembered data set stays chosen when that root lists it.
    if (line.root) {
        const QString root = heldRoot(*line.root);
        choice.listedRoot = choice.root = choice.rootText = root;
        choice.dataSetList = listDataSets(root);
        choice.selectedRow = indexIgnoringCase(choice.dataSetList, choice.dataSet);
    }
    if (line.dataSet) {
        const QString& wanted = *line.dataSet;
        choice.selectedRow = -1;
        for (int k = 0; k < choice.dataSetList.size(); ++k) {
            if (choice.dataSetList.at(k).compare(wanted, Qt::CaseInsensitive) == 0 ||
                choice.dataSetList.at(k).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
                choice.selectedRow = k;
            }
        }
        if (choice.selectedRow < 0) {
            writeConsoleLine(
                stderr,
                QStringLiteral("--data-set: v %1 ni podatkov %2.").arg(choice.listedRoot, wanted));
            return kExitBadCommandLine;
        }
        choice.dataSet = choice.dataSetList.at(choice.selectedRow);
    }
    return 0;
}

} // namespace tovo
