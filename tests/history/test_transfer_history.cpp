// The history file of a data set: records as JSON lines and back, lines cut off by a power
// failure, the last successful transfer found from the file's end, the start-date filter.

#include "tovo/history/HistoryTexts.h"
#include "tovo/history/TransferHistory.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tovo::TransferRecord;

// Tests the history file of a data set by writing lines into a fresh temporary folder and reading
// them back through the library. sampleRecord builds a complete delivered-style record, and each
// test changes the few fields it is about. The History fixture puts bytes in the file either
// through appendToHistory or raw, so that torn, foreign and over-long lines can be laid down as
// well. The same file is then read as records, as HistoryLine objects and by the search for the
// last success, and these must agree on which lines count. The tests at the end need no file and
// check the Slovenian texts made from a record.
TransferRecord sampleRecord(const QString& id, const QDateTime& started, const char* outcome)
{
    TransferRecord r;
    r.runId = id;
    r.started = started;
    // The end lies 75 seconds after the start and so falls in the next minute, which lets a text
    // made from the end time be told apart from one made from the start.
    r.ended = started.addSecs(75);
    r.computer = QStringLiteral("PISARNA-3");
    r.user = QStringLiteral("mojca");
    r.programVersion = QStringLiteral("3.0.23.0");
    r.root = QStringLiteral("C:\\KARVEN\\");
    r.dataSet = QStringLiteral("FIRMA24.P");
    r.copyMode = QLatin1String(tovo::record::kCopyDates);
    r.startDate = QDate(2024, 3, 1);
    r.endDate = QDate(2024, 3, 31);
    // The count of -1 stands for a table whose number of records is unknown; it must be written as
    // null and come back as -1.
    r.tables = {{QStringLiteral("popa.dbf"), 14}, {QStringLiteral("racn.dbf"), -1}};
    r.archiveName = QStringLiteral("FIRMA24P.ZIP");
    r.archiveSize = 13547;
    r.archiveSha256 = QString(64, u'a');
    r.route = QLatin1String(tovo::record::kRouteFtp);
    r.confirmation = tovo::RecordedConfirmation{
        QStringLiteral("listing"), QStringLiteral("123456781.zip"), 13547, QString(), true};
    r.tries = 1;
    r.notification = QLatin1String(tovo::record::kNotificationNotAsked);
    r.outcome = QLatin1String(outcome);
    r.exitCode = 0;
    return r;
}

// The offset is fixed instead of taken from the machine's time zone, so the written text ends in
// +01:00 wherever the tests run.
QDateTime at(int year, int month, int day, int hour = 10)
{
    // A workstation one hour east of UTC.
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::OffsetFromUTC, 3600);
}

class History : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that was
    // not made.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Replaces the whole file. The QFile closes as the function returns, so the bytes are on hand
    // for the next reader. A failed ASSERT leaves this helper alone, not the test that called it.
    void writeRaw(const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray raw() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed read is reported as a test failure but still returns an empty vector, so the caller
    // can go on. Callers therefore check the size with ASSERT before they index.
    std::vector<TransferRecord> read() const
    {
        auto records = tovo::readHistory(path);
        EXPECT_TRUE(records) << records.status().message();
        return records ? *records : std::vector<TransferRecord>{};
    }

    // Must stay declared before path: members are initialised in order of declaration, and path is
    // built from this folder's name.
    QTemporaryDir folder;
    QString path = tovo::historyPath(folder.path());
};

TEST_F(History, LiesBesideTheSettingsFileOfTheDataSet)
{
    EXPECT_EQ(tovo::historyPath(QStringLiteral("/k/FIRMA24.P")), "/k/FIRMA24.P/ZGODOVINA.JSONL");
    // A slash at the end of the folder must not be doubled in the result.
    EXPECT_EQ(tovo::historyPath(QStringLiteral("/k/FIRMA24.P/")), "/k/FIRMA24.P/ZGODOVINA.JSONL");
}

TEST_F(History, ARecordIsOneLineAndReadsBackFieldForField)
{
    const TransferRecord written =
        sampleRecord("r1", at(2024, 4, 2), tovo::record::kOutcomeDelivered);
    ASSERT_TRUE(tovo::appendToHistory(path, written));
    const QByteArray bytes = raw();
    EXPECT_EQ(bytes.count('\n'), 1);
    EXPECT_TRUE(bytes.endsWith('\n'));
    // Times carry their offset from UTC; unknown sizes and counts are null.
    EXPECT_TRUE(bytes.contains(R"("started":"2024-04-02T10:00:00+01:00")")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"({"name":"racn.dbf","records":null})")) << bytes.constData();

    const std::vector<TransferRecord> back = read();
    ASSERT_EQ(back.size(), 1u);
    // Comparing the JSON covers the fields that toJson writes, but a field it left out would be
    // missing on both sides. The checks below therefore look at some values directly.
    EXPECT_EQ(back[0].toJson(), written.toJson());
    EXPECT_EQ(back[0].started, written.started);
    EXPECT_EQ(back[0].tables[1].records, -1);
    ASSERT_TRUE(back[0].confirmation);
    EXPECT_EQ(back[0].confirmation->name, "123456781.zip");
    EXPECT_TRUE(back[0].confirmation->storedDirectly);
}

// The archive's cipher is kept with the archive; a record from before the field existed, or
// of a run that made no archive, reads as the traditional cipher.
TEST_F(History, TheArchiveNamesItsCipherAndOlderRecordsReadAsTraditional)
{
    TransferRecord aes = sampleRecord("r1", at(2024, 4, 2), tovo::record::kOutcomeDelivered);
    aes.archiveEncryption = QLatin1String(tovo::record::kEncryptionAes256);
    TransferRecord none = sampleRecord("r2", at(2024, 4, 3), tovo::record::kOutcomeError);
    // Without an archive size the cipher must be written as null, even though the field below is
    // set to AES.
    none.archiveSize = -1;
    none.archiveEncryption = QLatin1String(tovo::record::kEncryptionAes256);
    ASSERT_TRUE(tovo::appendToHistory(path, aes));
    ASSERT_TRUE(tovo::appendToHistory(path, none));
    QByteArray bytes = raw();
    EXPECT_TRUE(bytes.contains(R"("encryption":"aes256")")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"("encryption":null)")) << bytes.constData();
    // The first record as an older program wrote it: without the field.
    bytes.replace(R"(,"encryption":"aes256")", "");
    // The field is taken out with the comma before it or the one after it, whichever is there, so
    // that the line stays valid JSON wherever the field stands in its object.
    bytes.replace(R"("encryption":"aes256",)", "");
    ASSERT_FALSE(bytes.contains("aes256"));
    writeRaw(bytes);
    const std::vector<TransferRecord> back = read();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].archiveEncryption, "traditional");
    EXPECT_EQ(back[1].archiveEncryption, "traditional");

    // The counterpart to the lines without the field: when it is present, its value is read and
    // the default does not override it.
    writeRaw(aes.toJsonLine());
    ASSERT_EQ(read().size(), 1u);
    EXPECT_EQ(read()[0].archiveEncryption, "aes256");
}

TEST_F(History, AnSftpUploadKeepsTheServersHostKeyAndAnFtpOneNone)
{
    TransferRecord sftp = sampleRecord("r1", at(2024, 4, 2), tovo::record::kOutcomeDelivered);
    sftp.route = QLatin1String(tovo::record::kRouteSftp);
    sftp.hostKey = QStringLiteral("SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s");
    const TransferRecord ftp = sampleRecord("r2", at(2024, 4, 3), tovo::record::kOutcomeDelivered);
    ASSERT_TRUE(tovo::appendToHistory(path, sftp));
    ASSERT_TRUE(tovo::appendToHistory(path, ftp));
    const QByteArray bytes = raw();
    EXPECT_TRUE(bytes.contains(R"("route":"sftp")")) << bytes.constData();
    // Two records but one mention: the FTP record leaves the name out altogether instead of
    // writing it with null.
    EXPECT_EQ(bytes.count("hostKey"), 1) << bytes.constData();
    const std::vector<TransferRecord> back = read();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].route, "sftp");
    EXPECT_EQ(back[0].hostKey, sftp.hostKey);
    EXPECT_TRUE(back[1].hostKey.isEmpty());
    EXPECT_EQ(tovo::historyRouteText(back[0].route), "SFTP");
}

TEST_F(History, ALineCutOffIsPassedOverAndTheNextRecordStartsOnALineOfItsOwn)
{
    const QByteArray whole =
        sampleRecord("r1", at(2024, 4, 2), tovo::record::kOutcomeDelivered).toJsonLine();
    // Power failed in the middle of the second record.
    writeRaw(whole + whole.left(whole.size() / 2));
    EXPECT_EQ(read().size(), 1u);

    // The file now ends in half a record without a line end. The append has to start a new line
    // first; joined to the torn half, r3 would be unreadable too and be lost with it.
    ASSERT_TRUE(tovo::appendToHistory(
        path, sampleRecord("r3", at(2024, 4, 3), tovo::record::kOutcomeNotDelivered)));
    const std::vector<TransferRecord> back = read();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].runId, "r1");
    EXPECT_EQ(back[1].runId, "r3");
    // A record cut off inside a text that holds a closing brace is no whole line either.
    writeRaw(raw() + R"({"runId":"r4","started":"2024-04-04T10:00:00+01:00","failure":"a}")" +
             "\n");
    EXPECT_EQ(read().size(), 2u);
    // The line reader has to drop the same torn lines as readHistory. Of the two left, r1 started
    // on 2 April and r3 on 3 April, so the filter from 3 April keeps one.
    auto lines = tovo::readHistoryLines(path);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[1].started(), at(2024, 4, 3));
    EXPECT_EQ(tovo::startedSince(*lines, QDate(2024, 4, 3)).size(), 1u);
    // Blank lines and objects that are no record are passed over as well.
    writeRaw(raw() + "\n[1,2]\n{\"other\":true}\n");
    EXPECT_EQ(read().size(), 2u);
}

// Every line is read as a JSON object of its own, as any JSON tool may have written it, and
// only up to a length no record reaches: a longer line is passed over like a torn one, and
// the lines after it are read. Numbers that no record writes read as unknown.
TEST_F(History, EachLineIsOneJsonObjectOfBoundedLength)
{
    const QByteArray before =
        sampleRecord("before", at(2024, 4, 1), tovo::record::kOutcomeDelivered).toJsonLine();
    // This run ended as damaged, so it is no success. The search from the file's end must go past
    // it to the line under test or, if that one is unreadable, on to the record before.
    const QByteArray after =
        sampleRecord("after", at(2024, 4, 9), tovo::record::kOutcomeDamaged).toJsonLine();
    TransferRecord longRun = sampleRecord("long", at(2024, 4, 2), tovo::record::kOutcomeDelivered);
    // The failure text alone is as long as the limit, so the other fields push the line over it.
    longRun.failure = QString(tovo::kMaxHistoryLineBytes, u'x');
    QByteArray longLine = longRun.toJsonLine();
    // Takes off the line end, since the loop below adds one to every case.
    longLine.chop(1);
    const QByteArray spaced = R"({"runId": "spaced", "started": "2024-04-02T10:00:00+01:00",)"
                              R"( "outcome": "delivered", "archive": {"size": 2048}})";
    // JSON does not allow raw control characters inside a string, but the line must still be read,
    // and the text must come back with them unchanged.
    const QByteArray control = "{\"runId\":\"control\",\"started\":\"2024-04-02T10:00:00+01:00\","
                               "\"outcome\":\"delivered\",\"failure\":\"a\x01\x1b[2J\tb\"}";
    // Each number is one that its field cannot hold: negative or broken counts, 1e19 and 9.3e18
    // beyond the largest 64-bit integer (about 9.22e18), and an exit code of 1e10 beyond 32 bits.
    const QByteArray range =
        R"({"runId":"range","started":"2024-04-02T10:00:00+01:00","outcome":"delivered",)"
        R"("archive":{"size":1e300},"tables":[{"name":"a.dbf","records":-3},)"
        R"({"name":"b.dbf","records":1.5},{"name":"c.dbf","records":1e19}],)"
        R"("delivery":{"confirmation":{"kind":"size","size":9.3e18}},"exitCode":1e10})";
    // Each line is set between two good records, so a case shows both whether the line itself is
    // read and whether its neighbours survive. The torn case keeps 60 bytes, which end just after
    // the start time: run id and time are there, but no outcome and no closing brace.
    const struct
    {
        const char* name;
        QByteArray line;
        QStringList read;        // the run ids read
        const char* lastSuccess; // the run id of lastSuccessfulTransfer
    } cases[] = {
        {"spaced", spaced, {"before", "spaced", "after"}, "spaced"},
        {"torn", spaced.left(60), {"before", "after"}, "before"},
        {"over-long", longLine, {"before", "after"}, "before"},
        {"over-long and torn", longLine.left(longLine.size() - 10), {"before", "after"}, "before"},
        {"control characters", control, {"before", "control", "after"}, "control"},
        {"out-of-range numbers", range, {"before", "range", "after"}, "range"},
        {"escaped letters",
         R"({"runId":"escaped","started":"2024-04-02T10:00:00+01:00","outcome":"\u0064elivered"})",
         {"before", "escaped", "after"},
         "escaped"},
        // The JSON reader takes an escape it does not know for the letter itself.
        {"unknown escape",
         R"({"runId":"unknown","started":"2024-04-02T11:00:00+01:00","outcome":"d\elivered"})",
         {"before", "unknown", "after"},
         "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Torn lines get their line end here as well, so the damage stays within one line and the
        // record after it begins cleanly.
        writeRaw(before + c.line + '\n' + after);
        QStringList ids;
        for (const TransferRecord& r : read())
            ids << r.runId;
        EXPECT_EQ(ids.join(u' '), c.read.join(u' '));
        // The second way of reading must choose the same lines as the first, and the start time
        // taken from a line must equal that of its parsed record. In the check for control
        // characters, b >= 0 leaves out the bytes of non-ASCII letters, which are negative where
        // char is signed.
        auto lines = tovo::readHistoryLines(path);
        ASSERT_TRUE(lines);
        ids.clear();
        for (const tovo::HistoryLine& line : *lines) {
            const std::optional<TransferRecord> r = line.record();
            ASSERT_TRUE(r) << line.json.constData();
            ids << r->runId;
            EXPECT_EQ(line.started(), r->started);
            // What is listed is valid JSON whatever the line held.
            EXPECT_FALSE(std::any_of(line.json.begin(), line.json.end(),
                                     [](char b) { return b >= 0 && b < 0x20; }));
        }
        EXPECT_EQ(ids.join(u' '), c.read.join(u' '));
        const std::optional<TransferRecord> last = tovo::lastSuccessfulTransfer(path);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->runId, c.lastSuccess);
    }

    // From here the file holds a single line at a time, so the first record is the one under test
    // and its values can be checked.
    writeRaw(spaced + '\n');
    ASSERT_EQ(read().size(), 1u);
    EXPECT_EQ(read()[0].started, at(2024, 4, 2));
    EXPECT_EQ(read()[0].archiveSize, 2048);
    writeRaw(control + '\n');
    ASSERT_EQ(read().size(), 1u);
    EXPECT_EQ(read()[0].failure, "a\x01\x1b[2J\tb");
    writeRaw(range + '\n');
    const std::vector<TransferRecord> ranged = read();
    ASSERT_EQ(ranged.size(), 1u);
    EXPECT_EQ(ranged[0].archiveSize, -1);
    ASSERT_EQ(ranged[0].tables.size(), 3u);
    for (const tovo::RecordedTable& table : ranged[0].tables)
        EXPECT_EQ(table.records, -1) << table.name.toStdString();
    ASSERT_TRUE(ranged[0].confirmation);
    EXPECT_EQ(ranged[0].confirmation->size, -1);
    EXPECT_FALSE(ranged[0].exitCode);
}

TEST_F(History, AMissingFileIsAnEmptyHistory)
{
    // read() also expects a good status, so a missing file must count as a history without records
    // and not as an error.
    EXPECT_TRUE(read().empty());
    EXPECT_FALSE(tovo::lastSuccessfulTransfer(path));
    EXPECT_EQ(tovo::lastTransferText(tovo::lastSuccessfulTransfer(path)),
              "Uspešnega prenosa še ni bilo.");
}

// The last success is found from the file's end, also when it lies many blocks back and
// failures follow it.
TEST_F(History, TheLastSuccessfulTransferIsTheNewestArrivedArchive)
{
    QByteArray bytes;
    bytes += sampleRecord("old", at(2024, 1, 5), tovo::record::kOutcomeDelivered).toJsonLine();
    // A run whose archive arrived but whose notification failed still counts as a success, and
    // being newer it must win over "old".
    bytes +=
        sampleRecord("newest-success", at(2024, 1, 6, 14), tovo::record::kOutcomeNotificationFailed)
            .toJsonLine();
    TransferRecord failed = sampleRecord("f", at(2024, 1, 7), tovo::record::kOutcomeDamaged);
    failed.failure = QString(500, u'x');
    for (int k = 0; k < 400; ++k) // about 400 kB of failures after it
        bytes += failed.toJsonLine();
    bytes += "{\"runId\":\"torn"; // and a record cut off
    writeRaw(bytes);
    // Guards the setup: the 400 failures must fill more than 262,144 bytes, or the success would
    // lie too near the end to test a search over many blocks.
    ASSERT_GT(bytes.size(), 4 * 64 * 1024);

    const std::optional<TransferRecord> last = tovo::lastSuccessfulTransfer(path);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->runId, "newest-success");
    // The text shows the end of the run, not its start, in the local time of the machine; the
    // expected text is converted the same way so that the test holds in any time zone.
    EXPECT_EQ(tovo::lastTransferText(last),
              "Zadnji uspešen prenos: " +
                  last->ended.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")));

    // With failures alone the search runs to the start of the file and must return nothing.
    writeRaw(failed.toJsonLine() + failed.toJsonLine());
    EXPECT_FALSE(tovo::lastSuccessfulTransfer(path));
}

TEST_F(History, SinceKeepsTheRunsStartedOnThatDayOrLater)
{
    const std::vector<TransferRecord> all{
        sampleRecord("jan", at(2024, 1, 10), tovo::record::kOutcomeDelivered),
        sampleRecord("feb", at(2024, 2, 15), tovo::record::kOutcomeDelivered),
        sampleRecord("mar", at(2024, 3, 20), tovo::record::kOutcomeDelivered)};
    // The day itself is included: 15 February keeps the run of that day, 16 February drops it. No
    // date means no filter, and a date after the last run leaves an empty list.
    const struct
    {
        std::optional<QDate> since;
        QStringList ids;
    } cases[] = {{std::nullopt, {"jan", "feb", "mar"}},
                 {QDate(2024, 2, 15), {"feb", "mar"}},
                 {QDate(2024, 2, 16), {"mar"}},
                 {QDate(2025, 1, 1), {}}};
    for (const auto& c : cases) {
        QStringList ids;
        for (const TransferRecord& r : tovo::startedSince(all, c.since))
            ids << r.runId;
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(HistoryTexts, PeriodSizeRouteAndResultInSlovenian)
{
    TransferRecord r = sampleRecord("r", at(2024, 4, 2), tovo::record::kOutcomeDelivered);
    EXPECT_EQ(tovo::historyPeriodText(r), QString::fromUtf8("01.03.2024–31.03.2024"));
    // The start date is still set in the record, but a whole copy has no lower bound, so the text
    // names the end alone.
    r.copyMode = QLatin1String(tovo::record::kCopyWhole);
    EXPECT_EQ(tovo::historyPeriodText(r), "vse do 31.03.2024");
    EXPECT_EQ(tovo::sizeText(-1), QString::fromUtf8("–"));
    EXPECT_EQ(tovo::sizeText(1536), "1,5 kB");
    EXPECT_EQ(tovo::historyRouteText("mailClient"), QString::fromUtf8("poštni program"));
    EXPECT_EQ(tovo::historyOutcomeText("damaged"), "arhiv z napako");
    EXPECT_EQ(tovo::historyOutcomeText("error"), "napaka");
    EXPECT_EQ(tovo::historyOutcomeText("cancelled"), "prekinjeno");
    EXPECT_EQ(tovo::historyOutcomeText("mailNotHandedOver"),
              QString::fromUtf8("e-pošta ni bila poslana"));
}

// Every size the clerk reads has one form: a decimal comma, one decimal, units of 1 000.
TEST(SizeText, OneFormForEverySize)
{
    // The unit is chosen after rounding: 999,949 bytes round to 999,9 kB, while 999,950 would
    // round to 1000,0 kB and so become 1,0 MB. Bytes carry no decimal, -1 is an unknown size, and
    // above GB there is no larger unit, so the number grows and gets a dot between thousands.
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {-1, "–"},
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1,0 kB"},
        {1536, "1,5 kB"},
        {999'949, "999,9 kB"},
        {999'950, "1,0 MB"},
        {2 * 1024 * 1024, "2,1 MB"},
        {48'213'447, "48,2 MB"},
        {72'812'345, "72,8 MB"},
        {999'960'000, "1,0 GB"},
        {1'234'567'890, "1,2 GB"},
        {1'234'567'890'123, "1.234,6 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tovo::sizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

} // namespace
