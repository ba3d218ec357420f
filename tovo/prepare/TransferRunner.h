#pragma once
// One transfer run, from the check of the data set's settings file to the hand-over of
// the work files to packing. It talks to the person only through a RunOperator, so the
// main window, the headless runner and tests drive the same code.

#include "platform/Status.h"
#include "tovo/core/TransferRun.h"
#include "tovo/core/TransferSettings.h"
#include "tovo/prepare/ArchiveStep.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tovo {

class RunOperator;
struct TransferSession;

// The selection as the window (or the command line) shows it at the moment of the call.
class RunSelection
{
public:
    virtual ~RunSelection() = default;
    // The text of the root selector: the installation root of the run.
    virtual QString rootText() const = 0;
    // The selected data set, or nothing when no item is selected.
    virtual std::optional<QString> selectedDataSet() const = 0;
    // The output folder as typed (the window's hidden folder field).
    virtual QString outputFolderText() const = 0;
};

// A selection fixed in advance: the headless run's, from the command line and tovo.ini.
class FixedSelection final : public RunSelection
{
public:
    QString root;
    std::optional<QString> dataSet;
    QString output;
    QString rootText() const override { return root; }
    std::optional<QString> selectedDataSet() const override { return dataSet; }
    QString outputFolderText() const override { return output; }
};

struct RunFolders
{
    QString settingsFolder; // with a trailing separator; holds tovo.ini
    QString workFolder;     // with a trailing separator; emptied by every run
};

enum class RunOutcome
{
    NoDataSet,           // nothing selected: "Izberite podatke za prenos."
    NoSettingsFile,      // "Ne najedem nastavitvene datoteke."
    SettingsNotSaved,    // the settings dialog was confirmed, its file could not be written
    OutputFolderMissing, // "Ne morem pisati v mapo " + text
    Error,               // an error ended the run through the general error report
    Busy,                // another run held the work folder or the data set; nothing was done
    HandedOver,          // packing, verification and delivery have run to their end
    // The person stopped the run before its archive reached its final name: the work copies
    // and the archive are gone, and so is the temporary file on the server where it allowed.
    Cancelled,
};

// What one run achieved, as its steps returned it: the window, the exit code of a headless
// run and the run's record are all made from this.
struct RunResult
{
    RunOutcome outcome = RunOutcome::Error;
    // What ended an Error run through the general error report, with its kind (a full disk,
    // a fault that may pass); ok for every other outcome.
    platform::Status failure;
    bool reachedArchiveStep = false; // else `tables` and `archive` say nothing
    std::vector<CopiedTable> tables; // the work copies when copying had ended
    ArchiveResult archive;           // what the archive step achieved
};

inline constexpr const char* kNoDataSetMessage = "Izberite podatke za prenos.";
inline constexpr const char* kNoSettingsFileMessage = "Ne najedem nastavitvene datoteke.";
inline constexpr const char* kCannotWriteFolderMessage = "Ne morem pisati v mapo ";

class TransferRunner
{
public:
    // `session` and `settings` belong to the window (or the headless run) and outlive the
    // run: the run chooses the root and data set, reloads the settings and overwrites the
    // session's run with the dates and the firm it determines.
    TransferRunner(RunFolders folders, TransferSession& session, TransferSettings& settings,
                   RunSelection& selection, RunOperator& op, ArchiveStep& archive);

    // Today's date for the end date; the system clock unless a test sets another.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // Performs the run. Every outcome has already been told to the person when it returns,
    // and the progress list, the bars and the phase line are hidden again, however it ended.
    // A stop asked for through the operator ends it as Cancelled at the next safe point.
    RunResult run();

private:
    RunResult prepareAndPack();
    RunOutcome settingsFileReady(const QString& path);
    void fixEndDate();
    platform::Status storeChoice(const QString& dataSet);
    void emptyWorkFolder();
    RunResult fail(platform::Status failure);
    RunResult stopped(RunResult result);

    RunFolders m_folders;
    TransferSession& m_session;
    TransferSettings& m_settings;
    RunSelection& m_selection;
    RunOperator& m_op;
    ArchiveStep& m_archive;
    std::function<QDate()> m_today;
    bool m_progressShown = false; // this run's progress list covers the data sets
};

} // namespace tovo
