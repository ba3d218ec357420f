#include "tovo/shell/StartupChoice.h"

#include "platform/Paths.h"
#include "tovo/shell/DataSets.h"
#include "tovo/shell/StartupContext.h"

namespace tovo {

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
    if (!c.skupno.isEmpty()) {
        for (int k = 0; k < roots.size(); ++k) {
            if (roots.at(k).compare(c.skupno, Qt::CaseInsensitive) == 0) {
                c.listedRoot = c.skupno;
                c.rootIndex = k;
                c.rootText = roots.at(k);
                break;
            }
        }
    }
    if (c.skupno.isEmpty()) {
        c.skupno = c.listedRoot;
    }
    ListDataSets(c.listedRoot, c.dataSetList);
    if (c.userdir.isEmpty()) {
        c.userdir = c.dataSetList.value(0);
    }
    for (int k = 0; k < c.dataSetList.size(); ++k) {
        if (c.dataSetList.at(k).compare(c.userdir, Qt::CaseInsensitive) == 0) {
            c.selectedRow = k;
            break;
        }
    }
    return c;
}

} // namespace tovo
