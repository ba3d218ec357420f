// The cross build's own programs under Wine, before any server is involved: the GoogleTest
// suites of the cross build, the packaged programs' imports and --help, a worker thread's
// end, and dbfcopy.exe against the Linux dbfcopy.

#include "support_wine.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using wintest::linuxProgram;
using wintest::ProgramRun;
using wintest::runHere;
using wintest::windowsBuild;
using wintest::windowsPackage;
using wintest::WindowsTest;
using wintest::winPath;

// Every suite of the cross build passes under Wine (the replacement of a running .exe among
// them), and none skips itself: a skip would hide a Windows path that never ran. Only the
// check against python3-dbfread has no Windows counterpart.
TEST_F(WindowsTest, TheCrossBuildsSuitesPassAndNoneSkipsItself)
{
    const ProgramRun suites = runHere(QStringLiteral("ctest"),
                                      {QStringLiteral("--test-dir"), windowsBuild(),
                                       QStringLiteral("--output-on-failure"),
                                       QStringLiteral("-j%1").arg(QThread::idealThreadCount())},
                                      {}, wine->environment());
    ASSERT_TRUE(suites.succeeded()) << suites.describe();
    QStringList skipped;
    for (const QString& line : suites.out.split(u'\n')) {
        if (line.contains(QLatin1String("(Skipped)")) &&
            !line.contains(QLatin1String("Corpus.TablesWithoutSummaryReadAsDbfreadReadsThem")))
            skipped << line;
    }
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u'\n').toStdString();
    EXPECT_TRUE(suites.out.contains(QLatin1String("100% tests passed"))) << suites.describe();
}

// The programs need no DLL beyond those of Windows itself.
TEST(WindowsPackage, ProgramsNeedNoDllBeyondThoseOfWindows)
{
    static const QSet<QString> windowsOwn{
        "kernel32.dll", "user32.dll",   "gdi32.dll",    "advapi32.dll", "shell32.dll",
        "ole32.dll",    "oleaut32.dll", "comdlg32.dll", "comctl32.dll", "winmm.dll",
        "imm32.dll",    "uxtheme.dll",  "dwmapi.dll",   "version.dll",  "ws2_32.dll",
        "crypt32.dll",  "secur32.dll",  "bcrypt.dll",   "shlwapi.dll",  "netapi32.dll",
        "userenv.dll",  "wtsapi32.dll", "setupapi.dll", "d2d1.dll",     "d3d11.dll",
        "dwrite.dll",   "dxgi.dll",     "msvcrt.dll",   "iphlpapi.dll", "normaliz.dll",
        "wldap32.dll",  "authz.dll",    "mpr.dll",      "rpcrt4.dll",   "shcore.dll",
        "winspool.drv", "ntdll.dll",    "cfgmgr32.dll", "d3d9.dll",     "winhttp.dll"};
    for (const char* exe : {"tovo.exe", "VrnMail.exe", "tovo.com"}) {
        SCOPED_TRACE(exe);
        const ProgramRun dump =
            runHere(QStringLiteral("x86_64-w64-mingw32-objdump"),
                    {QStringLiteral("-p"), windowsPackage() + u'/' + QString::fromLatin1(exe)});
        ASSERT_TRUE(dump.succeeded()) << dump.describe();
        static const QRegularExpression dllName(QStringLiteral("^\\s*DLL Name: (\\S+)"),
                                                QRegularExpression::MultilineOption);
        int imports = 0;
        for (auto m = dllName.globalMatch(dump.out); m.hasNext(); ++imports) {
            const QString dll = m.next().captured(1).toLower();
            EXPECT_TRUE(windowsOwn.contains(dll) || dll.startsWith(QLatin1String("api-ms-win-")))
                << exe << " needs " << dll.toStdString() << ", which Windows does not have";
        }
        EXPECT_GT(imports, 0) << "objdump listed no import of " << exe;
    }
}

TEST_F(WindowsTest, HelpNamesEveryOption)
{
    const ProgramRun help =
        wine->run(windowsPackage() + QStringLiteral("/tovo.exe"), {QStringLiteral("--help")});
    ASSERT_TRUE(help.succeeded()) << help.describe();
    for (const char* option : {"--run", "--data-set", "--end-date", "--list-data-sets", "--history",
                               "--retries", "--proxy"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option)))
            << "tovo.exe --help does not name " << option;
}

// A worker thread that matched a name filter leaves nothing behind: its thread_local objects
// would be destroyed after their storage is freed, and the program could then not end
// (tests/gui/thread_exit_drive.cpp). Without the programs' start-up setting the worker does
// leave one: the count is not blind.
TEST_F(WindowsTest, WorkerThreadThatMatchedANameFilterLeavesNothingBehind)
{
    QTemporaryDir listed;
    ASSERT_TRUE(listed.isValid());
    for (const char* name : {"tovo-3.0.1.msi", "tovo.ini"}) {
        QFile f(listed.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString drive = windowsBuild() + QStringLiteral("/tests/gui/gui_thread_exit.exe");
    const ProgramRun withStartUp = wine->run(drive, {winPath(listed.path())});
    EXPECT_TRUE(withStartUp.succeeded()) << withStartUp.describe();
    EXPECT_TRUE(withStartUp.out.split(u'\n').contains(QStringLiteral("listed: tovo-3.0.1.msi")))
        << "the worker did not list the package: " << withStartUp.describe();
    const ProgramRun asQtStarts =
        wine->run(drive, {winPath(listed.path()), QStringLiteral("--as-qt-starts")});
    EXPECT_TRUE(asQtStarts.ended) << asQtStarts.describe();
    EXPECT_EQ(asQtStarts.exitCode, 1) << "without the start-up setting: " << asQtStarts.describe();
}

// dbfcopy.exe copies a generated table with a date filter to the same bytes as the Linux
// dbfcopy, and says the same.
TEST_F(WindowsTest, DbfcopyGivesTheBytesOfTheLinuxDbfcopy)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const ProgramRun sample =
        runHere(linuxProgram("karven-sample"),
                {work.filePath("root"), QStringLiteral("--data-sets"), QStringLiteral("1"),
                 QStringLiteral("--records"), QStringLiteral("2000"), QStringLiteral("--tables"),
                 QStringLiteral("RACN")});
    ASSERT_TRUE(sample.succeeded()) << sample.describe();
    QDirIterator found(work.filePath("root"), {QStringLiteral("RACN.DBF")}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    const QString table = found.next();
    const QString filter =
        QStringLiteral("dtos(racndatu) >= \"20240101\".and.dtos(racndatu)<=\"20240331\"");
    const ProgramRun onLinux =
        runHere(linuxProgram("dbfcopy"), {table, work.filePath("linux.dbf"), filter});
    ASSERT_TRUE(onLinux.succeeded()) << onLinux.describe();
    const ProgramRun onWindows =
        wine->run(windowsBuild() + QStringLiteral("/tools/dbfcopy/dbfcopy.exe"),
                  {QStringLiteral("Z:") + table,
                   QStringLiteral("Z:") + work.filePath("windows.dbf"), filter});
    ASSERT_TRUE(onWindows.succeeded()) << onWindows.describe();
    EXPECT_EQ(onWindows.out, onLinux.out);
    QFile linuxCopy(work.filePath("linux.dbf"));
    QFile windowsCopy(work.filePath("windows.dbf"));
    ASSERT_TRUE(linuxCopy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(windowsCopy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(linuxCopy.readAll() == windowsCopy.readAll()) << "dbfcopy.exe and dbfcopy differ";
    // A filter that kept nothing would prove little.
    EXPECT_FALSE(onLinux.out.startsWith(QLatin1String("0 records kept")))
        << onLinux.out.toStdString();
}

} // namespace
