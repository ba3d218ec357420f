// A replacement of the program files stopped by SIGKILL after each of its steps in turn,
// then the program's start: the folder must hold exactly the old or exactly the new files,
// byte for byte, and no journal; a new file damaged before the start means undoing.

#include "support_update.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/update/ProgramUpgrade.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using updatetest::readAll;

const QMap<QString, QByteArray> kNewFiles = {
    {"tovo", "new program"},
    {"VrnMail", QByteArray(300000, 'h')},
    {"readme.txt", "new in 3.0.24\n"},
};
// Two steps for each installed file (keep the old one, rename the new one into place) and
// one for the file that is new.
constexpr int kSteps = 5;

TEST(InterruptedUpgrade, KilledAfterEachStepTheNextStartLeavesExactlyTheOldOrTheNewFiles)
{
    for (int stop = 0; stop <= kSteps; ++stop) {
        for (const bool damage : {false, true}) {
            const std::string title = "killed after step " + std::to_string(stop) +
                                      (damage ? ", a new file damaged before the start" : "");
            updatetest::ProgramFolder program;
            program.installOldVersion();
            const auto oldSet = program.snapshot();
            auto newSet = oldSet;
            for (auto it = kNewFiles.begin(); it != kNewFiles.end(); ++it)
                newSet.insert(it.key(), it.value());

            ASSERT_TRUE(updatetest::interruptReplacement(program, kNewFiles, stop)) << title;
            const auto journal = tovo::ReplacementJournal::read(
                readAll(program.file("tovo-nadgradnja/journal.txt")).toStdString());
            ASSERT_TRUE(journal.has_value()) << title;
            EXPECT_EQ(journal->next, stop) << title;
            EXPECT_FALSE(journal->back) << title;

            if (damage) {
                // A new file still waiting in the staging folder, or else one in its place.
                QString victim = program.file("readme.txt");
                for (const char* name : {"VrnMail", "readme.txt", "tovo"})
                    if (QFile::exists(program.file(QStringLiteral("tovo-nadgradnja/new/") +
                                                   QLatin1String(name)))) {
                        victim = program.file(QStringLiteral("tovo-nadgradnja/new/") +
                                              QLatin1String(name));
                        break;
                    }
                QByteArray bytes = readAll(victim);
                ASSERT_FALSE(bytes.isEmpty()) << title;
                bytes[0] = static_cast<char>(bytes[0] ^ 1);
                ASSERT_TRUE(updatetest::writeAll(victim, bytes)) << title;
            }

            const tovo::InterruptedUpgrade recovered =
                tovo::recoverInterruptedUpgrade(program.path());
            EXPECT_EQ(recovered.outcome,
                      damage ? tovo::RecoveryOutcome::Undone : tovo::RecoveryOutcome::Completed)
                << title;
            EXPECT_TRUE(recovered.message.contains(damage ? QStringLiteral("preklicana")
                                                          : QStringLiteral("dokončana")))
                << title << ": " << recovered.message.toStdString();
            // The whole folder: the journal and the staging folder are gone too.
            EXPECT_EQ(program.snapshot(), damage ? oldSet : newSet) << title;
            EXPECT_FALSE(QFile::exists(program.file("tovo-nadgradnja"))) << title;
            // The program file stays a program.
            EXPECT_TRUE(QFile::permissions(program.file("tovo")) & QFile::ExeOwner) << title;
        }
    }
}

TEST(InterruptedUpgrade, AnUnreadableJournalTouchesNothingAndSaysSo)
{
    updatetest::ProgramFolder program;
    program.installOldVersion();
    ASSERT_TRUE(updatetest::interruptReplacement(program, kNewFiles, 2));
    // Cut in the middle of a line: nobody can tell what it planned.
    const QString journal = program.file("tovo-nadgradnja/journal.txt");
    ASSERT_TRUE(updatetest::writeAll(journal, readAll(journal).chopped(3)));
    const auto before = program.snapshot();
    const tovo::InterruptedUpgrade recovered = tovo::recoverInterruptedUpgrade(program.path());
    EXPECT_EQ(recovered.outcome, tovo::RecoveryOutcome::Failed);
    EXPECT_TRUE(recovered.message.contains(QStringLiteral("namestite znova")))
        << recovered.message.toStdString();
    // The kept files may be the only copies of the old program: they stay.
    EXPECT_EQ(program.snapshot(), before);
    EXPECT_FALSE(
        tovo::removeKeptFiles(program.path().toStdString(), 1, std::chrono::milliseconds(0)));
    // Nor does a new upgrade start over them, or clear them when it gives up.
    struct Silent final : tovo::UpgradeOperator
    {
        void fileProgress(int, int, const QString&, qint64, qint64) override {}
        bool goOnWithoutFile(const QString&) override { return false; }
    } op;
    tovo::ProgramUpgrade upgrade(
        tovo::UpdateService(tovo::InstallSettings::load(program.file("install.ini")),
                            program.path()),
        tovo::UpdateInfo{}, {program.path(), QStringLiteral("tovo")});
    const platform::Status downloaded = upgrade.download(op);
    EXPECT_FALSE(downloaded.ok());
    EXPECT_NE(downloaded.message().find("ni zaključena"), std::string::npos)
        << downloaded.message();
    upgrade.discard();
    EXPECT_EQ(program.snapshot(), before);
}

} // namespace
