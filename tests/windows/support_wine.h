#pragma once
// The Windows programs of the cross build at work under Wine: a throw-away Wine prefix per
// test, programs run in it with a bound on each, and the Linux programs that are their
// references. The cross build's folder and the Wine binaries are given at configure time.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace wintest {

// A bound on any one program of the checks, which all end within seconds: one that hangs
// fails its own check instead of the whole run's time limit.
constexpr int kProgramLimitSeconds = 600;

// What a program did. `out` and `err` have Unix line ends.
struct ProgramRun
{
    bool ended = false; // false when it could not start or was stopped at the bound
    int exitCode = -1;
    QString out;
    QString err;

    bool succeeded() const { return ended && exitCode == 0; }
    // For a failure's message: the exit code and both outputs.
    std::string describe() const;
};

// The cross build's folder (build-win), its package (the programs as shipped), a Linux
// program of this build by its target's file.
QString windowsBuild();
QString windowsPackage();
QString linuxProgram(const char* name);

// A Unix path as the Windows programs see it under Wine ("Z:\tmp\x").
QString winPath(const QString& path);

// Runs a program of this machine with `arguments`, `input` on its standard input, bounded
// like the Windows programs.
ProgramRun
runHere(const QString& program, const QStringList& arguments, const QByteArray& input = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// A fresh Wine prefix in a folder of its own, with the Slovenian locale (Wine's 8-bit system
// code page 1250, as on the offices' machines), no display, and the mail library only ever
// the tests' own. Everything in it is stopped and the folder removed with the object.
class WinePrefix
{
public:
    WinePrefix();
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // Whether the prefix was made and its system code page is 1250; the reason otherwise.
    bool ready() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString path() const { return m_path; }
    QString driveC() const { return m_path + QStringLiteral("/drive_c"); }
    // The environment of the programs run in the prefix.
    QProcessEnvironment environment() const { return m_environment; }

    // Runs `program` (a .exe by its Unix path, or one of Wine's own such as cmd or msiexec)
    // under Wine, with `extra` added to the environment and in `folder` when given.
    ProgramRun run(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& extra = {}, const QString& folder = {}) const;

    // Stops every process of the prefix and waits until they have ended.
    void stopAll() const;

private:
    QString m_path;
    QString m_error;
    QProcessEnvironment m_environment;
};

// An X server of its own (Xvfb, 1024x768, no TCP) for the programs that show a window, on the
// display number it picked; stopped with the object.
class XDisplay
{
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":<n>", or empty (with the reason in error()) when the server did not start.
    QString name() const { return m_name; }
    QString error() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_server;
    QString m_name;
    QString m_error;
};

// A test with a fresh prefix of its own.
class WindowsTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<WinePrefix> wine;
};

} // namespace wintest
