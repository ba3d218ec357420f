/*
 * Runs the complete archive step on real files in a temporary work folder and judges it from two
 * sides: outside programs (7-Zip, unzip, zipinfo, bsdtar) open the archive, and recording doubles
 * show what the operator and the delivery were given. The fixture holds the job's inputs, which a
 * test adjusts before calling packAndDeliver(); that builds a new step over the shared doubles and
 * keeps its result. The doubles are not emptied between calls, so a test that packs twice and
 * compares messages resets them itself. The outside programs must be installed for the tests to
 * pass.
 */
#include "ArchiveDoubles.h"

#include "tovo/prepare/ArchiveName.h"
#include "tovo/prepare/ZipArchiveStep.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archivetest;

namespace {

// The operator's texts are compared exactly, including the \r that parts two lines.
const QString kDamaged = QStringLiteral("V arhivski datoteki so napake.\rPonovi arhiviranje.");
const QString kCount =
    QStringLiteral("Število datotek v kodiranih podatkih se ne ujema.\rPonovite prenos!");
const QString kOk = QStringLiteral("Prepis podatkov je uspešno končan.");
const QString kNotOk = QStringLiteral("Prepis podatkov ni bil uspešen!");

const QByteArray kPassword = "Tr4nsfer-Key.2024";

class ArchiveStepTest : public testsupport::WorkFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        output = temp.filePath("izvoz/letos"); // does not exist yet
        settings.email = "racunovodja@example.invalid";
        run.taxNumber = "12345678";
    }

    // The lower-case work files of a typical run.
    void writeTypicalWorkFiles()
    {
        // Fills the folder with four tables: two generated, one real dBASE file and one of zero
        // length. A failed assertion here ends this helper but not the test that called it.
        ASSERT_TRUE(writeFile(work + "racn.dbf", ledgerBytes(8000, 1)));
        ASSERT_TRUE(writeFile(work + "stro.dbf", ledgerBytes(300, 2)));
        // QFile::copy() does not overwrite, so calling this helper again needs an emptied work
        // folder first.
        ASSERT_TRUE(QFile::copy(QString(TOVO_FIXTURES_DIR) + "/dbf-corpus/dbase_03.dbf",
                                work + "pers.dbf"));
        ASSERT_TRUE(writeFile(work + "ziro.dbf", QByteArray()));
        // Kept equal to the number of tables written, since a different number brings the count
        // message.
        filesToPack = 4;
    }

    tovo::ArchiveJob job()
    {
        // Passes pointers to the fixture's settings and run, so the job must not outlive the
        // fixture.
        return tovo::ArchiveJob{work, output, dataSet, &settings, &run, filesToPack};
    }

    // Worked out anew on each call, so it follows a test that changes `dataSet` or `output`.
    QString archive() const { return tovo::archivePath(output, tovo::archiveName(dataSet)); }

    // The step's error; what it achieved stays in `result`.
    const platform::Status&
    packAndDeliver(const QByteArray& password = kPassword,
                   tovo::ArchiveCipher cipher = tovo::ArchiveCipher::Traditional)
    {
        // The step asks for the password through a function; this one holds its own copy of the
        // bytes.
        tovo::ZipArchiveStep step(
            op, delivery, [password]() -> platform::Result<QByteArray> { return password; });
        step.setCipher(cipher);
        // The returned reference points into `result` and changes with the next call; copy the
        // status if two runs are to be compared.
        result = step.packAndDeliver(job());
        return result.error;
    }

    QString output;
    // Becomes the archive name FIRMA24P.ZIP: the dot goes and the extension is added.
    QString dataSet = "FIRMA24.P";
    tovo::TransferSettings settings;
    tovo::TransferRun run;
    // How many files the job says there are; the step compares it with the entries found in the
    // archive.
    int filesToPack = 0;
    tovo::ArchiveResult result;
    RecordingRunOperator op;
    RecordingDelivery delivery;
};

TEST_F(ArchiveStepTest, ArchiveOpensInPeerReadersWithBareEncryptedDeflateEntries)
{
    writeTypicalWorkFiles();
    settings.mailArchive = true;
    ASSERT_TRUE(packAndDeliver().ok());
    // Written out in full, because archive() uses the naming functions and could not reveal a
    // mistake in them.
    EXPECT_EQ(result.archiveName, "FIRMA24P.ZIP");
    ASSERT_TRUE(QFileInfo(archive()).isFile()) << "output folder not created or no archive";

    const ProgramRun unzip =
        runProgram("unzip", {"-P", QString::fromLatin1(kPassword), "-t", archive()});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    EXPECT_TRUE(unzip.output.contains("No errors detected")) << unzip.output.toStdString();
    const ProgramRun sevenZip =
        runProgram("7z", {"t", "-p" + QString::fromLatin1(kPassword), archive()});
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
    EXPECT_TRUE(sevenZip.output.contains("Everything is Ok")) << sevenZip.output.toStdString();

    // An independent listing, so that names, method and encryption are not taken from the library
    // that wrote them.
    const std::vector<Listed> entries = listWith7z(archive(), kPassword);
    QStringList names;
    for (const Listed& e : entries) {
        names << e.path;
        EXPECT_EQ(e.method, "ZipCrypto Deflate") << e.path.toStdString();
        EXPECT_EQ(e.encrypted, "+") << e.path.toStdString();
    }
    // The entries are expected in alphabetical order, with bare names and no folder in front.
    EXPECT_EQ(names, QStringList({"pers.dbf", "racn.dbf", "stro.dbf", "ziro.dbf"}));

    // Deflate at level 6 is stored as the "normal" sub-type.
    const ProgramRun info = runProgram("zipinfo", {"-v", archive(), "racn.dbf"});
    EXPECT_TRUE(
        info.output.contains(QRegularExpression("compression sub-type \\(deflation\\): +normal")))
        << info.output.toStdString();

    // The data come back byte for byte, and not without the password.
    const ProgramRun content =
        runProgram("unzip", {"-P", QString::fromLatin1(kPassword), "-p", archive(), "racn.dbf"});
    // The content passes through a QString on its way here, so this comparison suits data that
    // survive being read as text. The cipher test extracts to files and compares those.
    EXPECT_TRUE(content.output.toUtf8() == ledgerBytes(8000, 1));
    const ProgramRun wrong = runProgram("unzip", {"-P", "not-the-password", "-t", archive()});
    EXPECT_NE(wrong.exitCode, 0);
}

// Each cipher through the whole step, and what the readers the service may use make of it:
// 7-Zip and libarchive read both, Info-ZIP's unzip 6.0 only the traditional one.
TEST_F(ArchiveStepTest, EachCipherIsTestedByTheStepAndReadBackByPeerReaders)
{
    // One cipher and what the outside readers should report for it.
    struct Case
    {
        tovo::ArchiveCipher cipher;
        const char* method; // as 7-Zip lists it
        bool infoZipReads;
    };
    writeTypicalWorkFiles(); // the same tables for each
    settings.mailArchive = true;
    // Both ciphers write to the same path, so the second archive takes the place of the first.
    for (const Case& c : {Case{tovo::ArchiveCipher::Traditional, "ZipCrypto Deflate", true},
                          Case{tovo::ArchiveCipher::Aes256, "AES-256 Deflate", false}}) {
        SCOPED_TRACE(c.method);
        // The doubles still hold the first cipher's run; without clearing them the message list
        // would have two entries in the second round.
        op.messages.clear();
        delivery.calls.clear();
        ASSERT_TRUE(packAndDeliver(kPassword, c.cipher).ok()) << result.error.message();
        EXPECT_TRUE(result.sound);
        EXPECT_EQ(result.cipher, c.cipher);
        EXPECT_EQ(result.outcome, tovo::ArchiveOutcome::Delivered);
        EXPECT_EQ(op.messages, QStringList({kOk}));

        const QString password = QString::fromLatin1(kPassword);
        const ProgramRun sevenZip = runProgram("7z", {"t", "-p" + password, archive()});
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
        EXPECT_TRUE(sevenZip.output.contains("Everything is Ok")) << sevenZip.output.toStdString();
        // A wrong password must fail, or the successful test above would say nothing about
        // encryption.
        const ProgramRun refused = runProgram("7z", {"t", "-pnot-the-password", archive()});
        EXPECT_NE(refused.exitCode, 0) << refused.output.toStdString();
        for (const Listed& e : listWith7z(archive(), kPassword))
            EXPECT_EQ(e.method, c.method) << e.path.toStdString();

        // Both readers give back every table byte for byte, and nothing without the password.
        const QString byZip = temp.filePath("by-7z");
        const QString byLibarchive = temp.filePath("by-bsdtar");
        // Emptied for each cipher, so that files extracted in the first round cannot make the
        // second pass. Removing a folder that does not exist counts as success.
        ASSERT_TRUE(QDir(byZip).removeRecursively() && QDir().mkpath(byZip));
        ASSERT_TRUE(QDir(byLibarchive).removeRecursively() && QDir().mkpath(byLibarchive));
        // With -y 7-Zip answers its own questions, so it cannot stop and wait for input.
        const ProgramRun x7z =
            runProgram("7z", {"x", "-y", "-p" + password, "-o" + byZip, archive()});
        ASSERT_EQ(x7z.exitCode, 0) << x7z.output.toStdString();
        const ProgramRun xTar = runProgram(
            "bsdtar", {"-x", "--passphrase", password, "-C", byLibarchive, "-f", archive()});
        ASSERT_EQ(xTar.exitCode, 0) << xTar.output.toStdString();
        for (const char* name : {"pers.dbf", "racn.dbf", "stro.dbf", "ziro.dbf"}) {
            const QByteArray source = readFile(work + name);
            EXPECT_TRUE(readFile(byZip + "/" + name) == source) << name;
            EXPECT_TRUE(readFile(byLibarchive + "/" + name) == source) << name;
        }
        const QString wrongOut = temp.filePath("by-bsdtar-wrong");
        ASSERT_TRUE(QDir().mkpath(wrongOut));
        const ProgramRun wrongTar = runProgram(
            "bsdtar", {"-x", "--passphrase", "not-the-password", "-C", wrongOut, "-f", archive()});
        EXPECT_NE(wrongTar.exitCode, 0) << wrongTar.output.toStdString();
        // A reader may leave a partly written file behind when it fails, so the content is
        // compared and the file's mere absence is not demanded.
        EXPECT_TRUE(readFile(wrongOut + "/racn.dbf") != readFile(work + "racn.dbf"));

        const ProgramRun unzip = runProgram("unzip", {"-P", password, "-t", archive()});
        // Holds in both directions: unzip must succeed with the traditional cipher and must fail
        // with the other.
        EXPECT_EQ(unzip.exitCode == 0, c.infoZipReads) << unzip.output.toStdString();
    }
}

TEST_F(ArchiveStepTest, PasswordIsUsedAsEightBitBytes)
{
    ASSERT_TRUE(writeFile(work + "racn.dbf", ledgerBytes(50, 3)));
    filesToPack = 1;
    // The bytes are given as hex escapes so that the encoding of the source file has no say in
    // them.
    const QByteArray password = "Geslo \xE8\x8A\x9E"; // "Geslo čŠž" in code page 1250
    ASSERT_TRUE(packAndDeliver(password).ok());
    // The shell builds the password with printf, because a program argument given as QString would
    // be encoded again on the way. Octal 350, 212 and 236 are the bytes E8, 8A and 9E. The archive
    // path follows the script and reaches it as $0.
    const ProgramRun r = runProgram(
        "/bin/sh", {"-c", "unzip -P \"$(printf 'Geslo \\350\\212\\236')\" -t \"$0\"", archive()});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Making the archive succeeded, but with no delivery chosen the operator still reads that the
    // transfer did not succeed; the step's status and this message are separate things.
    EXPECT_TRUE(op.messages.contains(kNotOk)); // neither FTP nor Mail
    EXPECT_FALSE(op.messages.contains(kDamaged));
}

TEST_F(ArchiveStepTest, PacksOnlyVisibleDbfFilesOfTheWorkFolderItself)
{
    ASSERT_TRUE(writeFile(work + "racn.dbf", ledgerBytes(20, 1)));
    // The extension counts in any mix of cases, and the entry keeps the name as it is on disk.
    ASSERT_TRUE(writeFile(work + "Mate.DbF", ledgerBytes(20, 2)));
    // From here on nothing may be packed: a hidden file, an index, a name that merely contains
    // ".dbf", a folder named like a table, and a table in a subfolder.
    ASSERT_TRUE(writeFile(work + ".skrita.dbf", ledgerBytes(20, 3)));
    ASSERT_TRUE(writeFile(work + "racn.cdx", ledgerBytes(20, 4)));
    ASSERT_TRUE(writeFile(work + "racn.dbf.bak", ledgerBytes(20, 5)));
    ASSERT_TRUE(QDir().mkpath(work + "mapa.dbf"));
    ASSERT_TRUE(QDir().mkpath(work + "sub"));
    ASSERT_TRUE(writeFile(work + "sub/stro.dbf", ledgerBytes(20, 6)));
    // The two tables that qualify; had one of the others been packed, the count message would join
    // the list compared at the end.
    filesToPack = 2;
    settings.mailArchive = true;
    ASSERT_TRUE(packAndDeliver().ok());

    QStringList names;
    for (const Listed& e : listWith7z(archive(), kPassword))
        names << e.path;
    EXPECT_EQ(names, QStringList({"Mate.DbF", "racn.dbf"}));
    // The progress list shows the names in upper case, while the archive keeps them as they are.
    EXPECT_EQ(packedLines(op.lines), QStringList({"MATE.DBF", "RACN.DBF"}));
    EXPECT_EQ(op.messages, QStringList({kOk}));
}

TEST_F(ArchiveStepTest, ProgressListBarsAndFinalLookOfASoundRun)
{
    writeTypicalWorkFiles();
    settings.mailArchive = true;
    ASSERT_TRUE(packAndDeliver().ok());

    // The four tables, an empty line, the heading of the testing phase and a closing empty line.
    EXPECT_EQ(op.lines, QStringList({"PERS.DBF", "RACN.DBF", "STRO.DBF", "ZIRO.DBF", "",
                                     "Kontrola zapisa...", ""}));
    EXPECT_EQ(op.messages, QStringList({kOk}));
    EXPECT_EQ(op.barMaximum[1], 100);
    EXPECT_EQ(op.barMaximum[2], 100);
    // The run, not the step, gives the window its idle look back, on every way out.
    EXPECT_TRUE(op.barVisible[1]);
    EXPECT_TRUE(op.barVisible[2]);
    EXPECT_GT(op.events, 10);

    // Bar movements are sorted by phase (0 for packing, 1 for testing) and by bar, and the four
    // groups are checked one by one.
    for (int phase : {0, 1}) {
        for (int bar : {1, 2}) {
            std::vector<qint64> positions;
            for (const BarEvent& e : op.bars)
                if (packingPhase(op, e) == phase && e.bar == bar)
                    positions.push_back(e.position);
            SCOPED_TRACE(testing::Message() << "phase " << phase << " bar " << bar);
            // The least that can satisfy the checks below: a 0, something in between, and 100.
            ASSERT_GE(positions.size(), 3u);
            EXPECT_EQ(positions.front(), 0);
            // Looked for anywhere, not at the end, since bar 1 is set back to 0 after testing.
            EXPECT_TRUE(std::find(positions.begin(), positions.end(), 100) != positions.end());
            size_t intermediate = 0;
            for (size_t i = 0; i < positions.size(); ++i) {
                EXPECT_GE(positions[i], 0);
                EXPECT_LE(positions[i], 100);
                if (positions[i] > 0 && positions[i] < 100)
                    ++intermediate;
            }
            EXPECT_GT(intermediate, 0u) << "the bar never moved between 0 and 100";
            // Bar 1 begins again with each file and may go back, so only the total is held to a
            // rising order.
            if (bar == 2) {
                // Comparing with a sorted copy, and not calling is_sorted(), makes a failure print
                // the positions themselves.
                const std::vector<qint64> sorted = [&] {
                    auto s = positions;
                    std::stable_sort(s.begin(), s.end());
                    return s;
                }();
                // The total only grows within a phase (the reset to 0 is the first event).
                EXPECT_EQ(positions, sorted);
                EXPECT_EQ(positions.back(), 100);
            }
        }
    }
    // After verification bar 1 is set to 0.
    ASSERT_FALSE(op.bars.empty());
    EXPECT_EQ(op.bars.back().bar, 1);
    EXPECT_EQ(op.bars.back().position, 0);
}

TEST_F(ArchiveStepTest, EarlierArchiveIsReplaced)
{
    writeTypicalWorkFiles();
    // The step would create this folder itself, but here an archive has to lie in it beforehand.
    ASSERT_TRUE(QDir().mkpath(output));
    ASSERT_TRUE(writeFile(work + "stara.dbf", "old"));
    // With -j zip stores the bare file name, so the old entry looks like one the step could have
    // written.
    const ProgramRun old = runProgram("zip", {"-j", "-q", archive(), work + "stara.dbf"});
    ASSERT_EQ(old.exitCode, 0) << old.output.toStdString();
    // Once the table is gone from the work folder, its name in the new listing could only come
    // from the old archive.
    ASSERT_TRUE(QFile::remove(work + "stara.dbf"));
    settings.mailArchive = true;
    ASSERT_TRUE(packAndDeliver().ok());

    QStringList names;
    for (const Listed& e : listWith7z(archive(), kPassword))
        names << e.path;
    EXPECT_EQ(names, QStringList({"pers.dbf", "racn.dbf", "stro.dbf", "ziro.dbf"}));
    EXPECT_EQ(op.messages, QStringList({kOk}));
    // No temporary file of the writer is left beside the archive.
    EXPECT_EQ(QDir(output).entryList(QDir::Files), QStringList({"FIRMA24P.ZIP"}));
}

// The tables are packed with the memo file beside each; files that are no part of the
// tables (an index, a memo file without its table) are left out. A count of files to pack
// that differs from the archive's entries brings the count message; delivery goes ahead
// all the same.
TEST_F(ArchiveStepTest, TablesTravelWithTheirMemoFilesAndADifferingCountBringsTheMessage)
{
    writeTypicalWorkFiles();
    ASSERT_TRUE(writeFile(work + "racn.dbt", "memo"));
    // The memo file is in upper case while its table is stro.dbf, so the two must be matched
    // without regard to case.
    ASSERT_TRUE(writeFile(work + "STRO.FPT", "memo"));
    ASSERT_TRUE(writeFile(work + "racn.cdx", "index"));
    ASSERT_TRUE(writeFile(work + "brez.fpt", "memo without its table"));
    // Four tables and two memo files; the index and the memo without a table are not counted.
    filesToPack = 6;
    settings.mailArchive = true;
    ASSERT_TRUE(packAndDeliver().ok());
    EXPECT_EQ(op.messages, QStringList({kOk}));
    QStringList names;
    for (const Listed& e : listWith7z(archive(), kPassword))
        names << e.path;
    // A memo file follows directly after its table, and the order ignores case: STRO.FPT comes
    // before ziro.dbf.
    EXPECT_EQ(names, QStringList(
                         {"pers.dbf", "racn.dbf", "racn.dbt", "stro.dbf", "STRO.FPT", "ziro.dbf"}));
    // One progress line per packed file, in upper case.
    for (const char* line : {"RACN.DBF", "RACN.DBT", "STRO.FPT"})
        EXPECT_TRUE(op.lines.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(op.lines.contains("BREZ.FPT"));

    // New doubles, or the second run's messages would be added to those of the first.
    op = RecordingRunOperator();
    delivery = RecordingDelivery();
    // Now 4 are announced and 6 are found. The outcome records the difference although the
    // hand-over takes place.
    filesToPack = 4;
    ASSERT_TRUE(packAndDeliver().ok());
    // The order matters: the count message comes first and the closing message after it.
    EXPECT_EQ(op.messages, QStringList({kCount, kOk}));
    EXPECT_EQ(result.outcome, tovo::ArchiveOutcome::DeliveredIncomplete);
    EXPECT_EQ(delivery.calls, QStringList({"handOver:racunovodja@example.invalid|" + archive()}));
}

TEST_F(ArchiveStepTest, CommonEntryGivesArchiveWithoutExtension)
{
    // The trailing spaces must not reach the file name.
    dataSet = "SKUPNO    ";
    writeTypicalWorkFiles();
    ASSERT_TRUE(packAndDeliver().ok());
    EXPECT_EQ(result.archiveName, "SKUPNO");
    // The path is spelled out so that the naming functions are not checked against themselves.
    EXPECT_TRUE(QFileInfo(output + "/SKUPNO").isFile());
}

TEST_F(ArchiveStepTest, NoArchiveNameOrAnEarlierArchiveThatStaysStopsTheStep)
{
    writeTypicalWorkFiles();
    dataSet = "A/B";
    // A copy and not a reference, because the second call below overwrites the result that
    // packAndDeliver() refers to.
    platform::Status s = packAndDeliver();
    EXPECT_EQ(s.message(),
              "Iz imena podatkov \"A/B\" ni mogoče sestaviti imena arhivske datoteke.");

    // Something in the way that cannot be removed, as a file another program keeps open.
    dataSet = "FIRMA24.P";
    // A folder with a file in it stands where the archive should go. Being not empty it cannot be
    // removed as a file or as an empty folder, even when the tests run with full rights.
    ASSERT_TRUE(QDir().mkpath(archive()));
    ASSERT_TRUE(writeFile(archive() + "/drugo.txt", "x"));
    s = packAndDeliver();
    EXPECT_EQ(s.message(), "Prejšnje arhivske datoteke " + archive().toStdString() +
                               " ni mogoče izbrisati. Zaprite program, ki jo morda uporablja, "
                               "in ponovite prenos.");
    EXPECT_EQ(result.outcome, tovo::ArchiveOutcome::NotMade);
    // Covers both attempts, since the double was not reset between them.
    EXPECT_TRUE(delivery.calls.isEmpty());
}

// Each case sets one of the two flags, so that a failure has a single cause.
struct FailureCase
{
    const char* name;
    bool passwordFails;
    bool noTables;
};

TEST_F(ArchiveStepTest, FailuresBeforeWritingLeaveNoArchiveAndNoSecret)
{
    const FailureCase cases[] = {{"password source fails", true, false},
                                 {"no table in the work folder", false, true}};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Doubles and a step of its own, because the password source here has to be able to fail
        // and to note that it was asked.
        RecordingRunOperator fresh;
        RecordingDelivery none;
        // Starts from an empty folder: the case without tables needs it, and
        // writeTypicalWorkFiles() could not copy its fixture over an existing file.
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        if (!c.noTables)
            writeTypicalWorkFiles();
        // A file that is no table, so that "no table" is tested on a folder that is not empty.
        ASSERT_TRUE(writeFile(work + "note.txt", "x"));
        bool obtained = false;
        tovo::ZipArchiveStep step(fresh, none, [&]() -> platform::Result<QByteArray> {
            if (c.passwordFails)
                return platform::Status::error("Geslo za arhiv ni nastavljeno.");
            // Reached only when the password is really handed out, which gives the later search
            // for it in the message its meaning.
            obtained = true;
            return kPassword;
        });
        result = step.packAndDeliver(job());
        const platform::Status& s = result.error;
        ASSERT_FALSE(s.ok());
        if (c.passwordFails) {
            EXPECT_EQ(s.message(), "Geslo za arhiv ni nastavljeno.");
        } else {
            // The password was in hand when the step failed, and still stays out of the text.
            ASSERT_TRUE(obtained);
            EXPECT_EQ(s.message(), "Arhivske datoteke " + archive().toStdString() +
                                       " ni mogoče zapisati: v delovni mapi ni nobene tabele za "
                                       "stiskanje.");
            EXPECT_FALSE(
                QString::fromStdString(s.message()).contains(QString::fromLatin1(kPassword)));
        }
        EXPECT_EQ(result.outcome, tovo::ArchiveOutcome::NotMade);
        EXPECT_FALSE(QFileInfo::exists(archive()));
        EXPECT_TRUE(none.calls.isEmpty());
        // The step returns the error and does not show it, so the operator's message list stays
        // empty.
        EXPECT_TRUE(fresh.messages.isEmpty());
        EXPECT_TRUE(fresh.barVisible[1]) << "an error ends the run with the bars shown";
    }
}

} // namespace
