#include "tovo/shell/StartupChoice.h"

#include "platform/Paths.h"
#include "tovo/shell/DataSets.h"
#include "tovo/shell/StartupContext.h"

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
                              const QString& skupno, const QString& userdir)
{
    StartupChoice c;
    c.listedRoot = firstRoot;
    c.rootText = firstRoot;
    c.skupno = skupno;
    c.userdir = userdir;

    // A remembered root or data set that is gone is forgotten.
    if (!platform::folderExists(c.skupno.toStdString()) ||
        !platform::folderExists((addBackslash(c.skupno) + c.userdir).toStdString())) {
        c.skupno.clear();
        c.userdir.clear();
    }
    // The remembered root is listed when VERANT still names it; otherwise it stays the
    // chosen root while the first one is listed.
    if (const int k = c.skupno.isEmpty() ? -1 : indexIgnoringCase(roots, c.skupno); k >= 0) {
        c.listedRoot = c.skupno;
        c.rootIndex = k;
        c.rootText = roots.at(k);
    }
    if (c.skupno.isEmpty()) {
        c.skupno = c.listedRoot;
    }
    ListDataSets(c.listedRoot, c.dataSetList);
    if (c.userdir.isEmpty()) {
        c.userdir = c.dataSetList.value(0);
    }
    c.selectedRow = indexIgnoringCase(c.dataSetList, c.userdir);
    return c;
}

} // namespace tovo
