#include "tovo/app/StartupChoice.h"

#include "platform/Paths.h"
#include "tovo/app/DataSets.h"
#include "tovo/app/Startup.h"

namespace tovo {

int indexIgnoringCase(const QStringList& list, const QString& name)
{
    for (int k = 0; k < list.size(); ++k) {
        if (list.at(k).compare(name, Qt::CaseInsensitive) == 0) {
            return k;
        }
    }
    return -1;
}

StartupChoice chooseAtStartup(const QStringList& roots, const QString& firstRoot,
                              const QString& root, const QString& dataSet)
{
    StartupChoice c;
    c.listedRoot = firstRoot;
    c.rootText = firstRoot;
    c.root = root;
    c.dataSet = dataSet;

    // A remembered root or data set that is gone is forgotten.
    if (!platform::folderExists(c.root.toStdString()) ||
        !platform::folderExists((addBackslash(c.root) + c.dataSet).toStdString())) {
        c.root.clear();
        c.dataSet.clear();
    }
    // The remembered root is listed when VERANT still names it; otherwise it stays the
    // chosen root while the first one is listed.
    if (const int k = c.root.isEmpty() ? -1 : indexIgnoringCase(roots, c.root); k >= 0) {
        c.listedRoot = c.root;
        c.rootIndex = k;
        c.rootText = roots.at(k);
    }
    if (c.root.isEmpty()) {
        c.root = c.listedRoot;
    }
    c.dataSetList = listDataSets(c.listedRoot);
    if (c.dataSet.isEmpty()) {
        c.dataSet = c.dataSetList.value(0);
    }
    c.selectedRow = indexIgnoringCase(c.dataSetList, c.dataSet);
    return c;
}

StartupChoice chooseAtStartup(const Startup& startup)
{
    return chooseAtStartup(startup.context.roots, startup.firstRoot, startup.remembered.root,
                           startup.remembered.dataSet);
}

} // namespace tovo
