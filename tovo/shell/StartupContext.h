#pragma once
// Values that start-up fixes once and that never change while the program runs, and what
// start-up reads from outside the program to fix them.

#include "tovo/core/InstallSettings.h"
#include "tovo/net/Retry.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tovo {

// What start-up reads from the process: the program's own folder, the environment and the
// program's file version. Tests give their own.
struct StartupInputs
{
    QString programFolder; // with a trailing separator
    // Reads an environment variable; not set and empty both read as an empty text.
    std::function<QString(const char* name)> readEnvironment;
    QString fileVersion; // "3.0.23.0"

    // The running process: its folder, its environment, TOVO_FILE_VERSION.
    static StartupInputs fromProcess();
};

struct StartupContext
{
    QString programFolder;      // folder of the program file, with a trailing separator
    QString workFolder;         // programFolder + "TEMP" + separator: the run's work copies
    QString helperPath;         // the mail helper VrnMail in programFolder
    bool useMailHelper = false; // VRN_EXTMAIL is "D" in either case
    QString versionLabel;       // "V" + the first three parts of the file version
    QStringList roots;          // installation roots of VERANT, upper case, trailing separator
    InstallSettings install;    // install.ini beside the program, read once at start
    // Tries of the network requests of a run: the window's, or a scheduled run's with its
    // command line's changes. Tests shorten the waits.
    RetryPolicy retry = RetryPolicy::window();
};

// The mail helper's program file in the program folder: "VrnMail.exe" on Windows,
// "VrnMail" elsewhere.
QString mailHelperPath(const QString& programFolder);

// Reads install.ini from the program folder into `startup.install` and switches the
// program's 8-bit and OEM code pages to the installation's. Returns the text of what is
// wrong (the program then keeps the default code pages 1250 and 852), or an empty text.
QString loadInstallation(StartupContext& startup);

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
