// The record of a run as the shell makes it: what the clerk was told becomes its failure
// text without the success message and without any piece of the accounts or the transfer
// code; a run that ended before the archive step records no archive.

#include "tovo/app/RunRecording.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferSession.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/history/HistoryTexts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The facts of a run that reached the archive step and ran to its end just now, with what
// its steps returned in `result`.
tovo::RunFacts handedOver(const tovo::TransferSession& session,
                          const tovo::TransferSettings& settings, tovo::RunResult& result)
{
    result.reachedArchiveStep = true;
    result.outcome = tovo::RunOutcome::HandedOver;
    tovo::RunFacts facts;
    facts.started = QDateTime::currentDateTime();
    facts.ended = facts.started;
    facts.result = &result;
    facts.session = &session;
    facts.settings = &settings;
    return facts;
}

TEST(RunRecording, TheFailureTextHoldsNothingOfTheAccountsOrTheTransferCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ini(dir.filePath("install.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[Install]\r\nScrambleSeed=4660\r\nScrambleMultiplier=52845\r\nScrambleAddend=22719\r\n");
    ini.close();
    const tovo::InstallSettings install = tovo::InstallSettings::load(dir.filePath("install.ini"));
    tovo::TransferSession session(install);
    session.root = "C:\\KARVEN\\";
    session.dataSet = "FIRMA24.P";
    session.accounts.ftp = {"racun7", "Skrito-9", "ftp.servis.example", "2121", "prenosi"};
    session.accounts.smtp.host = "smtp.servis.example";
    session.accounts.smtp.user = "obvestila";
    session.accounts.smtp.password = "Smtp-geslo-9";
    session.accounts.smtp.port = "587";
    tovo::RunResult result;
    result.archive.outcome = tovo::ArchiveOutcome::NotificationFailed;
    result.archive.archiveName = "FIRMA24P.ZIP";
    result.archive.archiveSize = 1234;
    result.archive.delivery.notification = tovo::NotificationState::Refused;
    tovo::TransferSettings settings;
    settings.copyWhole = true;
    settings.transferCode = tovo::scrambleBytes("SERVIS1", {4660, 52845, 22719});

    tovo::RunFacts facts = handedOver(session, settings, result);
    facts.told = {
        "Prepis podatkov je uspešno končan.",
        "Povezava s ftp.servis.example:2121 (racun7, Skrito-9) v mapo prenosi/SERVIS1 "
        "ni uspela.\rKoda " +
            settings.transferCode + ".",
        "Strežnik smtp.servis.example:587 ne sprejme uporabnika obvestila (Smtp-geslo-9)."};
    facts.exitCode = 5;
    facts.progress = {"Prepis podatkov v delovno mapo", "", "RACN.DBF.....",
                      "Prijava na strežnik ftp.servis.example kot racun7..."};
    const tovo::TransferRecord record = tovo::recordOfRun(facts);

    EXPECT_EQ(record.outcome, "notificationFailed");
    EXPECT_EQ(record.notification, "refused");
    EXPECT_EQ(record.exitCode, 5);
    EXPECT_EQ(record.archiveName, "FIRMA24P.ZIP");
    EXPECT_FALSE(record.failure.contains("uspešno končan"));
    EXPECT_TRUE(record.failure.contains("ni uspela.\nKoda")) << record.failure.toUtf8().constData();
    for (const char* secret :
         {"ftp.servis.example", "2121", "racun7", "Skrito-9", "prenosi", "SERVIS1",
          "smtp.servis.example", "587", "obvestila", "Smtp-geslo-9"})
        EXPECT_FALSE(record.failure.contains(QLatin1String(secret)))
            << secret << " in " << record.failure.toStdString();
    EXPECT_FALSE(record.failure.contains(settings.transferCode));
    // The run's progress list is kept with the same care.
    EXPECT_EQ(record.progress, QStringList({"Prepis podatkov v delovno mapo", "", "RACN.DBF.....",
                                            "Prijava na strežnik … kot …..."}));
    const std::optional<tovo::TransferRecord> reread =
        tovo::TransferRecord::fromJson(record.toJson());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->progress, record.progress);
    // The words of the message around them stay.
    EXPECT_TRUE(record.failure.startsWith("Povezava s …:… (…, …) v mapo …/… ni uspela."))
        << record.failure.toStdString();

    // The same session after a run that ended before the archive step: nothing of the
    // earlier archive belongs to it.
    tovo::RunResult earlyResult;
    earlyResult.outcome = tovo::RunOutcome::NoSettingsFile;
    facts.result = &earlyResult;
    facts.told = {"Ne najedem nastavitvene datoteke."};
    const tovo::TransferRecord early = tovo::recordOfRun(facts);
    EXPECT_EQ(early.outcome, "error");
    EXPECT_TRUE(early.archiveName.isEmpty());
    EXPECT_EQ(early.archiveSize, -1);
    EXPECT_EQ(early.route, "none");
    EXPECT_EQ(early.failure, "Ne najedem nastavitvene datoteke.");
}

// An archive delivered although its entries differ in number from the tables packed: the
// clerk was told to repeat the transfer, so the record says so, the history shows it, and
// it is not the last successful transfer.
TEST(RunRecording, ADeliveredArchiveThatLacksFilesIsNoSuccessfulTransfer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const tovo::InstallSettings install = tovo::InstallSettings::load(dir.filePath("install.ini"));
    tovo::TransferSession session(install);
    session.root = "C:\\KARVEN\\";
    session.dataSet = "FIRMA24.P";
    tovo::RunResult result;
    result.archive.outcome = tovo::ArchiveOutcome::DeliveredIncomplete;
    result.archive.archiveName = "FIRMA24P.ZIP";
    tovo::TransferSettings settings;
    tovo::RunFacts facts = handedOver(session, settings, result);
    facts.told = {"Število datotek v kodiranih podatkih se ne ujema.\rPonovite prenos!",
                  "Prepis podatkov je uspešno končan."};
    const tovo::TransferRecord record = tovo::recordOfRun(facts);

    EXPECT_EQ(record.outcome, "deliveredIncomplete");
    EXPECT_FALSE(record.succeeded());
    EXPECT_EQ(tovo::historyOutcomeText(record.outcome), "preneseno, arhivu manjkajo datoteke");
    EXPECT_EQ(record.failure,
              "Število datotek v kodiranih podatkih se ne ujema.\nPonovite prenos!");
}

// What the system said in its own words about a failure reaches the record, after the
// clerk's Slovenian text, and nowhere the clerk looks.
TEST(RunRecording, TheSystemsOwnWordsAreKeptInTheRecordOnly)
{
    const tovo::InstallSettings install = tovo::InstallSettings::fromValues({});
    tovo::TransferSession session(install);
    session.dataSet = "FIRMA24.P";
    tovo::TransferSettings settings;
    const QString told = "Tabele RACN.DBF ni bilo mogoče kopirati v delovno mapo: na disku ni "
                         "dovolj prostora.";
    tovo::RunResult result;
    result.outcome = tovo::RunOutcome::Error;
    result.failure =
        platform::Status::noSpace(told.toStdString()).withDetail("No space left on device");
    tovo::RunFacts facts;
    facts.result = &result;
    facts.session = &session;
    facts.settings = &settings;
    facts.told = {told};
    const tovo::TransferRecord record = tovo::recordOfRun(facts);
    EXPECT_EQ(record.outcome, "error");
    EXPECT_EQ(record.failure, told + "\nNo space left on device");
}

} // namespace
