// Data-set discovery: the sort key, the order of the list, and which folders are listed.

#include "installation_fixture.h"
#include "tovo/app/DataSets.h"
#include "tovo/app/StartupChoice.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The two year characters: codes 208 - d1 and 208 - d2 for the digits of (yy + 50) mod 100.
QString yearChars(int c1, int c2)
{
    // For FIRMA19, (19 + 50) mod 100 is 69, which gives 208 - 6 = 202 and 208 - 9 = 199.
    // Subtracting turns the order round: a later year gets lower characters, so ascending keys
    // list the newest year first.
    return QString(QChar(char16_t(c1))) + QChar(char16_t(c2));
}

struct KeyCase
{
    const char* name;
    QString expected;
};

// The + 50 puts the break between 49 and 50: 49 gives 99 and the lowest characters, 199 199, while
// 50 gives 0 and the highest, 208 208. So 49 counts as the newest year and 50 as the oldest.
TEST(DataSetSortKey, ReadsTheTwoDigitsBeforeTheFirstDotAsAYear)
{
    const KeyCase cases[] = {
        {"FIRMA19.P", QStringLiteral("FIRMA") + yearChars(202, 199) + QStringLiteral(".P")},
        {"FIRMA20.G", QStringLiteral("FIRMA") + yearChars(201, 208) + QStringLiteral(".G")},
        {"FIRMA49.P", QStringLiteral("FIRMA") + yearChars(199, 199) + QStringLiteral(".P")},
        {"FIRMA50.P", QStringLiteral("FIRMA") + yearChars(208, 208) + QStringLiteral(".P")},
        {"FIRMA00.P", QStringLiteral("FIRMA") + yearChars(203, 208) + QStringLiteral(".P")},
        {"FIRMA99.P", QStringLiteral("FIRMA") + yearChars(204, 199) + QStringLiteral(".P")},
        // the year sits right before the first ".", the rest is kept as it stands
        {"19.P", yearChars(202, 199) + QStringLiteral(".P")},
        {"A19.P.X", QStringLiteral("A") + yearChars(202, 199) + QStringLiteral(".P.X")},
        // no year: the name is its own key
        {"ABC.P", QStringLiteral("ABC.P")},
        {"9.P", QStringLiteral("9.P")},
        {"A9.P", QStringLiteral("A9.P")},
        {"1A.P", QStringLiteral("1A.P")},
        {"AB12CD.P", QStringLiteral("AB12CD.P")},
        {"FIRMA19", QStringLiteral("FIRMA19")},
        {".19", QStringLiteral(".19")},
        {"", QString()},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(tovo::dataSetSortKey(QString::fromUtf8(c.name)), c.expected) << c.name;
    }
}

TEST(DataSetSortKey, KeysCompareByCodeUnitsWithThePrefixFirst)
{
    struct Case
    {
        QString a, b;
        int sign;
    };
    const Case cases[] = {
        {QStringLiteral("ABC"), QStringLiteral("ABD"), -1},
        {QStringLiteral("AB"), QStringLiteral("ABC"), -1},
        {QStringLiteral("ABC"), QStringLiteral("ABC"), 0},
        // "a" (97) is above "B" (66): no locale, no case folding
        {QStringLiteral("a"), QStringLiteral("B"), 1},
        // a surrogate pair's first unit (0xD83D) is below U+FFFD, unlike its code point
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QString(QChar(0xFFFD)), -1},
    };
    for (const Case& c : cases) {
        // Only the sign of compareSortKeys matters, so its result is reduced to -1, 0 or 1 before
        // it is compared.
        const int result = tovo::compareSortKeys(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.a.toStdString() << " " << c.b.toStdString();
        // Swapped arguments must give the opposite sign, or a sort using the comparison would have
        // no defined order.
        const int back = tovo::compareSortKeys(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

struct OrderCase
{
    const char* title;
    QStringList sorted;
};

// Each list stands in its final order. In the second the names agree up to ABC and the next unit
// decides: "." is 46, "D" is 68 and the first year character of 20 is 201. Among the FIRMA20 names
// it is the unit after the dot: G is 71, P is 80 and _ is 95.
const OrderCase kOrderCases[] = {
    {"years of one client, newest first",
     {"FIRMA49.P", "FIRMA20.G", "FIRMA20.P", "FIRMA20._P", "FIRMA19.P", "FIRMA00.P", "FIRMA99.P",
      "FIRMA50.P"}},
    {"year characters above letters, dot below both", {"ABC.P", "ABCD20.P", "ABC20.G"}},
    {"a name without a year before its years", {"TEST.P", "TEST19.P"}},
};

// Every rotation of the sorted list and its reverse must come back sorted.
TEST(SortDataSets, GivesTheKeyOrderFromAnyStartingOrder)
{
    for (const OrderCase& c : kOrderCases) {
        QList<QStringList> inputs;
        QStringList reversed = c.sorted;
        std::reverse(reversed.begin(), reversed.end());
        // The list of 8 names gives 16 starting orders. Shift 0 leaves both lists as they are, so
        // sorted and fully reversed input are covered too.
        for (qsizetype shift = 0; shift < c.sorted.size(); ++shift) {
            QStringList rotated = c.sorted.mid(shift) + c.sorted.mid(0, shift);
            inputs.append(rotated);
            inputs.append(reversed.mid(shift) + reversed.mid(0, shift));
        }
        // Taken by value because sortDataSets works in place; original keeps the starting order
        // for the message.
        for (QStringList input : inputs) {
            const QStringList original = input;
            tovo::sortDataSets(input);
            EXPECT_EQ(input, c.sorted) << c.title << " from " << original.join(',').toStdString();
        }
    }
}

TEST(SortDataSets, EqualKeysKeepTheOrderOfTheQuicksort)
{
    // "FIRMA" + the two year characters of 19 has the same key as FIRMA19.P. The quicksort
    // exchanges the equal pair, where a stable sort would keep FIRMA19.P first.
    const QString lookalike = QStringLiteral("FIRMA") + yearChars(202, 199) + QStringLiteral(".P");
    // The test proves nothing unless the keys are equal, hence ASSERT. The lookalike has no digits
    // before its dot, so its name is its own key.
    ASSERT_EQ(tovo::dataSetSortKey(lookalike), tovo::dataSetSortKey(QStringLiteral("FIRMA19.P")));
    QStringList list{QStringLiteral("FIRMA19.P"), lookalike, QStringLiteral("A.P")};
    tovo::sortDataSets(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("A.P"), lookalike, QStringLiteral("FIRMA19.P")}));

    // An empty list has no first or middle element to start from and must come back empty.
    QStringList empty;
    tovo::sortDataSets(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(DataSetExtension, MatchesBothFamiliesAndPiecesOfThePattern)
{
    // The rows accept a dot, or a dot and an underscore, alone or with one of the letters P, G, O,
    // Z, R and D. Two letters as in ".GP" fail, and so does the lower-case ".p", so a name has to
    // be upper-cased before its extension is tested.
    const struct
    {
        const char* extension;
        bool listed;
    } cases[] = {
        {".P", true},   {".G", true},  {".O", true},    {".Z", true},  {".R", true},
        {".D", true},   {"._P", true}, {"._G", true},   {"._O", true}, {"._Z", true},
        {"._R", true},  {"._D", true}, {"._", true},    {".", true},   {".PX", false},
        {".GP", false}, {".X", false}, {".BAK", false}, {"", false},   {".p", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tovo::isDataSetExtension(QString::fromUtf8(c.extension)), c.listed)
            << c.extension;
    }
}

TEST(ListDataSets, ListsDataSetFoldersUpperCasedSortedWithTheCommonEntry)
{
    programtest::Installation inst;
    // FIRMA19.PX, FIRMA19 and FIRMA19.P.BAK must be left out for their extension, and .HIDDEN.P
    // although it ends in .P. The mixed case of the others shows the upper-casing.
    inst.makeFolders(QStringLiteral("root"),
                     {"firma19.p", "FIRMA20.P", "Firma20._g", "FIRMA19.PX", "FIRMA19", ".HIDDEN.P",
                      "FIRMA19.P.BAK", "KLIENT.", "DRUGI._", QString::fromUtf8("čebela18.z")});
    // These two have fitting names but are files, and only folders count as data sets.
    inst.writeFile(QStringLiteral("root/DATOTEKA.P"), "not a folder");
    inst.writeFile(QStringLiteral("root/FIRMA17.G"), "");

    QStringList list{QStringLiteral("left over")};
    list = tovo::listDataSets(inst.path(QStringLiteral("root/")));
    // The order is by key: Č is code 268 and so follows K. The common entry is added after the
    // sorted names; sorted in, its S (83) would come before Č.
    EXPECT_EQ(list, (QStringList{"DRUGI._", "FIRMA20.P", "FIRMA20._G", "FIRMA19.P", "KLIENT.",
                                 QString::fromUtf8("ČEBELA18.Z"), "SKUPNO    "}));
}

TEST(ListDataSets, FindsTheRootWhateverTheCaseOfItsPath)
{
    programtest::Installation inst;
    inst.makeFolders(QStringLiteral("acc"), {"firma19.p"});
    QStringList list;
    // toUpper changes the whole path, the temporary folder included, so on a case-sensitive file
    // system each changed folder on the way has to be matched without regard to case.
    list = tovo::listDataSets(inst.path(QStringLiteral("acc/")).toUpper());
    EXPECT_EQ(list, (QStringList{"FIRMA19.P", "SKUPNO    "}));
}

TEST(ListDataSets, UpperCasesOneCharacterForOneSoTheFoldersAreFoundAgain)
{
    // "ß" has no single capital; a conversion that makes it "SS" names a folder that does
    // not exist.
    programtest::Installation inst;
    const QString root = QString::fromUtf8("straße");
    inst.makeFolders(root, {QString::fromUtf8("straße19.p"), "firma20.p"});
    const QStringList roots = tovo::rootsOf(inst.path(root));
    // ASSERT, because roots[0] is read from here on.
    ASSERT_EQ(roots.size(), 1);
    EXPECT_TRUE(roots[0].endsWith(QString::fromUtf8("/STRAßE/"))) << roots[0].toStdString();

    const QString dataSet = QString::fromUtf8("STRAßE19.P");
    // The root and the data set are passed in the upper-case form that the program lists.
    // FIRMA20.P takes row 0, so the chosen data set is expected in row 1.
    const tovo::StartupChoice choice = tovo::chooseAtStartup(roots, roots[0], roots[0], dataSet);
    EXPECT_EQ(choice.dataSetList, (QStringList{"FIRMA20.P", dataSet, "SKUPNO    "}));
    EXPECT_EQ(choice.root, roots[0]) << "the remembered folders were found";
    EXPECT_EQ(choice.dataSet, dataSet);
    EXPECT_EQ(choice.selectedRow, 1);

    // The length in UTF-16 units stays the same: ß is kept, while ÿ (U+00FF) has a single capital,
    // Ÿ (U+0178).
    const struct
    {
        const char* text;
        const char* upper;
    } cases[] = {{"straße", "STRAßE"}, {"čšž đć", "ČŠŽ ĐĆ"}, {"ÿ.p", "Ÿ.P"}, {"ab1._p", "AB1._P"}};
    for (const auto& c : cases) {
        EXPECT_EQ(tovo::upperCase(QString::fromUtf8(c.text)), QString::fromUtf8(c.upper)) << c.text;
    }
}

TEST(ListDataSets, ARootWithoutDataSetsListsTheCommonEntryAlone)
{
    programtest::Installation inst;
    QDir().mkpath(inst.path(QStringLiteral("empty")));
    inst.makeFolders(QStringLiteral("plain"), {"DOCS", "FIRMA19"});
    // An empty root must not list the folder the program was started in.
    inst.makeFolders(QStringLiteral("cwd"), {"FIRMA19.P"});
    const QString startedIn = QDir::currentPath();
    // The current folder now holds FIRMA19.P, so an empty root read as a relative path would show
    // up as an extra entry.
    QDir::setCurrent(inst.path(QStringLiteral("cwd")));

    // In turn: a root without folders, one whose folders have no fitting extension, one that does
    // not exist, and an empty path.
    const QString roots[] = {inst.path(QStringLiteral("empty/")),
                             inst.path(QStringLiteral("plain/")),
                             inst.path(QStringLiteral("missing/")), QString()};
    for (const QString& root : roots) {
        QStringList list{QStringLiteral("FIRMA01.P")};
        list = tovo::listDataSets(root);
        EXPECT_EQ(list, QStringList{tovo::kCommonDataSet}) << root.toStdString();
    }
    // Put back for the tests that follow in this process, and before inst removes its folders,
    // since Windows does not delete a process's current folder. The checks above are EXPECTs, so a
    // failed one still gets here.
    QDir::setCurrent(startedIn);
    EXPECT_EQ(tovo::kCommonDataSet, QStringLiteral("SKUPNO    "));
    // Six letters and four blanks. The blanks belong to the name, so a trimmed copy does not
    // compare equal to it.
    EXPECT_EQ(tovo::kCommonDataSet.size(), 10);
}

} // namespace
