// The stand-in fonts for the forms' design fonts and the programs' icons.

#include "desktop/FormFonts.h"
#include "desktop/ProgramLook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StandInFonts : public testing::Test
{
protected:
    void TearDown() override
    {
        QFontDatabase::removeAllApplicationFonts();
        QFont::removeSubstitutions(QStringLiteral("Arial"));
        QFont::removeSubstitutions(QStringLiteral("MS Sans Serif"));
    }
};

TEST_F(StandInFonts, DesignFamiliesGetTheirClones)
{
    const QStringList replaced =
        desktop::useStandInFonts(desktop::standInFontFolders(QStringLiteral(TOVO_BINARY_DIR)));
    EXPECT_EQ(replaced, (QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                                     QStringLiteral("Arial")}));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("MS Sans Serif"), 8)).family(),
              QStringLiteral("MS Sans Serif"));
    // The clone draws here: the forms keep the designed family.
    EXPECT_EQ(desktop::drawableFont(QFont(QStringLiteral("MS Sans Serif"), 8)).family(),
              QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Tahoma"), 8)).family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"), 8)).family(),
              QStringLiteral("Liberation Sans"));
    // Registered once: a second call finds the families present.
    EXPECT_EQ(
        desktop::useStandInFonts(desktop::standInFontFolders(QStringLiteral(TOVO_BINARY_DIR))),
        QStringList{QStringLiteral("Arial")});
}

// A "fonts" folder beside the program comes first, so that an installation can bring its
// own copies; a folder without them is passed over.
TEST_F(StandInFonts, FoldersAreSearchedInOrder)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const QStringList folders = desktop::standInFontFolders(program.path());
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.first(), QDir(program.path()).filePath(QStringLiteral("fonts")));
    EXPECT_EQ(desktop::useStandInFonts({program.path()}), QStringList{QStringLiteral("Arial")});
    EXPECT_NE(QFontInfo(QFont(QStringLiteral("Tahoma"), 8)).family(), QStringLiteral("Tahoma"));

    ASSERT_TRUE(QDir().mkpath(folders.first()));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                            QDir(folders.first()).filePath(QStringLiteral("tahoma.ttf"))));
    EXPECT_EQ(desktop::useStandInFonts({folders.first()}),
              (QStringList{QStringLiteral("Tahoma"), QStringLiteral("MS Sans Serif"),
                           QStringLiteral("Arial")}));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Tahoma"), 8)).family(), QStringLiteral("Tahoma"));
    // Without its clone (as on Windows, where the clone is not shipped), MS Sans Serif is
    // drawn with the outline Tahoma rather than a serif face.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("MS Sans Serif"), 8)).family(),
              QStringLiteral("Tahoma"));
    const QFont form = desktop::drawableFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    EXPECT_EQ(form.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form.pointSize(), 8);
}

TEST(ProgramIcons, EachProgramHasItsOwn)
{
    const QIcon tovo = desktop::programIcon(QStringLiteral("tovo"));
    const QIcon vrnmail = desktop::programIcon(QStringLiteral("vrnmail"));
    ASSERT_FALSE(tovo.isNull());
    ASSERT_FALSE(vrnmail.isNull());
    EXPECT_NE(tovo.pixmap(32).toImage(), vrnmail.pixmap(32).toImage());
    EXPECT_TRUE(desktop::programIcon(QStringLiteral("other")).isNull());

    desktop::prepareWindows(*qApp, QStringLiteral(TOVO_BINARY_DIR), QStringLiteral("vrnmail"));
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), vrnmail.pixmap(32).toImage());
}

} // namespace
