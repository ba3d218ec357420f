#pragma once
// Start-up, the same for the window and for every command without one: the program's
// folders, install.ini and its code pages, the mail helper, the version label, the roots of
// VERANT, the choice remembered in tovo.ini and the default output folder. Fixed once; none
// of it changes while the program runs.

#include "tovo/core/InstallSettings.h"
#include "tovo/core/ProgramSettings.h"
#include "tovo/net/Retry.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace tovo {

// What start-up reads from the process: the program's own folder, the environment and the
// program's file version. Tests give their own.
struct StartupInputs
{
    QString programFolder; // with a trailing separator
    // Reads an environment variable; not set and empty both read as an empty text.
    std::function<QString(const char* name)> readEnvironment;
    QString fileVersion; // four numbers separated by ".", as the version resource has them
    // Where tovo.ini and the work folder go when the program folder cannot be written (an
    // installation under "Program Files"): the user's own "tovo" folder, %LOCALAPPDATA%\tovo
    // on Windows, ~/.local/state/tovo/ elsewhere (platform::userDataRoot), with a trailing
    // separator. Empty when the system names no such folder.
    QString userDataFolder;
    // The office's settings of this computer (OfficeSettings::machine()) put over install.ini;
    // none when not set (tests give their own).
    std::function<OfficeSettings()> readOffice;

    // The running process: its folder, its environment, its file version.
    static StartupInputs fromProcess();
};

// What a run needs of start-up.
struct StartupContext
{
    QString programFolder; // folder of the program file, with a trailing separator
    // Where the program writes: tovo.ini and the work folder. The program folder when a
    // file can be made in it, else StartupInputs::userDataFolder; decided once.
    QString dataFolder;
    QString workFolder;         // dataFolder + "TEMP" + separator: the run's work copies
    QString helperPath;         // the mail helper VrnMail in programFolder
    bool useMailHelper = false; // VRN_EXTMAIL is "D" in either case
    QString versionLabel;       // "V" + the first three parts of the file version
    QStringList roots;          // installation roots of VERANT, upper case, trailing separator
    InstallSettings install;    // install.ini beside the program, read once at start
    // Tries of the network requests of a run: the window's, or a scheduled run's with its
    // command line's changes. Tests shorten the waits.
    RetryPolicy retry = RetryPolicy::window();
    // How long a run waits for another run of its work folder or data set to end: none in
    // the window (the clerk is told at once), `--lock-wait` for a scheduled run.
    std::chrono::milliseconds lockWait{0};
};

// Everything start-up found, for the window and the commands to act on.
struct Startup
{
    StartupContext context;
    QString installProblem; // what is wrong with install.ini or its code pages; empty: nothing
    // Why the user's own data folder cannot be used (a link, another user's, writable by
    // others); empty when it can or when the program folder holds tovo.ini and TEMP.
    QString dataFolderProblem;
    QString verantAsSet;         // VERANT as the environment spells it
    QString firstRoot;           // VERANT's first item, upper case, with a trailing separator
    RememberedChoice remembered; // the choice of tovo.ini, upper case
    // Why tovo.ini could not be read (a file too large), naming it; empty: nothing. Without
    // it nothing is remembered, and nothing is written over it.
    QString settingsProblem;
    QString defaultOutputFolder; // PRENOS under the first root as VERANT spells it

    // Without installation roots there is nothing to transfer.
    bool verantMissing() const { return verantAsSet.isEmpty(); }
};

// Reads what start-up needs and switches the program's 8-bit and OEM code pages to the
// installation's (when install.ini names usable ones; otherwise 1250 and 852 stay and
// `installProblem` says why). Creates only the user's own data folder, for him alone, when the
// program writes there; `dataFolderProblem` says why it cannot be used, and tovo.ini is then
// not read.
Startup startUp(const StartupInputs& inputs);

// The folder where the program writes (StartupContext::dataFolder), with a trailing separator.
QString dataFolderFor(const StartupInputs& inputs);

// Creates the work folder and the default output folder where they are missing. A folder
// that cannot be made is not reported here: the run that needs it says so.
void createRunFolders(const Startup& startup);

// The message without VERANT, after which the program ends.
inline const QString kVerantMissing =
    QStringLiteral("Environment spremenljivka VERANT ni definirana.\rIzvajanje programa ni možno.");

// The mail helper's program file in the program folder: "VrnMail.exe" on Windows,
// "VrnMail" elsewhere.
QString mailHelperPath(const QString& programFolder);

// Most installation roots that VERANT may name; further items are ignored.
inline constexpr int kMaxRoots = 255;

// Adds a trailing separator (see platform::addBackslash).
QString addBackslash(const QString& path);

// Upper case one character for one, as Windows converts names ("ß" stays "ß", never "SS"),
// with the same mapping as the case-blind look-up of names on disk (platform::upperForMatch),
// so that an upper-cased data set or root is found again.
QString upperCase(const QString& text);

// Every separator ends an item; empty items are kept; an empty text has no items.
QStringList splitList(const QString& text, QChar separator);

// "V" + parts 1, 2 and 3 of a dot-separated version, joined by "."; a missing part is
// empty. "3.0.22.0" gives "V3.0.22".
QString versionLabelFor(const QString& fileVersion);

// True when the VRN_EXTMAIL value, with the letters a-z upper-cased, is exactly "D".
bool mailHelperWanted(const QString& vrnExtmail);

// The roots of an (already upper-cased) VERANT value: every item with a trailing
// separator, upper-cased, at most kMaxRoots of them. Empty items stay (as empty texts).
QStringList rootsOf(const QString& verant);

} // namespace tovo
