// The root and data set the program starts with, from VERANT and tovo.ini.

#include "tovo/app/StartupChoice.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes real folders under a temporary directory and feeds a table of remembered root and data-set
// pairs to chooseAtStartup. Two of the roots stand in the list passed in and the third does not. A
// remembered pair is taken when its folders exist; otherwise the choice falls back to the first
// root and the first data set in its list.
TEST(StartupChoice, RememberedChoiceWinsOnlyWhileItsFoldersExist)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString a = tmp.path() + "/A/";
    const QString b = tmp.path() + "/B/";
    const QString other = tmp.path() + "/OTHER/";
    // GONE and FIRMA18.P get no folder here; the two fallback rows depend on that.
    for (const QString& dir :
         {a + "FIRMA20.P", a + "FIRMA19.P", b + "DRUGA18.G", other + "X21.P"}) {
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    const QStringList roots{a, b};
    const QStringList listA{"FIRMA20.P", "FIRMA19.P", "SKUPNO    "};
    const QStringList listB{"DRUGA18.G", "SKUPNO    "};
    const struct
    {
        const char* what;
        QString root, dataSet;
        // This is -1 whenever the remembered pair is not taken from the list, even for a root that
        // is in it: with FIRMA18.P gone the row expects -1, although its root is roots[0].
        int rootIndex;
        QString listedRoot, chosenRoot, chosenDataSet;
        // A row of the listed root, so it is -1 when the chosen data set belongs to another root,
        // as with X21.P.
        int selectedRow;
        QStringList dataSets; // the list of the listed root
    } cases[] = {
        {"nothing remembered", "", "", -1, a, a, "FIRMA20.P", 0, listA},
        {"remembered in the second root", b, "DRUGA18.G", 1, b, b, "DRUGA18.G", 0, listB},
        {"remembered root no longer there", tmp.path() + "/GONE/", "FIRMA19.P", -1, a, a,
         "FIRMA20.P", 0, listA},
        {"remembered data set gone", a, "FIRMA18.P", -1, a, a, "FIRMA20.P", 0, listA},
        {"remembered second data set", a, "FIRMA19.P", 0, a, a, "FIRMA19.P", 1, listA},
        // A root VERANT does not name stays chosen while the first root is listed.
        {"root outside VERANT", other, "X21.P", -1, a, other, "X21.P", -1, listA},
    };
    for (const auto& c : cases) {
        const tovo::StartupChoice choice = tovo::chooseAtStartup(roots, a, c.root, c.dataSet);
        EXPECT_EQ(choice.rootIndex, c.rootIndex) << c.what;
        EXPECT_EQ(choice.listedRoot, c.listedRoot) << c.what;
        // The text follows the listed root, not the chosen one: index 1 gives the second root, and
        // -1 gives the first even while the root outside the list stays chosen.
        EXPECT_EQ(choice.rootText, c.rootIndex >= 0 ? roots[c.rootIndex] : a) << c.what;
        EXPECT_EQ(choice.root, c.chosenRoot) << c.what;
        EXPECT_EQ(choice.dataSet, c.chosenDataSet) << c.what;
        EXPECT_EQ(choice.selectedRow, c.selectedRow) << c.what;
        EXPECT_EQ(choice.dataSetList, c.dataSets) << c.what;
    }
}

} // namespace
