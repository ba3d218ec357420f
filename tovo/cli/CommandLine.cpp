#include "tovo/cli/CommandLine.h"

#include "tovo/prepare/DateValue.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <functional>

namespace tovo {

namespace {

const QString kListDataSets = QStringLiteral("list-data-sets");
const QString kRoot = QStringLiteral("root");
const QString kRun = QStringLiteral("run");
const QString kDataSet = QStringLiteral("data-set");
const QString kEndDate = QStringLiteral("end-date");
const QString kRetries = QStringLiteral("retries");
const QString kRetryWait = QStringLiteral("retry-wait");
const QString kReport = QStringLiteral("report");
const QString kHistory = QStringLiteral("history");
const QString kSince = QStringLiteral("since");
const QString kJson = QStringLiteral("json");
const QString kUpdate = QStringLiteral("update");
const QString kYes = QStringLiteral("yes");

// The commands in the order in which they win when a command line names several.
const struct
{
    const QString& option;
    Command command;
} kCommandOptions[] = {
    {kListDataSets, Command::ListDataSets},
    {kRun, Command::Run},
    {kHistory, Command::History},
    {kUpdate, Command::Update},
};

// A whole number from `lowest` to `highest`; nothing for any other text.
std::function<std::optional<int>(const QString&)> numberIn(int lowest, int highest)
{
    return [lowest, highest](const QString& text) -> std::optional<int> {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < lowest || value > highest)
            return std::nullopt;
        return value;
    };
}

// A date as the program writes it (dd.mm.yyyy).
std::optional<QDate> date(const QString& text)
{
    const std::optional<double> value = parseProgramDate(text);
    return value ? std::optional<QDate>(toQDate(*value)) : std::nullopt;
}

// The value of `option` when it is set, read by `read`; the reason it cannot be used
// ("--option: "value" " + `refusal`), or an empty text.
template <class T>
QString readOption(const QCommandLineParser& parser, const QString& option,
                   const std::function<std::optional<T>(const QString&)>& read,
                   const QString& refusal, std::optional<T>& into)
{
    if (!parser.isSet(option))
        return {};
    into = read(parser.value(option));
    if (into)
        return {};
    return QStringLiteral("--%1: \"%2\" ").arg(option, parser.value(option)) + refusal;
}

// Reads the typed values of the options that are set; the reason of the first that is not
// usable, or an empty text.
QString readValues(const QCommandLineParser& parser, CommandLine& line)
{
    if (parser.isSet(kRoot))
        line.root = parser.value(kRoot);
    if (parser.isSet(kDataSet))
        line.dataSet = parser.value(kDataSet);
    const QString notADate = QStringLiteral("ni datum v obliki dd.mm.yyyy.");
    // An end date before 1900 would filter out every document.
    const std::function<std::optional<double>(const QString&)> endDate =
        [](const QString& text) -> std::optional<double> {
        const std::optional<double> date = parseProgramDate(text);
        return date && isUsableEndDate(*date) ? date : std::nullopt;
    };
    for (const QString& problem :
         {readOption<int>(parser, kRetries, numberIn(1, kMostTries),
                          QStringLiteral("ni celo število od 1 do %1.").arg(kMostTries),
                          line.retries),
          readOption<int>(
              parser, kRetryWait, numberIn(0, kLongestFirstWait),
              QStringLiteral("ni celo število sekund od 0 do %1.").arg(kLongestFirstWait),
              line.retryWait),
          readOption<double>(parser, kEndDate, endDate,
                             QStringLiteral("ni datum v obliki dd.mm.yyyy od 01.01.1900 naprej."),
                             line.endDate),
          readOption<QDate>(parser, kSince, &date, notADate, line.since)}) {
        if (!problem.isEmpty())
            return problem;
    }
    line.reportPath = parser.value(kReport);
    line.json = parser.isSet(kJson);
    line.yes = parser.isSet(kYes);
    line.positional = parser.positionalArguments();
    return {};
}

} // namespace

void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Priprava podatkov za prenos: prepares a KARVEN data set for transfer."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {kListDataSets, QStringLiteral("Print the data sets of an installation root, one a line, "
                                       "as the window lists them, and exit.")});
    parser.addOption({kRoot,
                      QStringLiteral("Installation root for --list-data-sets, --run and --history "
                                     "(default: the first root of VERANT, or for --run the "
                                     "one remembered in tovo.ini)."),
                      QStringLiteral("ROOT")});
    parser.addOption(
        {kRun, QStringLiteral("Perform one transfer without a window (for scheduled "
                              "transfers): the installation root and data set remembered in "
                              "tovo.ini, or --root and --data-set. The progress list goes to "
                              "standard output, messages to standard error. Exit code: 0 "
                              "delivered (uploaded or handed to the mail client), 1 not "
                              "transferred, 2 unusable command line, 3 archive damaged or "
                              "incomplete (run again), 4 archive made but the e-mail never "
                              "reached the mail client, 5 delivered but the notification "
                              "e-mail ended with an error, 6 not delivered because the line "
                              "or the server failed on every try (a fault that may pass: "
                              "run again later).")});
    parser.addOption({kDataSet,
                      QStringLiteral("Data set of --run, a folder name as listed (default: the "
                                     "one remembered in tovo.ini)."),
                      QStringLiteral("DATASET")});
    parser.addOption({kEndDate,
                      QStringLiteral("End date of --run when its settings ask for one, "
                                     "dd.mm.yyyy (default: today)."),
                      QStringLiteral("DATE")});
    parser.addOption({kRetries,
                      QStringLiteral("Tries of --run's network requests when the line or the "
                                     "server fails in a way that may pass (default 5; 1: no "
                                     "retry)."),
                      QStringLiteral("N")});
    parser.addOption({kRetryWait,
                      QStringLiteral("Seconds before the second try (default 15); each further "
                                     "wait is half as long again, at most 5 minutes, all tries "
                                     "within 30 minutes. Each wait is announced on standard "
                                     "error."),
                      QStringLiteral("SECONDS")});
    parser.addOption({kReport,
                      QStringLiteral("Also write the run's record (as the transfer history keeps "
                                     "it) to FILE as one JSON document, for a scheduler or a "
                                     "monitoring system."),
                      QStringLiteral("FILE")});
    parser.addOption(
        {kHistory, QStringLiteral("Print the transfer history of a data set (chosen as for "
                                  "--run, with --root and --data-set), newest run first: a "
                                  "table, or with --json a JSON array of the records.")});
    parser.addOption({kSince,
                      QStringLiteral("Only the runs of --history started on DATE or later "
                                     "(dd.mm.yyyy)."),
                      QStringLiteral("DATE")});
    parser.addOption({kJson, QStringLiteral("--history prints a JSON array.")});
    parser.addOption(
        {kUpdate,
         QStringLiteral(
             "Ask the update server whether a newer version exists, without a window. Exit "
             "code 0: no newer version; 3: the check could not be made (reason on standard "
             "error); 4: a newer version exists. With --yes the upgrade is performed: 5 when "
             "the new version is installed and started (with /afterupgrade --version), 1 when "
             "the upgrade was abandoned and the program left as it was; 2: unusable command "
             "line.")});
    parser.addOption(
        {kYes, QStringLiteral("With --update: perform the upgrade when a newer version exists.")});
}

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describeOptions(parser);
    ParsedCommandLine parsed;
    if (!parser.parse(arguments)) {
        parsed.answer = ParsedCommandLine::Answer::Unusable;
        parsed.text = parser.errorText();
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        parsed.answer = ParsedCommandLine::Answer::Help;
        parsed.text = parser.helpText();
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.answer = ParsedCommandLine::Answer::Version;
        parsed.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                      QCoreApplication::applicationVersion();
        return parsed;
    }
    for (const auto& entry : kCommandOptions) {
        if (parser.isSet(entry.option)) {
            parsed.line.command = entry.command;
            break;
        }
    }
    if (const QString problem = readValues(parser, parsed.line); !problem.isEmpty()) {
        parsed.answer = ParsedCommandLine::Answer::Unusable;
        parsed.text = problem;
    }
    return parsed;
}

bool wantsCommandLineMode(const QStringList& arguments)
{
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") ||
            arg == QLatin1String("--help-all") || arg == QLatin1String("--version") ||
            arg == QLatin1String("-v"))
            return true;
        for (const auto& entry : kCommandOptions)
            if (arg == QLatin1String("--") + entry.option)
                return true;
    }
    return false;
}

} // namespace tovo
