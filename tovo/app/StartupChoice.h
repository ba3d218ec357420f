#pragma once
// The installation root and data set that the program starts with: the choice remembered
// in tovo.ini when its folders still exist, otherwise the first root of VERANT and its
// first data set. Shared by the window's start-up and the headless run.

#include <QString>
#include <QStringList>

namespace tovo {

struct Startup;

struct StartupChoice
{
    QString listedRoot;      // the root whose data sets are listed
    int rootIndex = -1;      // the item of the root selector that is selected, or -1
    QString rootText;        // the text the root selector shows
    QString root;            // the chosen installation root
    QString dataSet;         // the chosen data set
    QStringList dataSetList; // the data sets of listedRoot
    int selectedRow = -1;    // the row of dataSet in dataSetList, or -1
};

// The first item of `list` equal to `name` without regard to case, or -1.
int indexIgnoringCase(const QStringList& list, const QString& name);

// `roots` as StartupContext holds them, `firstRoot` the first VERANT item with a trailing
// separator, `root` and `dataSet` as read (upper case) from tovo.ini.
StartupChoice chooseAtStartup(const QStringList& roots, const QString& firstRoot,
                              const QString& root, const QString& dataSet);

// The same from what start-up found: its roots, VERANT's first root and tovo.ini's choice.
StartupChoice chooseAtStartup(const Startup& startup);

} // namespace tovo
