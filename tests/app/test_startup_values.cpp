// The values start-up derives from the environment and the program's version.

#include "tovo/app/Startup.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Checks the small text rules of start-up on plain values, without touching the environment.
// Tables cover splitting a list, shortening a version to its label and recognising the value that
// asks for the mail helper. The last test covers root lists, where splitting, closing separators,
// upper case and an upper limit come together.
TEST(StartupValues, SplitKeepsEveryEmptyItem)
{
    // Items number one more than separators, so a lone ";" gives two empty ones. Empty text is the
    // exception and gives none.
    const struct
    {
        QString text;
        QStringList items;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {"a"}},
        {QStringLiteral("a;b"), {"a", "b"}},
        {QStringLiteral("a;;b"), {"a", "", "b"}},
        {QStringLiteral("a;"), {"a", ""}},
        {QStringLiteral(";"), {"", ""}},
        {QStringLiteral(";a"), {"", "a"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tovo::splitList(c.text, QLatin1Char(';')), c.items) << c.text.toStdString();
    }
}

TEST(StartupValues, VersionLabelTakesTheFirstThreeParts)
{
    // Missing parts stay empty but both dots are still written: "4.1" becomes "V4.1." and ""
    // becomes "V..".
    const struct
    {
        const char* fileVersion;
        const char* label;
    } cases[] = {
        {"3.0.22.0", "V3.0.22"},
        {"3.0.23.0", "V3.0.23"},
        {"10.2.3", "V10.2.3"},
        {"4.1", "V4.1."},
        {"", "V.."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tovo::versionLabelFor(QString::fromUtf8(c.fileVersion)),
                  QString::fromUtf8(c.label))
            << c.fileVersion;
    }
}

TEST(StartupValues, MailHelperOnlyForD)
{
    // The whole value must be the letter, in either case; a leading blank or a second letter turns
    // it down.
    const struct
    {
        const char* value;
        bool wanted;
    } cases[] = {{"D", true}, {"d", true},   {"DA", false}, {"1", false},
                 {"", false}, {" D", false}, {"N", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(tovo::mailHelperWanted(QString::fromUtf8(c.value)), c.wanted) << c.value;
    }
}

TEST(StartupValues, RootsGetASeparatorAndUpperCase)
{
    // The first root gains its slash, the second does not get a double one, and the empty item
    // after the last ";" stays empty instead of becoming "/".
    EXPECT_EQ(tovo::rootsOf(QStringLiteral("/ACC;/DATA/;")), (QStringList{"/ACC/", "/DATA/", ""}));
    EXPECT_EQ(tovo::rootsOf(QString::fromUtf8("/mnt/čisto")),
              QStringList{QString::fromUtf8("/MNT/ČISTO/")});
    EXPECT_TRUE(tovo::rootsOf(QString()).isEmpty());

    // The 300 roots run from /R0 to /R299; those past the limit are dropped from the end, so the
    // last one kept is /R254/, the 255th.
    QStringList many;
    for (int k = 0; k < 300; ++k) {
        many.append(QStringLiteral("/R%1").arg(k));
    }
    const QStringList roots = tovo::rootsOf(many.join(QLatin1Char(';')));
    ASSERT_EQ(roots.size(), tovo::kMaxRoots);
    EXPECT_EQ(roots.last(), QStringLiteral("/R254/"));
}

} // namespace
