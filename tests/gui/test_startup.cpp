// The window's start-up: the update step, and the choices that start-up makes from VERANT,
// VRN_EXTMAIL and tovo.ini as the window shows them.

#include "form_widgets.h"
#include "installation_fixture.h"
#include "platform/IniFile.h"
#include "read_only_folder.h"
#include "recorded_boxes.h"
#include "tovo/app/DataSets.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/gui/UpdateCheck.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using programtest::control;
using programtest::Installation;
using programtest::RecordedBoxes;

// An update check that announces an update when told to and records its calls.
class AnnouncingCheck final : public tovo::UpdateCheck
{
public:
    // The check keeps only a pointer to the test's list, so the list must exist while the check is
    // used. The test can then read the calls even after the check itself has been moved into a
    // window.
    AnnouncingCheck(QString folder, bool available, QStringList* calls)
        : UpdateCheck(std::move(folder)), m_available(available), m_calls(calls)
    {
    }
    bool checkForUpdate(bool justCheck) override
    {
        m_calls->append(justCheck ? QStringLiteral("check") : QStringLiteral("upgrade"));
        return m_available;
    }

private:
    bool m_available;
    QStringList* m_calls;
};

// Each row runs the whole step with one combination of offer, answer and marker. After Yes the
// calls must be check and then upgrade; after No there is one check and one question, and the
// marker stays.
TEST(UpdateStep, AsksAndRemovesTheMarkerOnlyWhenAnUpdateIsAccepted)
{
    const struct
    {
        const char* title;
        bool available, answerYes, markerPresent;
        QStringList calls;
        // markerLeft counts only together with markerPresent. In the last row no marker was
        // written, so the file must be missing whatever this field says.
        bool asked, markerLeft;
    } cases[] = {
        {"no update", false, true, true, {"check"}, false, true},
        {"update, answer No", true, false, true, {"check"}, true, true},
        {"update, answer Yes", true, true, true, {"check", "upgrade"}, true, false},
        {"update, Yes, no marker", true, true, false, {"check", "upgrade"}, true, false},
    };
    for (const auto& c : cases) {
        Installation inst;
        if (c.markerPresent) {
            inst.writeFile(QStringLiteral("prog/upgrade.txt"), "x");
        }
        RecordedBoxes boxes;
        boxes.answerYes = c.answerYes;
        QStringList calls;
        AnnouncingCheck check(inst.programFolder(), c.available, &calls);
        check.runStartupStep(boxes);
        EXPECT_EQ(calls, c.calls) << c.title;
        EXPECT_EQ(boxes.questions.size(), c.asked ? 1 : 0) << c.title;
        // A failed EXPECT_EQ does not end the test, so the list may still be empty here, and
        // first() must not be called on an empty list.
        if (c.asked && !boxes.questions.isEmpty()) {
            EXPECT_EQ(boxes.questions.first(),
                      QString::fromUtf8("Nadgradnja programa|Obstaja novejša verzija programa. "
                                        "\r\nAli naj nadgradim program?"));
        }
        EXPECT_EQ(inst.exists(QStringLiteral("prog/upgrade.txt")), c.markerPresent && c.markerLeft)
            << c.title;
        EXPECT_TRUE(boxes.messages.isEmpty());
    }
}

TEST(UpdateStep, TheBuiltInCheckReportsNoUpdate)
{
    Installation inst;
    tovo::UpdateCheck check(inst.programFolder());
    EXPECT_FALSE(check.checkForUpdate(true));
}

// A window started on an installation: two roots with data sets.
struct Started
{
    // The constructor builds the window without starting it, so a test can still set the answers
    // or the update check before it calls start().
    explicit Started(Installation& inst) : form(inst.inputs(), &boxes) {}
    QStringList comboItems() const
    {
        const QComboBox* combo = control<QComboBox>(form, "rootCombo");
        QStringList items;
        for (int k = 0; k < combo->count(); ++k) {
            items.append(combo->itemText(k));
        }
        return items;
    }
    QStringList listItems() const { return programtest::listTexts(form, "dataSetList"); }
    QString selected() const
    {
        const auto items = control<QListWidget>(form, "dataSetList")->selectedItems();
        return items.isEmpty() ? QStringLiteral("<none>") : items.first()->text();
    }

    // boxes must stand before form: members are built in this order and destroyed in reverse, so
    // the boxes exist for as long as the window holds their address.
    RecordedBoxes boxes;
    tovo::MainWindow form;
};

// Gives a root as the window shows it: with a closing '/' and upper-cased as a whole, including
// the folders above it. "acc" becomes the installation's path in capitals followed by "ACC/".
QString upperRoot(const Installation& inst, const char* name)
{
    return inst.path(QString::fromUtf8(name) + QLatin1Char('/')).toUpper();
}

// The first root is given without a closing separator and the second with one, and one data set is
// in lower case, so the expected lists also cover how start-up evens out the spelling.
void makeTwoRoots(Installation& inst)
{
    inst.makeFolders(QStringLiteral("acc"), {"FIRMA19.P", "FIRMA20.P"});
    inst.makeFolders(QStringLiteral("data"), {"DRUGA18.G", "firma19.p"});
    inst.setEnvironment("VERANT", inst.path(QStringLiteral("acc")) + QLatin1Char(';') +
                                      inst.path(QStringLiteral("data/")));
}

// Writes the remembered root and data set into the program's settings. The tests call this before
// they build the window, so that start() finds the choice.
void writeChoice(const Installation& inst, const QString& skupno, const QString& userdir)
{
    inst.writeFile(QStringLiteral("prog/tovo.ini"), "[Setup]\r\nSkupno=" + skupno.toUtf8() +
                                                        "\r\nUserdir=" + userdir.toUtf8() + "\r\n");
}

// Covers the defaults: with no tovo.ini the first root of VERANT is taken, and in it the first
// entry of the list. FIRMA20.P stands before FIRMA19.P there, so FIRMA20.P becomes the data set.
TEST(StartupChoices, WithoutProgramSettingsTheFirstRootAndDataSetAreChosen)
{
    Installation inst;
    makeTwoRoots(inst);
    Started s(inst);
    ASSERT_TRUE(s.form.start());

    const QString acc = upperRoot(inst, "acc");
    EXPECT_EQ(s.comboItems(), (QStringList{acc, upperRoot(inst, "data")}));
    // The text shows the root although no item is current. Index -1 goes with a root taken by
    // default; the same root remembered in tovo.ini gives index 0 in the next test.
    EXPECT_EQ(control<QComboBox>(s.form, "rootCombo")->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>(s.form, "rootCombo")->currentText(), acc);
    EXPECT_EQ(s.form.listedRoot(), acc);
    EXPECT_EQ(s.form.session().root, acc);
    EXPECT_EQ(s.form.session().dataSet, QStringLiteral("FIRMA20.P"));
    EXPECT_EQ(s.listItems(), (QStringList{"FIRMA20.P", "FIRMA19.P", "SKUPNO    "}));
    EXPECT_EQ(s.form.dataSetNames(), s.listItems());
    EXPECT_EQ(s.selected(), QStringLiteral("FIRMA20.P"));
    EXPECT_FALSE(inst.exists(QStringLiteral("prog/tovo.ini"))) << "start-up writes nothing";

    const QString prog = inst.programFolder();
    EXPECT_EQ(s.form.startup().programFolder, prog);
    EXPECT_EQ(s.form.startup().workFolder, prog + QStringLiteral("TEMP/"));
    EXPECT_TRUE(inst.exists(QStringLiteral("prog/TEMP")));
    EXPECT_EQ(s.form.startup().helperPath, prog + QStringLiteral(
#ifdef Q_OS_WIN
                                                      "VrnMail.exe"
#else
                                                      "VrnMail"
#endif
                                                      ));
    EXPECT_EQ(s.form.startup().versionLabel, QStringLiteral("V3.0.23"));
    EXPECT_EQ(control<QLabel>(s.form, "versionLabel")->text(), QStringLiteral("V3.0.23"));
    EXPECT_EQ(s.form.startup().roots, s.comboItems());
    // The output folder lies under the first root as VERANT spells it.
    EXPECT_EQ(s.form.outputFolder(), inst.path(QStringLiteral("acc/PRENOS")));
    EXPECT_EQ(s.form.transferSettings().outputFolder, s.form.outputFolder());
    // On a file system that tells case apart, a folder made under the upper-cased root would be
    // another one, so this fails if start-up used the shown spelling instead of the one in VERANT.
    EXPECT_TRUE(inst.exists(QStringLiteral("acc/PRENOS")));
    EXPECT_TRUE(s.boxes.messages.isEmpty());
    EXPECT_TRUE(s.boxes.errors.isEmpty());
}

// A remembered root and data set are taken only if both still exist. With "data/" and GONE19.P the
// root is there but the data set is not, and start-up goes back to the first root and its first
// data set instead of picking DRUGA18.G in the remembered root.
TEST(StartupChoices, RememberedRootAndDataSetAreRestored)
{
    const struct
    {
        const char* title;
        const char* root; // relative root as written in tovo.ini, lower case
        // The name is found whatever its case: "firma19.p" is listed, selected and kept in the
        // session as "FIRMA19.P".
        const char* dataSet;
        const char* listed;
        int comboIndex;
        QStringList list;
        const char* selected;
        const char* expectedUserdir;
    } cases[] = {
        {"second root",
         "data/",
         "firma19.p",
         "data",
         1,
         {"DRUGA18.G", "FIRMA19.P", "SKUPNO    "},
         "FIRMA19.P",
         "FIRMA19.P"},
        {"first root, second data set",
         "acc/",
         "FIRMA19.P",
         "acc",
         0,
         {"FIRMA20.P", "FIRMA19.P", "SKUPNO    "},
         "FIRMA19.P",
         "FIRMA19.P"},
        {"deleted data set is forgotten",
         "data/",
         "GONE19.P",
         "acc",
         -1,
         {"FIRMA20.P", "FIRMA19.P", "SKUPNO    "},
         "FIRMA20.P",
         "FIRMA20.P"},
        {"a root remembered without its separator",
         "data",
         "DRUGA18.G",
         "data",
         1,
         {"DRUGA18.G", "FIRMA19.P", "SKUPNO    "},
         "DRUGA18.G",
         "DRUGA18.G"},
        {"deleted root is forgotten",
         "old/",
         "FIRMA19.P",
         "acc",
         -1,
         {"FIRMA20.P", "FIRMA19.P", "SKUPNO    "},
         "FIRMA20.P",
         "FIRMA20.P"},
    };
    for (const auto& c : cases) {
        Installation inst;
        makeTwoRoots(inst);
        // The whole path is lower-cased, so start-up has to recognise a remembered root among the
        // roots of VERANT without regard to case.
        writeChoice(inst, inst.path(QString::fromUtf8(c.root)).toLower(),
                    QString::fromUtf8(c.dataSet));
        const QByteArray before = inst.readFile(QStringLiteral("prog/tovo.ini"));
        Started s(inst);
        ASSERT_TRUE(s.form.start()) << c.title;
        const QString listed = upperRoot(inst, c.listed);
        EXPECT_EQ(s.form.listedRoot(), listed) << c.title;
        EXPECT_EQ(s.form.session().root, listed) << c.title;
        EXPECT_EQ(control<QComboBox>(s.form, "rootCombo")->currentIndex(), c.comboIndex) << c.title;
        EXPECT_EQ(control<QComboBox>(s.form, "rootCombo")->currentText(), listed) << c.title;
        EXPECT_EQ(s.listItems(), c.list) << c.title;
        EXPECT_EQ(s.selected(), QString::fromUtf8(c.selected)) << c.title;
        EXPECT_EQ(s.form.session().dataSet, QString::fromUtf8(c.expectedUserdir)) << c.title;
        EXPECT_EQ(inst.readFile(QStringLiteral("prog/tovo.ini")), before) << c.title;
    }
}

// A tovo.ini far beyond any settings file (a disk's worth of line ends) is not read: the window
// starts with the first root and says which file is too large, and a run writes nothing over
// it.
TEST(StartupChoices, AProgramSettingsFileTooLargeIsToldAndLeftAsItIs)
{
    Installation inst;
    makeTwoRoots(inst);
    // The text begins with a valid choice of the second root, so a program that took it over would
    // show that root and fail the checks below. The line ends alone reach the limit, and the text
    // before them carries the file over it.
    const QByteArray bytes = "[Setup]\r\nSkupno=" + inst.path("data/").toUtf8() +
                             "\r\nUserdir=DRUGA18.G\r\n" +
                             QByteArray(platform::kMaxIniFileBytes, '\n');
    inst.writeFile(QStringLiteral("prog/tovo.ini"), bytes);
    Started s(inst);
    ASSERT_TRUE(s.form.start());
    EXPECT_EQ(s.boxes.errors, QStringList{QString::fromStdString(platform::tooLargeMessage(
                                  (inst.programFolder() + "tovo.ini").toStdString()))});
    EXPECT_EQ(s.form.listedRoot(), upperRoot(inst, "acc"));
    EXPECT_EQ(s.form.session().dataSet, QStringLiteral("FIRMA20.P"));
    // Compared inside EXPECT_TRUE, so a failure does not print the whole large file.
    EXPECT_TRUE(inst.readFile(QStringLiteral("prog/tovo.ini")) == bytes);
}

// The remembered folder exists but is not in VERANT. The session keeps it as its root, while the
// combo box and the list show the first root, so listedRoot() and session().root differ here.
TEST(StartupChoices, ARememberedRootOutsideVerantKeepsTheChoiceButListsTheFirstRoot)
{
    const struct
    {
        const char* dataSet;
        // FIRMA19.P is in both folders, so the entry of that name in the first root's list is
        // selected; OTHER17.P is only in the remembered folder, so nothing is.
        const char* selected; // in the first root's list, if it has that name
    } cases[] = {{"FIRMA19.P", "FIRMA19.P"}, {"OTHER17.P", "<none>"}};
    for (const auto& c : cases) {
        Installation inst;
        makeTwoRoots(inst);
        // Both data sets must really exist there; otherwise the choice would be dropped like that
        // of a deleted data set.
        inst.makeFolders(QStringLiteral("elsewhere"), {"FIRMA19.P", "OTHER17.P"});
        writeChoice(inst, inst.path(QStringLiteral("elsewhere/")), QString::fromUtf8(c.dataSet));
        Started s(inst);
        ASSERT_TRUE(s.form.start());
        const QString acc = upperRoot(inst, "acc");
        EXPECT_EQ(s.form.listedRoot(), acc);
        EXPECT_EQ(control<QComboBox>(s.form, "rootCombo")->currentText(), acc);
        EXPECT_EQ(control<QComboBox>(s.form, "rootCombo")->currentIndex(), -1);
        EXPECT_EQ(s.form.session().root, upperRoot(inst, "elsewhere"));
        EXPECT_EQ(s.form.session().dataSet, QString::fromUtf8(c.dataSet));
        EXPECT_EQ(s.listItems(), (QStringList{"FIRMA20.P", "FIRMA19.P", "SKUPNO    "}));
        EXPECT_EQ(s.selected(), QString::fromUtf8(c.selected));
    }
}

TEST(StartupChoices, WithoutVerantTheProgramEndsAfterTheMessage)
{
    // An empty value and a variable that is not set must end the same way. For nullptr nothing is
    // set, since there is no text to pass on.
    for (const char* verant : std::initializer_list<const char*>{"", nullptr}) {
        Installation inst;
        inst.makeFolders(QStringLiteral("acc"), {"FIRMA19.P"});
        if (verant) {
            inst.setEnvironment("VERANT", QString::fromUtf8(verant));
        }
        Started s(inst);
        EXPECT_FALSE(s.form.start());
        EXPECT_EQ(s.boxes.messages,
                  QStringList{QString::fromUtf8("Environment spremenljivka VERANT ni definirana.\r"
                                                "Izvajanje programa ni možno.")});
        EXPECT_EQ(control<QComboBox>(s.form, "rootCombo")->count(), 0);
        EXPECT_EQ(control<QListWidget>(s.form, "dataSetList")->count(), 0);
        EXPECT_TRUE(s.form.startup().roots.isEmpty());
        EXPECT_TRUE(s.form.outputFolder().isEmpty());
    }
}

// Installed where the clerk cannot write, the program writes into his own data folder; one
// that someone else prepared there (a link to his folder) ends the program after the message,
// before anything is read from it or written into it.
TEST(StartupChoices, AUserDataFolderThatIsALinkEndsTheProgramAfterTheMessage)
{
    Installation inst;
    makeTwoRoots(inst);
    // The folder behind the link holds just what the program looks for in its data folder, so
    // following the link would be noticed: by a file in TEMP, a changed tovo.ini or a filled list.
    inst.makeFolders(QStringLiteral("tuje"), {"TEMP"});
    inst.writeFile(QStringLiteral("tuje/tovo.ini"), "[Setup]\r\nUserdir=FIRMA20.P\r\n");
    const QString data = inst.path(QStringLiteral("state/tovo"));
    ASSERT_TRUE(QDir().mkpath(inst.path(QStringLiteral("state"))));
    ASSERT_TRUE(QFile::link(inst.path(QStringLiteral("tuje")), data));
    // The folder is read-only for as long as this object lives. It is declared after inst and so
    // goes first, which makes the folder writable again before the installation is removed.
    ReadOnlyFolder readOnly(inst.programFolder().toStdString());
    ASSERT_TRUE(readOnly.refusesNewFiles()) << "the test cannot make a read-only folder here";

    tovo::StartupInputs inputs = inst.inputs();
    inputs.userDataFolder = data + QLatin1Char('/');
    RecordedBoxes boxes;
    tovo::MainWindow form(inputs, &boxes);
    EXPECT_FALSE(form.start());
    ASSERT_EQ(boxes.errors.size(), 1) << boxes.messages.join('|').toStdString();
    EXPECT_TRUE(boxes.errors[0].contains(data)) << boxes.errors[0].toStdString();
    EXPECT_TRUE(boxes.errors[0].contains(QStringLiteral("povezava")))
        << boxes.errors[0].toStdString();
    EXPECT_EQ(QDir(inst.path(QStringLiteral("tuje/TEMP")))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    EXPECT_EQ(inst.readFile(QStringLiteral("tuje/tovo.ini")), "[Setup]\r\nUserdir=FIRMA20.P\r\n");
    EXPECT_EQ(control<QListWidget>(form, "dataSetList")->count(), 0);
}

TEST(StartupChoices, AnUnusableCodePageOfTheInstallationIsReported)
{
    const struct
    {
        // 9999 lies in the allowed range of 1 to 65535, but the system has no such code page;
        // 99999 is beyond the range. The two get different messages.
        const char* value;
        const char* error; // "%1": the path of install.ini
    } cases[] = {
        {"9999", "Kodna stran 9999 v tem sistemu ni na voljo."},
        {"99999", "Vrednost AnsiCodePage v [Install] datoteke %1 ni število od 1 do 65535."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Installation inst;
        makeTwoRoots(inst);
        inst.writeFile(QStringLiteral("prog/install.ini"),
                       QByteArray("[Install]\r\nAnsiCodePage=") + c.value + "\r\n");
        Started s(inst);
        EXPECT_TRUE(s.form.start()) << "the window still opens";
        const QString installIni = inst.programFolder() + QStringLiteral("install.ini");
        EXPECT_EQ(s.boxes.errors, QStringList{QString::fromUtf8(c.error).replace(
                                      QStringLiteral("%1"), installIni)});
        EXPECT_EQ(s.listItems(), (QStringList{"FIRMA20.P", "FIRMA19.P", "SKUPNO    "}));
    }
}

TEST(StartupChoices, VerantItemsWithEmptyOnesAndMixedCase)
{
    Installation inst;
    inst.makeFolders(QStringLiteral("Acc"), {"firma19.p"});
    inst.makeFolders(QStringLiteral("data"), {});
    // The value ends in ';' and so has three items, the last one empty. It stays in the combo box
    // as an empty text, without the '/' that the other roots get.
    inst.setEnvironment("VERANT", inst.path(QStringLiteral("Acc")) + QLatin1Char(';') +
                                      inst.path(QStringLiteral("data/;")));
    Started s(inst);
    ASSERT_TRUE(s.form.start());
    EXPECT_EQ(s.comboItems(),
              (QStringList{upperRoot(inst, "acc"), upperRoot(inst, "data"), QString()}));
    EXPECT_EQ(s.form.listedRoot(), upperRoot(inst, "acc"));
    EXPECT_EQ(s.listItems(), (QStringList{"FIRMA19.P", "SKUPNO    "}));
    EXPECT_EQ(s.form.outputFolder(), inst.path(QStringLiteral("Acc/PRENOS")));
    EXPECT_TRUE(inst.exists(QStringLiteral("Acc/PRENOS")));
}

TEST(StartupChoices, ARootWithoutDataSetsSelectsTheCommonEntry)
{
    Installation inst;
    // The folder is not made, so the root holds no data sets. Start-up still succeeds, with the
    // common entry as the list's only item and as the session's choice.
    inst.setEnvironment("VERANT", inst.path(QStringLiteral("nothing-here")));
    Started s(inst);
    ASSERT_TRUE(s.form.start());
    EXPECT_EQ(s.listItems(), QStringList{tovo::kCommonDataSet});
    EXPECT_EQ(s.selected(), tovo::kCommonDataSet);
    EXPECT_EQ(s.form.session().dataSet, tovo::kCommonDataSet);
}

// Only the single letter counts, in either case: "DA" begins with it but must not turn the helper
// on.
TEST(StartupChoices, MailHelperFollowsVrnExtmail)
{
    const struct
    {
        const char* value; // nullptr: not set
        bool wanted;
    } cases[] = {{"d", true}, {"D", true}, {"DA", false}, {"1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        Installation inst;
        makeTwoRoots(inst);
        if (c.value) {
            inst.setEnvironment("VRN_EXTMAIL", QString::fromUtf8(c.value));
        }
        Started s(inst);
        ASSERT_TRUE(s.form.start());
        EXPECT_EQ(s.form.startup().useMailHelper, c.wanted) << (c.value ? c.value : "(not set)");
    }
}

TEST(StartupChoices, TheUpdateStepRunsFirst)
{
    Installation inst; // no VERANT: start-up stops at the roots, after the update step
    inst.writeFile(QStringLiteral("prog/upgrade.txt"), "x");
    Started s(inst);
    s.boxes.answerYes = true;
    QStringList calls;
    s.form.setUpdateCheck(std::make_unique<AnnouncingCheck>(inst.programFolder(), true, &calls));
    EXPECT_FALSE(s.form.start());
    EXPECT_EQ(calls, (QStringList{"check", "upgrade"}));
    EXPECT_EQ(s.boxes.questions.size(), 1);
    // This one message comes from the missing VERANT. Since the upgrade was called and the marker
    // is gone as well, the step must have run before start-up stopped at the roots.
    EXPECT_EQ(s.boxes.messages.size(), 1);
    EXPECT_FALSE(inst.exists(QStringLiteral("prog/upgrade.txt")));
}

} // namespace
