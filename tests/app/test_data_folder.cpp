// Where the program writes: beside itself while its folder takes new files, else in the
// user's own data folder, so that an installation under "Program Files" still remembers the
// clerk's choice and has a work folder for its runs that no other user reaches.

#include "tovo/app/Startup.h"
#include "tovo/core/ProgramSettings.h"

#include "read_only_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test gets a temporary tree of its own with a program folder that holds install.ini; the
// data folder is only a path until a test or the start-up makes it.
struct Installation
{
    // Declared first because members are initialised in order of declaration and both paths below
    // are built from tmp.path().
    QTemporaryDir tmp;
    QString program = tmp.path() + "/Program Files/tovo/";
    QString data = tmp.path() + "/home/.local/state/tovo/";

    // The checks are EXPECT and not ASSERT, since ASSERT returns from a void function and cannot
    // stand in a constructor. The local QFile closes at the end, so install.ini is on disk before
    // a test starts up.
    Installation()
    {
        EXPECT_TRUE(QDir().mkpath(program));
        QFile ini(program + "install.ini");
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Setup]\r\n");
    }

    tovo::StartupInputs inputs() const
    {
        tovo::StartupInputs in;
        in.programFolder = program;
        // The lambda keeps a pointer to this Installation, so the inputs must not be used after it
        // is gone. A name other than VERANT gets a null string, as if it were not set.
        in.readEnvironment = [this](const char* name) {
            return QByteArray(name) == "VERANT" ? tmp.path() + "/KARVEN" : QString();
        };
        in.fileVersion = "3.0.24.0";
        in.userDataFolder = data;
        return in;
    }
};

TEST(DataFolder, TheProgramFolderWhileItTakesNewFiles)
{
    Installation inst;
    // Writes tovo.ini beside the program, so that the remembered data set below can only come from
    // there.
    ASSERT_TRUE(tovo::ProgramSettings(inst.program).remember("C:\\KARVEN\\", "FIRMA24.P"));
    const tovo::Startup startup = tovo::startUp(inst.inputs());
    EXPECT_EQ(startup.context.dataFolder, inst.program);
    EXPECT_EQ(startup.context.workFolder, inst.program + "TEMP/");
    EXPECT_EQ(startup.remembered.dataSet, "FIRMA24.P");
    tovo::createRunFolders(startup);
    EXPECT_TRUE(QDir(inst.program + "TEMP").exists());
    EXPECT_FALSE(QDir(inst.data).exists()) << "nothing goes to the user's folder";
    // The probe that decided leaves nothing behind.
    EXPECT_EQ(QDir(inst.program)
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"TEMP", "install.ini", "tovo.ini"}));
}

TEST(DataFolder, TheUsersOwnDataFolderWhenTheProgramFolderIsReadOnly)
{
    Installation inst;
    // An office's tovo.ini from before the program moved into a read-only folder is not
    // looked at; the data folder's own is.
    ASSERT_TRUE(tovo::ProgramSettings(inst.program).remember("C:\\OLD\\", "STARA.P"));
    ASSERT_TRUE(QDir().mkpath(inst.data));
    ASSERT_TRUE(tovo::ProgramSettings(inst.data).remember("C:\\KARVEN\\", "FIRMA24.P"));

    // Made after the old tovo.ini is written, which would fail in a read-only folder, and declared
    // after inst so that it is destroyed before the temporary tree is removed.
    ReadOnlyFolder readOnly(inst.program.toStdString());
    // Permission bits do not stop root, for example; the start-up would then rightly choose the
    // program folder and the checks below would fail for the wrong reason.
    ASSERT_TRUE(readOnly.refusesNewFiles()) << "the test cannot make a read-only folder here";
    const tovo::Startup startup = tovo::startUp(inst.inputs());
    EXPECT_EQ(startup.context.programFolder, inst.program);
    EXPECT_EQ(startup.context.dataFolder, inst.data);
    EXPECT_EQ(startup.context.workFolder, inst.data + "TEMP/");
    EXPECT_TRUE(startup.installProblem.isEmpty()) << "install.ini is still read beside the program";
    // STARA.P here would mean that the tovo.ini beside the program had been read.
    EXPECT_EQ(startup.remembered.dataSet, "FIRMA24.P");
    EXPECT_EQ(tovo::dataFolderFor(inst.inputs()), inst.data);

    tovo::createRunFolders(startup);
    EXPECT_TRUE(QDir(inst.data + "TEMP").exists());
    EXPECT_TRUE(
        tovo::ProgramSettings(startup.context.dataFolder).remember("C:\\KARVEN\\", "FIRMA25.P"));
    // The same two files as before the start-up: neither a probe nor TEMP was added.
    EXPECT_EQ(QDir(inst.program)
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"install.ini", "tovo.ini"}));
}

TEST(DataFolder, AMissingDataFolderIsMadeForTheUserAlone)
{
    Installation inst;
    ReadOnlyFolder readOnly(inst.program.toStdString());
    ASSERT_TRUE(readOnly.refusesNewFiles()) << "the test cannot make a read-only folder here";
    const tovo::Startup startup = tovo::startUp(inst.inputs());
    EXPECT_TRUE(startup.dataFolderProblem.isEmpty()) << startup.dataFolderProblem.toStdString();
    EXPECT_TRUE(startup.remembered.dataSet.isEmpty());
    struct stat st;
    // Looked at before createRunFolders, so it is startUp that must have made the folder.
    ASSERT_EQ(::lstat(inst.data.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 0700 also says
    // that none of these is set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    tovo::createRunFolders(startup);
    EXPECT_TRUE(QDir(inst.data + "TEMP").exists());
}

// A data folder that another user could have prepared is not used: its tovo.ini is not read
// and no work folder is made in it.
TEST(DataFolder, ADataFolderThatIsALinkOrOpenToOthersIsRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(const Installation&)> prepare;
        // A piece of the text that dataFolderProblem must contain.
        const char* told;
    };
    const Case cases[] = {
        {"a link to a folder of someone else's",
         [](const Installation& inst) {
             const QString elsewhere = inst.tmp.path() + "/elsewhere/";
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             // A readable tovo.ini behind the link: if the link were followed, the remembered data
             // set would be TUJA.P and not empty.
             ASSERT_TRUE(tovo::ProgramSettings(elsewhere).remember("C:\\TUJE\\", "TUJA.P"));
             // Without its last "/" the path names the link itself: "state/tovo/" becomes
             // "state/tovo", whose parent "state" has to exist before symlink can put an entry
             // into it.
             ASSERT_TRUE(QDir().mkpath(QFileInfo(inst.data.chopped(1)).path()));
             ASSERT_EQ(::symlink(elsewhere.toLocal8Bit().constData(),
                                 inst.data.chopped(1).toLocal8Bit().constData()),
                       0);
         },
         "povezava"},
        {"a folder every user may write",
         [](const Installation& inst) {
             ASSERT_TRUE(QDir().mkpath(inst.data));
             ASSERT_TRUE(tovo::ProgramSettings(inst.data).remember("C:\\TUJE\\", "TUJA.P"));
             // Set with chmod because the umask would take bits away from a mode given when the
             // folder is made.
             ASSERT_EQ(::chmod(inst.data.toLocal8Bit().constData(), 0777), 0);
         },
         "drugi uporabniki"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so the link of one is not in the way of the folder of the
        // next.
        Installation inst;
        c.prepare(inst);
        ReadOnlyFolder readOnly(inst.program.toStdString());
        ASSERT_TRUE(readOnly.refusesNewFiles()) << "the test cannot make a read-only folder here";
        const tovo::Startup startup = tovo::startUp(inst.inputs());
        EXPECT_TRUE(startup.dataFolderProblem.contains(QString::fromUtf8(c.told)))
            << startup.dataFolderProblem.toStdString();
        EXPECT_TRUE(startup.dataFolderProblem.contains(inst.data));
        EXPECT_TRUE(startup.remembered.dataSet.isEmpty()) << "tovo.ini there is not read";
        tovo::createRunFolders(startup);
        // The path is resolved through the link, so this also catches a TEMP made in the link's
        // target.
        EXPECT_FALSE(QFileInfo::exists(inst.data + "TEMP"));
    }
}

} // namespace
