#include "tovo/prepare/TransferRunner.h"

#include "platform/Paths.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/ProgramSettings.h"
#include "tovo/core/ProgressText.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/TransferSession.h"
#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ArchiveStep.h"
#include "tovo/prepare/TableExtraction.h"

namespace tovo {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

TransferRunner::TransferRunner(RunFolders folders, TransferSession& session,
                               TransferSettings& settings, RunSelection& selection, RunOperator& op,
                               ArchiveStep& archive)
    : m_folders(std::move(folders)), m_session(session), m_settings(settings),
      m_selection(selection), m_op(op), m_archive(archive),
      m_today([] { return QDate::currentDate(); })
{
}

// The stop is told in the progress list and in a message, so that the person knows the
// run ended there and did not fail.
RunResult TransferRunner::stopped(RunResult result)
{
    result.outcome = RunOutcome::Cancelled;
    result.failure = platform::Status::cancelled();
    emptyWorkFolder();
    m_op.addProgressLine(cancelledText());
    m_op.showMessage(cancelledText());
    return result;
}

RunResult TransferRunner::fail(platform::Status failure)
{
    if (failure.isCancelled()) {
        return stopped(RunResult{});
    }
    m_op.reportFailure(failure);
    RunResult result;
    result.failure = std::move(failure);
    return result;
}

RunResult TransferRunner::run()
{
    m_progressShown = false;
    RunResult result = prepareAndPack();
    // The idle look comes back on every way out: a run that stopped must not leave its
    // progress list over the data sets, nor its bars in the place of "Urnik". A run that
    // ended before its progress list was shown changes nothing on screen.
    if (!m_progressShown)
        return result;
    m_op.setBarVisible(1, false);
    m_op.setBarVisible(2, false);
    m_op.setPhaseLine(QString());
    m_op.setProgressVisible(false);
    return result;
}

RunResult TransferRunner::prepareAndPack()
{
    const auto ended = [](RunOutcome outcome) {
        RunResult result;
        result.outcome = outcome;
        return result;
    };
    // Without a selected data set there is nothing to transfer; say so before anything
    // changes rather than failing half-way.
    const std::optional<QString> dataSet = m_selection.selectedDataSet();
    if (!dataSet) {
        m_op.showMessage(QString::fromUtf8(kNoDataSetMessage));
        return ended(RunOutcome::NoDataSet);
    }

    const QString settingsPath = transferSettingsPath(m_session.root, m_session.dataSet);
    if (const RunOutcome ready = settingsFileReady(settingsPath); ready != RunOutcome::HandedOver) {
        return ended(ready);
    }
    if (platform::Status loaded = loadForRun(m_settings, settingsPath); !loaded) {
        return fail(std::move(loaded));
    }
    m_settings.materials = true;
    m_settings.commonSettings = true;

    const QString outputText = m_selection.outputFolderText();
    if (!platform::folderExists(utf8(outputText))) {
        platform::Status created = platform::createFolders(utf8(outputText));
        if (!created && outputText.isEmpty()) {
            return fail(std::move(created));
        }
        if (!platform::folderExists(utf8(outputText))) {
            m_op.showMessage(QString::fromUtf8(kCannotWriteFolderMessage) + outputText);
            return ended(RunOutcome::OutputFolderMissing);
        }
    }

    fixEndDate();

    const QString outputFolder = m_selection.outputFolderText();
    if (platform::Status stored = storeChoice(*dataSet); !stored) {
        return fail(std::move(stored));
    }

    const ResolvedTables tables = resolveTablePaths(m_session.root, m_session.dataSet);

    m_op.clearProgress();
    m_op.setProgressVisible(true);
    m_progressShown = true;
    m_op.addProgressLine(QStringLiteral("Prepis podatkov v delovno mapo"));
    m_op.addProgressLine(QString());

    emptyWorkFolder();

    const CopyJob job{m_folders.workFolder, &m_settings, &m_session.run, &m_op};
    platform::Result<std::vector<CopiedTable>> copied = copyTables(tables, job);
    if (!copied) {
        return fail(copied.status());
    }

    RunResult result;
    result.tables = std::move(*copied);
    result.reachedArchiveStep = true;
    // What the archive is meant to hold: every table copied and the memo file beside it.
    int filesToPack = 0;
    for (const CopiedTable& table : result.tables) {
        filesToPack += table.memoFile.isEmpty() ? 1 : 2;
    }

    if (m_op.cancelRequested()) {
        return stopped(std::move(result));
    }
    m_op.addProgressLine(QString());
    m_op.addProgressLine(QStringLiteral("Stiskanje podatkov"));
    m_op.addProgressLine(QString());
    m_op.processEvents();

    const ArchiveJob archiveJob{m_folders.workFolder, outputFolder,   m_session.dataSet,
                                &m_settings,          &m_session.run, filesToPack};
    result.archive = m_archive.packAndDeliver(archiveJob);
    if (result.archive.error.isCancelled()) {
        return stopped(std::move(result));
    }
    if (!result.archive.error.ok()) {
        m_op.reportFailure(result.archive.error);
        result.failure = result.archive.error;
        return result;
    }
    result.outcome = RunOutcome::HandedOver;
    // A stop that came after the archive reached its final name changed nothing: say so.
    const ArchiveOutcome archived = result.archive.outcome;
    if (m_op.cancelRequested() &&
        (archived == ArchiveOutcome::Delivered || archived == ArchiveOutcome::NotificationFailed ||
         archived == ArchiveOutcome::DeliveredIncomplete)) {
        m_op.addProgressLine(stopTooLateText());
    }
    return result;
}

// HandedOver when the settings file exists (after the settings command, if need be).
RunOutcome TransferRunner::settingsFileReady(const QString& path)
{
    if (platform::fileExists(utf8(path))) {
        return RunOutcome::HandedOver;
    }
    // A confirmed dialog whose file could not be written has shown its error: the run
    // ends with it, as the settings command's error would end the click.
    if (!m_op.openSettings()) {
        return RunOutcome::SettingsNotSaved;
    }
    if (!platform::fileExists(utf8(path))) {
        m_op.showMessage(QString::fromUtf8(kNoSettingsFileMessage));
        return RunOutcome::NoSettingsFile;
    }
    return RunOutcome::HandedOver;
}

void TransferRunner::fixEndDate()
{
    const QDate today = m_today();
    QDate end = today;
    const TransferSettings& s = m_settings;
    if (copiesFromStartDate(s) && s.askEndDate) {
        // The prompt and the command line take no date before 01.01.1900; should one come
        // all the same, the end date stays today rather than filter out every document.
        const std::optional<QDate> chosen = m_op.askEndDate(today);
        if (chosen && isUsableEndDate(*chosen)) {
            end = *chosen;
        }
    }
    m_session.run.endDate = end.toString(QStringLiteral("yyyyMMdd"));
    m_session.run.endDateText = formatProgramDate(end);
}

platform::Status TransferRunner::storeChoice(const QString& dataSet)
{
    // As the window lists it: a root typed without its separator is joined right.
    m_session.root = heldRoot(m_selection.rootText());
    m_session.dataSet = dataSet;
    return ProgramSettings(m_folders.settingsFolder).remember(m_session.root, m_session.dataSet);
}

void TransferRunner::emptyWorkFolder()
{
    const std::string work = utf8(m_folders.workFolder);
    platform::deleteTree(work);
    // A work folder that cannot be made fails the first copy, which names it.
    (void)platform::createFolders(work);
    // Whatever the tree deletion could not remove must at least not reach the archive
    // under a table's name.
    for (const CatalogueTable& entry : tableCatalogue()) {
        const std::string file = work + entry.workFile;
        if (platform::fileExists(file)) {
            platform::deleteFile(file);
        }
    }
}

} // namespace tovo
