/*
 * Performs one transfer from the command line and turns its result into an exit code. runHeadless
 * builds the startup context, loads the installation, checks the retry and date options, has
 * chooseFromCommandLine settle root and data set, and then hands session, settings and a
 * ConsoleOperator to runTransfer. A problem found before the transfer ends the run early, with a
 * line on standard error. The same StartupContext passes through all these steps, so its program
 * folder must be set before the remembered choice is read from tovo.ini.
 */
#include "tovo/shell/HeadlessRun.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tovo/core/TransferSession.h"
#include "tovo/prepare/DateValue.h"
#include "tovo/shell/ConsoleOperator.h"
#include "tovo/shell/DataSets.h"
#include "tovo/shell/StartupChoice.h"
#include "tovo/shell/StartupContext.h"
#include "tovo/shell/TransferChain.h"

#include <QCommandLineParser>

#include <cstdio>

namespace tovo {

namespace {

const QString kRun = QStringLiteral("run");
const QString kRoot = QStringLiteral("root");
const QString kDataSet = QStringLiteral("data-set");
const QString kEndDate = QStringLiteral("end-date");
const QString kRetries = QStringLiteral("retries");
const QString kRetryWait = QStringLiteral("retry-wait");

// Far beyond any scheduled night; a larger number is a typing error.
constexpr int kMostTries = 100;
// In seconds, so one hour; it bounds only the wait that --retry-wait sets.
constexpr int kLongestFirstWait = 3600;
const QString kReport = QStringLiteral("report");

} // namespace

// --run is a plain flag, while the other options name a value and so require one. The parser takes
// any text as that value; runHeadless checks the numbers and the date.
void addHeadlessOptions(QCommandLineParser& parser)
{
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
}

bool wantsHeadlessRun(const QCommandLineParser& parser)
{
    return parser.isSet(kRun);
}

int runHeadless(const QCommandLineParser& parser)
{
    const StartupInputs inputs = StartupInputs::fromProcess();
    StartupContext startup;
    // The paths below, and tovo.ini in chooseFromCommandLine, are formed by plain concatenation,
    // so the separator has to be on the folder before any of them is built.
    startup.programFolder = addBackslash(inputs.programFolder);
    startup.workFolder =
        startup.programFolder + QStringLiteral("TEMP") + QLatin1Char(platform::kPathSeparator);
    startup.helperPath = mailHelperPath(startup.programFolder);
    startup.useMailHelper = mailHelperWanted(inputs.readEnvironment("VRN_EXTMAIL"));
    (void)platform::createFolders(startup.workFolder.toStdString());

    // An empty text means the installation was loaded. This comes before the options are checked,
    // so an installation problem is reported ahead of a mistyped option.
    if (const QString problem = loadInstallation(startup); !problem.isEmpty()) {
        writeConsoleLine(stderr, problem);
        return kExitNotTransferred;
    }

    // The unattended policy is the base; each option then replaces a single field of it, and a
    // field without its option keeps the policy's value.
    startup.retry = RetryPolicy::unattended();
    if (parser.isSet(kRetries)) {
        bool ok = false;
        const int tries = parser.value(kRetries).toInt(&ok);
        // ok is false for text that is no whole number and for one too large for an int. Of the
        // numbers, 1 and 100 pass, while 0 and 101 are refused.
        if (!ok || tries < 1 || tries > kMostTries) {
            writeConsoleLine(stderr, QStringLiteral("--retries: \"%1\" ni celo število od 1 do %2.")
                                         .arg(parser.value(kRetries))
                                         .arg(kMostTries));
            return kExitBadCommandLine;
        }
        startup.retry.tries = tries;
    }
    if (parser.isSet(kRetryWait)) {
        bool ok = false;
        const int seconds = parser.value(kRetryWait).toInt(&ok);
        // Unlike the number of tries, 0 is allowed here: the second try then has no first wait set
        // before it.
        if (!ok || seconds < 0 || seconds > kLongestFirstWait) {
            writeConsoleLine(
                stderr, QStringLiteral("--retry-wait: \"%1\" ni celo število sekund od 0 do %2.")
                            .arg(parser.value(kRetryWait))
                            .arg(kLongestFirstWait));
            return kExitBadCommandLine;
        }
        startup.retry.firstWait = seconds;
    }

    // Stays empty without --end-date, and ConsoleOperator::askEndDate then answers with today. A
    // date that cannot be parsed ends the run here, before a root is chosen or an output folder
    // created.
    std::optional<double> endDate;
    if (parser.isSet(kEndDate)) {
        endDate = parseProgramDate(parser.value(kEndDate));
        if (!endDate) {
            writeConsoleLine(stderr,
                             QStringLiteral("--end-date: \"%1\" ni datum v obliki dd.mm.yyyy.")
                                 .arg(parser.value(kEndDate)));
            return kExitBadCommandLine;
        }
    }

    StartupChoice choice;
    QString verantAsSet;
    // A value other than 0 is already the exit code, and its message has been written, so it is
    // only passed on.
    if (const int problem = chooseFromCommandLine(parser, inputs, startup, choice, verantAsSet);
        problem != 0) {
        return problem;
    }

    // The output folder as the window starts with it: PRENOS under the first root as
    // VERANT spells it.
    FixedSelection selection;
    selection.root = choice.rootText;
    // The row is -1 when no listed data set is chosen, and must not be used as an index then.
    if (choice.selectedRow >= 0) {
        selection.dataSet = choice.dataSetList.at(choice.selectedRow);
    }
    // With VERANT set to "One;Two" this is PRENOS under "One", even when --root chose another
    // root. verantAsSet is used because the copy that the roots come from is upper-cased.
    selection.output =
        addBackslash(splitList(verantAsSet, QLatin1Char(';')).value(0)) + QStringLiteral("PRENOS");
    (void)platform::createFolders(selection.output.toStdString());

    TransferSession session(startup.install);
    session.root = choice.root;
    session.dataSet = choice.dataSet;
    TransferSettings settings;
    settings.outputFolder = selection.output;

    ConsoleOperator op(stdout, stderr, endDate);
    RunRecording recording;
    // The recording gets the function that also forms the return value below, so the record and
    // the process follow one mapping of outcomes to codes.
    recording.exitCode = headlessExitCode;
    // Empty when --report was not given.
    recording.reportPath = parser.value(kReport);
    const RunOutcome outcome =
        runTransfer(startup, session, settings, selection, op, nullptr, recording);
    // Ends a progress line that is still open; the destructor's later call then finds nothing to
    // do.
    op.finish();
    return headlessExitCode(outcome, session.run.archiveOutcome,
                            session.run.delivery.retriesUsedUp);
}

// Settles root and data set in three layers: the remembered pair weighed by chooseAtStartup, then
// --root, then --data-set. Returns 0 or the exit code to end with. startup.programFolder must be
// set beforehand; startup.roots, choice and verantAsSet are filled on the way, and may be partly
// filled when a code is returned.
int chooseFromCommandLine(const QCommandLineParser& parser, const StartupInputs& inputs,
                          StartupContext& startup, StartupChoice& choice, QString& verantAsSet)
{
    const platform::IniFile programSettings(
        (startup.programFolder + QStringLiteral("tovo.ini")).toStdString());
    // Upper-cased like VERANT below, so that chooseAtStartup gets its roots in one spelling.
    const QString rememberedRoot =
        upperCase(QString::fromStdString(programSettings.readString("Setup", "Skupno")));
    const QString rememberedDataSet =
        upperCase(QString::fromStdString(programSettings.readString("Setup", "Userdir")));

    verantAsSet = inputs.readEnvironment("VERANT");
    const QString verant = upperCase(verantAsSet);
    if (verant.isEmpty()) {
        writeConsoleLine(stderr, QStringLiteral("Environment spremenljivka VERANT ni definirana.\n"
                                                "Izvajanje programa ni možno."));
        return kExitNotTransferred;
    }
    startup.roots = rootsOf(verant);
    choice =
        chooseAtStartup(startup.roots, addBackslash(splitList(verant, QLatin1Char(';')).value(0)),
                        rememberedRoot, rememberedDataSet);

    // --root picks a root as the root selector does: it is listed and becomes the chosen
    // root; the remembered data set stays chosen when that root lists it.
    if (parser.isSet(kRoot)) {
        const QString root = upperCase(addBackslash(parser.value(kRoot)));
        choice.listedRoot = choice.root = choice.rootText = root;
        // The list is refilled before the row is looked up, because the row is an index into the
        // new list. For the same reason --root is handled before --data-set.
        ListDataSets(root, choice.dataSetList);
        choice.selectedRow = indexIgnoringCase(choice.dataSetList, choice.dataSet);
    }
    if (parser.isSet(kDataSet)) {
        const QString wanted = parser.value(kDataSet);
        // Dropped first, so that an unknown name is reported and does not fall back to the
        // remembered data set.
        choice.selectedRow = -1;
        for (int k = 0; k < choice.dataSetList.size(); ++k) {
            // A listed name may carry blanks at its ends: " ABC" is found by "abc" as well. The
            // loop runs on after a match, so the last matching row counts.
            if (choice.dataSetList.at(k).compare(wanted, Qt::CaseInsensitive) == 0 ||
                choice.dataSetList.at(k).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
                choice.selectedRow = k;
            }
        }
        if (choice.selectedRow < 0) {
            writeConsoleLine(
                stderr,
                QStringLiteral("--data-set: v %1 ni podatkov %2.").arg(choice.listedRoot, wanted));
            return kExitBadCommandLine;
        }
        // The name is taken as listed, with its own case and blanks, not as typed.
        choice.dataSet = choice.dataSetList.at(choice.selectedRow);
    }

    return 0;
}

// The order of the tests decides. NotMade with retriesUsedUp gives kExitRetriesUsedUp even when
// the run was not handed over, whereas Delivered with retriesUsedUp goes on to the tests below.
// NotMade has to count here because ZipArchiveStep::deliver returns an upload's error before it
// changes the outcome, so a packed archive can still carry that value.
int headlessExitCode(RunOutcome outcome, ArchiveOutcome archive, bool retriesUsedUp)
{
    // Only an archive that never arrived was lost to the line; one that arrived stands, and
    // a damaged one must be made again whatever the line did.
    if (retriesUsedUp &&
        (archive == ArchiveOutcome::NotMade || archive == ArchiveOutcome::NotDelivered)) {
        return kExitRetriesUsedUp;
    }
    // Takes precedence over the archive's own outcome: even Delivered gives kExitNotTransferred
    // when the run as a whole was not handed over.
    if (outcome != RunOutcome::HandedOver) {
        return kExitNotTransferred;
    }
    switch (archive) {
    case ArchiveOutcome::Delivered:
        return kExitDelivered;
    case ArchiveOutcome::Damaged:
        return kExitArchiveDamaged;
    case ArchiveOutcome::MailNotHandedOver:
        return kExitMailNotHandedOver;
    case ArchiveOutcome::NotificationFailed:
        return kExitNotificationFailed;
    // These two get here only with retriesUsedUp false; the first test has taken them otherwise.
    case ArchiveOutcome::NotMade:
    case ArchiveOutcome::NotDelivered:
        break;
    }
    return kExitNotTransferred;
}

} // namespace tovo
