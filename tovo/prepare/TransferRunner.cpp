#include "tovo/prepare/TransferRunner.h"

#include "platform/Paths.h"
#include "tovo/core/ProgramSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/TransferSession.h"
#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ArchiveStep.h"
#include "tovo/prepare/DateValue.h"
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

RunOutcome TransferRunner::fail(const std::string& message)
{
    m_op.reportError(QString::fromStdString(message));
    return RunOutcome::Error;
}

RunOutcome TransferRunner::run()
{
    // Without a selected data set there is nothing to transfer; say so before anything
    // changes rather than failing half-way.
    const std::optional<QString> dataSet = m_selection.selectedDataSet();
    if (!dataSet) {
        m_op.showMessage(QString::fromUtf8(kNoDataSetMessage));
        return RunOutcome::NoDataSet;
    }

    m_session.notificationAddress.clear();

    const QString settingsPath = transferSettingsPath(m_session.root, m_session.dataSet);
    if (const RunOutcome ready = settingsFileReady(settingsPath); ready != RunOutcome::HandedOver) {
        return ready;
    }
    loadForRun(m_settings, settingsPath);
    m_settings.materials = true;
    m_settings.commonSettings = true;

    const QString outputText = m_selection.outputFolderText();
    if (!platform::folderExists(utf8(outputText))) {
        const platform::Status created = platform::createFolders(utf8(outputText));
        if (!created && outputText.isEmpty()) {
            return fail(created.message());
        }
        if (!platform::folderExists(utf8(outputText))) {
            m_op.showMessage(QString::fromUtf8(kCannotWriteFolderMessage) + outputText);
            return RunOutcome::OutputFolderMissing;
        }
    }

    fixEndDate();

    const QString outputFolder = m_selection.outputFolderText();
    if (!storeChoice(*dataSet)) {
        return RunOutcome::Error;
    }

    const ResolvedTables tables = ResolveTablePaths(m_session.root, m_session.dataSet);

    m_op.clearProgress();
    m_op.setProgressVisible(true);
    m_op.addProgressLine(QStringLiteral("Prepis podatkov v delovno mapo"));
    m_op.addProgressLine(QString());

    emptyWorkFolder();

    m_session.run.tables.clear();
    const CopyJob job{m_folders.workFolder, &m_settings, &m_session.run, &m_op};
    platform::Result<std::vector<CopiedTable>> copied = CopyTables(tables, job);
    if (!copied) {
        return fail(copied.status().message());
    }

    // What the archive is meant to hold: every table copied and the memo file beside it.
    m_session.run.tables = std::move(*copied);
    m_session.run.tablesToPack = 0;
    for (const CopiedTable& table : m_session.run.tables) {
        m_session.run.tablesToPack += table.memoFile.isEmpty() ? 1 : 2;
    }

    m_op.addProgressLine(QString());
    m_op.addProgressLine(QStringLiteral("Stiskanje podatkov"));
    m_op.addProgressLine(QString());
    m_op.processEvents();

    const ArchiveJob archiveJob{m_folders.workFolder, outputFolder, m_session.dataSet, &m_settings,
                                &m_session.run};
    if (const platform::Status packed = m_archive.packAndDeliver(archiveJob); !packed) {
        return fail(packed.message());
    }
    return RunOutcome::HandedOver;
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
    if (!s.copyWhole && s.askEndDate) {
        // The prompt and the command line take no date before 01.01.1900; should one come
        // all the same, the end date stays today rather than filter out every document.
        const std::optional<double> chosen = m_op.askEndDate(fromQDate(today));
        if (chosen && isUsableEndDate(*chosen)) {
            end = toQDate(*chosen);
        }
    }
    m_session.run.endDate = end.toString(QStringLiteral("yyyyMMdd"));
    m_session.run.endDateText = formatProgramDate(fromQDate(end));
}

bool TransferRunner::storeChoice(const QString& dataSet)
{
    m_session.root = m_selection.rootText();
    m_session.dataSet = dataSet;
    if (const platform::Status s =
            ProgramSettings(m_folders.settingsFolder).remember(m_session.root, m_session.dataSet);
        !s) {
        fail(s.message());
        return false;
    }
    return true;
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
