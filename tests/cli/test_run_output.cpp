// What `tovo --run` writes as -q, no option and -v ask, to a pipe and to a terminal (a
// pseudo-terminal of python3's pty module): the progress list line by line wherever it goes,
// the phase line rewritten in place only on a terminal.

#include "command_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::Result;

// Starts the program with its standard output on a pseudo-terminal and copies what the
// terminal shows to its own standard output until the program has closed it; its exit code
// is the program's. Standard error stays a pipe.
const char* const kOnTerminal = "import os, subprocess, sys\n"
                                "master, slave = os.openpty()\n"
                                "p = subprocess.Popen(sys.argv[1:], stdout=slave)\n"
                                "os.close(slave)\n"
                                "while True:\n"
                                "    try:\n"
                                "        data = os.read(master, 65536)\n"
                                "    except OSError:\n"
                                "        break\n"
                                "    if not data:\n"
                                "        break\n"
                                "    sys.stdout.buffer.write(data)\n"
                                "sys.stdout.flush()\n"
                                "sys.exit(p.wait())\n";

// The lines as a terminal shows them at the end: a line drawn again after "\r" replaces what
// stood there (the terminal's own "\r\n" read as a line end).
QString shownLines(QString written)
{
    written.replace("\r\n", "\n");
    QStringList shown;
    for (const QString& line : written.split('\n'))
        shown << line.mid(line.lastIndexOf('\r') + 1).trimmed();
    return shown.join('\n');
}

TEST_F(HeadlessRun, QuietVerboseAndATerminalChooseWhatTheRunWrites)
{
    writeSettings("FIRMA24.P", headlesstest::kDelivers);
    const QStringList runArgs{"--run", "--data-set", "FIRMA24.P"};
    const Result plain = run(runArgs);
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    ASSERT_TRUE(plain.out.contains("\nStiskanje podatkov\n")) << plain.out.toStdString();
    EXPECT_FALSE(plain.out.contains('\r')) << "a pipe got the line rewritten in place";
    EXPECT_FALSE(plain.err.contains("Kopiranje: ")) << plain.err.toStdString();
    const QString success = "Prepis podatkov je uspešno končan.";
    ASSERT_TRUE(plain.err.contains(success)) << plain.err.toStdString();

    const struct
    {
        const char* name;
        QStringList options;
        bool terminal;
        bool progress; // the progress list, as the plain run wrote it
        bool phases;   // each phase on standard error
    } cases[] = {
        {"quiet", {"-q"}, false, false, false},
        {"verbose", {"--verbose"}, false, true, true},
        {"terminal", {}, true, true, false},
        {"quiet on a terminal", {"--quiet"}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.terminal)
            launcher = {"/usr/bin/python3", "-c", kOnTerminal};
        const Result r = run(runArgs + c.options);
        launcher.clear();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(success)) << r.err.toStdString();
        if (c.progress)
            EXPECT_EQ(shownLines(r.out), shownLines(plain.out)) << r.out.toStdString();
        else
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.contains(QRegularExpression("^Kopiranje: RACN\\.DBF \\(\\d+ od \\d+\\)$",
                                                    QRegularExpression::MultilineOption)),
                  c.phases)
            << r.err.toStdString();
        // The terminal's line carries the phase of the copy on the open progress line.
        EXPECT_EQ(r.out.contains(QRegularExpression("\\r[A-Z]+\\.DBF[ .]*\\[Kopiranje: ")),
                  c.terminal && c.progress)
            << r.out.toStdString();
    }
}

// An installation the commands cannot use is the administrator's matter: exit code 9, apart
// from 1 (a run that did not transfer), with the reason on standard error.
TEST_F(HeadlessRun, AnUnusableInstallationHasAnExitCodeOfItsOwn)
{
    const struct
    {
        QStringList args;
        bool verant;
        QByteArray installLine; // appended to install.ini
        const char* err;
    } cases[] = {
        {{"--run"}, false, {}, "Environment spremenljivka VERANT ni definirana."},
        {{"--history"}, false, {}, "Environment spremenljivka VERANT ni definirana."},
        {{"--run", "--data-set", "FIRMA24.P"}, true, "AnsiCodePage=abc\r\n", "AnsiCodePage"},
    };
    writeSettings("FIRMA24.P", headlesstest::kDelivers);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        writeInstall();
        QFile ini(program + "install.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(c.installLine);
        ini.close();
        const Result r = run(c.args, c.verant);
        EXPECT_EQ(r.exitCode, 9) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Prepis podatkov v delovno mapo")) << r.out.toStdString();
    }
}

} // namespace
