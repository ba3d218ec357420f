#pragma once
// The program's command line, parsed once into a value: which command it asks for and the
// typed values of its options. The commands are listed in one table (Commands.h); the window
// starts when the command line names none.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

class QCommandLineParser;
class QCoreApplication;

namespace tovo {

enum class Command
{
    Window,       // no command: the main window
    ListDataSets, // --list-data-sets
    Run,          // --run
    History,      // --history
    Update,       // --update
    Schedule,     // --schedule set|list|remove
};

// How much `tovo --run` writes (-q, -v); other commands write what they always do.
enum class Verbosity
{
    Quiet,   // -q: no progress list; only errors, warnings and the final message
    Normal,  // the progress list
    Verbose, // -v: the progress list, and each phase of the run on standard error
};

// What `tovo --schedule` does with the system's scheduler.
enum class ScheduleAction
{
    Set,    // set or change the schedule of --data-set (--time, --working-days)
    List,   // list this program's schedules
    Remove, // remove the schedule of --data-set
};

struct CommandLine
{
    Command command = Command::Window;
    std::optional<QString> root;                  // --root
    std::optional<QString> dataSet;               // --data-set, as typed
    std::optional<QDate> endDate;                 // --end-date, from 01.01.1900 on
    std::optional<int> retries;                   // --retries, 1 to kMostTries
    std::optional<int> retryWait;                 // --retry-wait, seconds, 0 to kLongestFirstWait
    std::optional<int> lockWait;                  // --lock-wait, seconds, 0 to kLongestLockWait
    std::optional<QString> proxy;                 // --proxy: none, system or a proxy's address
    QString reportPath;                           // --report; empty: no report
    std::optional<QDate> since;                   // --since
    bool json = false;                            // --json
    bool overdue = false;                         // --overdue (with --history)
    bool yes = false;                             // --yes
    Verbosity verbosity = Verbosity::Normal;      // -q, -v
    std::optional<ScheduleAction> scheduleAction; // --schedule's value
    std::optional<QTime> time;                    // --time HH:MM, whole minutes
    bool workingDays = false;                     // --working-days
    QStringList positional;                       // arguments that are no option
};

// Far beyond any scheduled night; a larger number is a typing error.
inline constexpr int kMostTries = 100;
inline constexpr int kLongestFirstWait = 3600;
// How long `tovo --run` waits for another run of its data set or work folder without
// --lock-wait, and the most it takes (a whole day).
inline constexpr int kDefaultLockWait = 300;
inline constexpr int kLongestLockWait = 86400;

// What the command line says before any command runs.
struct ParsedCommandLine
{
    enum class Answer
    {
        Command,  // `line` holds the command to perform
        Help,     // --help: print `text` on standard output, exit 0
        Version,  // -V, --version: likewise
        Unusable, // print `text` on standard error, exit 2
    };
    Answer answer = Answer::Command;
    QString text;
    CommandLine line;
};

// Parses `arguments` (the program first). An unknown option, a missing value and a value
// that is not what its option takes (a date, a number in its range) make it Unusable, with
// the reason in Slovenian (Qt's own words for an unknown option).
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// Every option with its description, for the window's start, which knows them as well.
void describeOptions(QCommandLineParser& parser);

// The short help of `tovo --help`: the options in groups (prenos, zgodovina, urnik,
// posodobitev), three examples and the exit codes, the program named `tovo`.
QString helpText();

// The parser's own words (the help's headings, an unknown option) in Slovenian from here on.
void useSlovenianParserTexts(QCoreApplication& app);

// True unless the arguments are a usable command line that names no command: help, the
// version, a command and every line that cannot be used are answered without a window (and
// without a display). Needs no application object.
bool wantsCommandLineMode(const QStringList& arguments);

} // namespace tovo
