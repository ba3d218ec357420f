// The transfer history as the built program keeps it: a record of every run that reaches the
// archive step, whatever became of it, with nothing of the accounts; a history that cannot be
// written; `tovo --history` and `tovo --run --report`.

#include "command_fixture.h"
#include "tovo/history/TransferHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::kKey;
using headlesstest::Result;
using headlesstest::writeMemoTable;
using headlesstest::writeText;

// The account user is a name of its own here, so that it cannot be told from the
// Slovenian word "prenos" of the program's messages.
class HistoryRun : public HeadlessRun
{
protected:
    // The base set-up runs first, so the name given here is the one that stands when a test starts
    // its servers. The tests write the same name out again, in the refused account and in the list
    // of words no record may hold, so a change here has to be made there too.
    void SetUp() override
    {
        HeadlessRun::SetUp();
        ftpUser = QStringLiteral("racunovodja7");
    }

    // `dataSet` is the folder name with its ending, such as "FIRMA24.P", and `root` already ends
    // in a slash. Tests use this path both to read what a run wrote and to lay down a history
    // before a run.
    QString historyFile(const QString& dataSet) const
    {
        return root + dataSet + "/ZGODOVINA.JSONL";
    }

    // The records of a data set's history, each line parsed on its own.
    QList<QJsonObject> records(const QString& dataSet) const
    {
        QList<QJsonObject> list;
        QFile f(historyFile(dataSet));
        // A history that does not exist gives an empty list, the same as an empty file. Tests that
        // need to tell the two apart ask QFile::exists themselves.
        if (!f.open(QIODevice::ReadOnly))
            return list;
        // Records are in file order, so the oldest run comes first and the newest is last. The
        // newline that ends the last record makes an empty final piece, which is skipped.
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            // A line that is not a JSON object fails the test but is still added, as an empty
            // object, so the size of the list stays the number of lines written.
            EXPECT_TRUE(doc.isObject()) << line.constData();
            list.append(doc.object());
        }
        return list;
    }

    // The fields every record has, whatever the outcome.
    static void expectCommonFields(const QJsonObject& r, const QString& dataSet)
    {
        // Whole seconds and a numeric offset are required: "2024-04-02T10:00:00+01:00" matches,
        // while a time ending in "Z" or one with milliseconds does not.
        const QRegularExpression isoTime(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)");
        // Only the length is looked at, so this holds for ids the program makes itself and not for
        // the short ones, such as "jan", that other tests put into records.
        EXPECT_EQ(r["runId"].toString().size(), 36);
        EXPECT_TRUE(isoTime.match(r["started"].toString()).hasMatch())
            << r["started"].toString().toStdString();
        EXPECT_TRUE(isoTime.match(r["ended"].toString()).hasMatch());
        // Equal times are allowed, because a run can begin and end within the same second and the
        // texts hold no fractions.
        EXPECT_LE(QDateTime::fromString(r["started"].toString(), Qt::ISODate),
                  QDateTime::fromString(r["ended"].toString(), Qt::ISODate));
        EXPECT_FALSE(r["computer"].toString().isEmpty());
        EXPECT_FALSE(r["user"].toString().isEmpty());
        EXPECT_FALSE(r["programVersion"].toString().isEmpty());
        EXPECT_EQ(r["dataSet"].toString(), dataSet);
        EXPECT_TRUE(r["root"].toString().endsWith("/KARVEN/", Qt::CaseInsensitive));
        EXPECT_TRUE(r["copy"].isObject());
        EXPECT_FALSE(r["tables"].toArray().isEmpty());
        EXPECT_TRUE(r["delivery"].isObject());
        // These three are checked for presence alone, since `failure` is null after a success.
        // Later isNull() checks rely on the key too: a missing key reads as undefined, which is
        // not null.
        EXPECT_TRUE(r.contains("notification") && r.contains("outcome") && r.contains("failure"));
        // The type is checked because toInt() turns a missing or non-numeric value into 0, which
        // would read as a successful exit.
        EXPECT_TRUE(r["exitCode"].isDouble());
    }
};

// Every text a record holds, at any depth.
void collectStrings(const QJsonValue& value, QStringList& out)
{
    // Descends through arrays and objects until it reaches texts and appends each to `out`. Key
    // names, numbers, booleans and nulls are passed over, so the account check that uses this list
    // sees string values only.
    if (value.isString())
        out << value.toString();
    else if (value.isArray())
        for (const QJsonValue& v : value.toArray())
            collectStrings(v, out);
    else if (value.isObject())
        for (const QJsonValue& v : value.toObject())
            collectStrings(v, out);
}

// None of `anywhere` within any text of the record; none of `words` as a word of its own.
void expectNoAccountData(const QJsonObject& record, const QStringList& anywhere,
                         const QStringList& words)
{
    QStringList texts;
    collectStrings(record, texts);
    for (const QString& text : texts) {
        // Matches inside longer texts and in either case, which suits passwords, scrambled
        // accounts and addresses that would not turn up by chance.
        for (const QString& secret : anywhere)
            EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive))
                << secret.toStdString() << " in " << text.toStdString();
        // A word counts only when no letter, digit, underscore or dot stands before it and no
        // letter, digit or underscore after it. With port 2121, ":2121" is found, but "a2121f"
        // within a digest and "1.2121" are not. Without these limits a port's digits could match
        // part of a SHA-256 by accident.
        for (const QString& word : words)
            EXPECT_FALSE(text.contains(
                QRegularExpression("(?<![\\w.])" + QRegularExpression::escape(word) + "(?![\\w])")))
                << word.toStdString() << " in " << text.toStdString();
    }
}

// The digest comes from the system's own tool and so is independent of the program's calculation.
// The tool prints the digest, spaces and the path, of which the first field is kept; for a file it
// cannot read it prints nothing on standard output and the result is empty.
QString sha256sum(const QString& path)
{
    QProcess p;
    p.start("sha256sum", {path});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromLatin1(p.readAllStandardOutput()).section(' ', 0, 0);
}

// The records of a table's work copy, from its header.
qint64 headerRecordCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -2;
    // The count lies in bytes 4 to 7, lowest byte first: 2C 01 00 00 is 44 + 1 * 256 = 300. The
    // quint8 casts keep bytes from 80 up from turning negative, and widening to qint64 before the
    // shift keeps the top byte out of the sign bit of an int. A missing or short file gives -2,
    // which cannot equal the 0 that toInteger() returns for an absent number.
    const QByteArray head = f.read(8);
    return head.size() < 8 ? -2
                           : qint64(quint8(head[4])) | qint64(quint8(head[5])) << 8 |
                                 qint64(quint8(head[6])) << 16 | qint64(quint8(head[7])) << 24;
}

// Makes two runs of one data set against the same servers: the first uploads the archive, the
// second is given an account with another password. The first record is then compared with the
// files on disk and on the server, the second with the failure, and both are searched for account
// data.
TEST_F(HistoryRun, AnFtpUploadIsRecordedWithItsArchiveAndConfirmationAndNothingOfTheAccount)
{
    const DeliveryServers servers = startDeliveryServers();
    ASSERT_TRUE(servers.ftp && servers.web);
    // The scrambled form is kept in a variable because the records are later searched for it as
    // well as for the plain "SERVIS1".
    const QString transferCode = tovo::scrambleBytes("SERVIS1", kKey);
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                                   transferCode.toLatin1() + "\r\n");
    const QString report = tmp.path() + "/porocilo.json";
    const Result r = run({"--run", "--data-set", "FIRMA24.P", "--report", report});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString archive = root + "PRENOS/FIRMA24P.ZIP";
    // Digest and size are taken before the second run, which packs its archive to the same path.
    // Read later, they would describe the second run's file and not the one the first record is
    // about.
    const QString firstSha = sha256sum(archive);
    const qint64 firstSize = QFileInfo(archive).size();

    // The account is downloaded a second time for a run whose login is refused.
    const QString wrong =
        tovo::scrambleBytes(QString("127.0.0.1;racunovodja7;Napacno-geslo-3;%1;prenosi")
                                .arg(servers.ftp->port())
                                .toUtf8(),
                            kKey);
    // Replaces the account file on the web server while the settings stay as they were. Address
    // and port are still the real ones, so the second run gets as far as the login and fails
    // there.
    writeText(tmp.path() + "/web/prenos/qvt.ftp", wrong.toLatin1());
    const Result refused = run({"--run", "--data-set", "FIRMA24.P"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();

    // Both runs must have left a record, the delivered one first. The size is asserted before
    // indexing, since the references below point into this list.
    const QList<QJsonObject> history = records("FIRMA24.P");
    ASSERT_EQ(history.size(), 2);
    const QJsonObject& delivered = history[0];
    expectCommonFields(delivered, "FIRMA24.P");
    EXPECT_EQ(delivered["outcome"].toString(), "delivered");
    EXPECT_EQ(delivered["exitCode"].toInt(), 0);
    EXPECT_TRUE(delivered["failure"].isNull());
    EXPECT_EQ(delivered["notification"].toString(), "notAsked");
    EXPECT_EQ(delivered["copy"]["mode"].toString(), "whole");
    EXPECT_TRUE(delivered["copy"]["startDate"].isNull());
    // A whole copy has no start date, and its end date is the day of the run.
    EXPECT_EQ(delivered["copy"]["endDate"].toString(), QDate::currentDate().toString(Qt::ISODate));

    // The archive as it lies in the output folder and on the server.
    const QJsonObject a = delivered["archive"].toObject();
    EXPECT_EQ(a["name"].toString(), "FIRMA24P.ZIP");
    EXPECT_EQ(a["size"].toInteger(), firstSize);
    EXPECT_EQ(a["sha256"].toString(), firstSha);
    // One file after two runs also shows that the refused login stored nothing. Its name is read
    // from the folder and compared with the confirmation, so the test needs no knowledge of how
    // the name on the server is formed.
    const QStringList stored = QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject d = delivered["delivery"].toObject();
    EXPECT_EQ(d["route"].toString(), "ftp");
    EXPECT_EQ(d["tries"].toInt(), 1);
    EXPECT_EQ(d["confirmation"]["kind"].toString(), "listing");
    EXPECT_EQ(d["confirmation"]["name"].toString(), stored.first());
    EXPECT_EQ(d["confirmation"]["size"].toInteger(), firstSize);

    // Each table of the archive with the records of its copy (both runs copied the same
    // tables; the work copies went with the run).
    const QString unpacked = unpackArchive(root + "PRENOS/FIRMA24P.ZIP");
    // The number of tables is compared first, so a table left out of the record is noticed; the
    // loop alone would only check those that are listed.
    const QJsonArray tables = delivered["tables"].toArray();
    EXPECT_EQ(tables.size(), QDir(unpacked).entryList({"*.dbf"}, QDir::Files).size());
    for (const QJsonValue& t : tables)
        EXPECT_EQ(t["records"].toInteger(), headerRecordCount(unpacked + t["name"].toString()))
            << t["name"].toString().toStdString();

    const QJsonObject& failed = history[1];
    expectCommonFields(failed, "FIRMA24.P");
    EXPECT_EQ(failed["outcome"].toString(), "error");
    EXPECT_EQ(failed["exitCode"].toInt(), 1);
    // With the login refused there is no confirmation, yet the key has to be there and hold null.
    EXPECT_TRUE(failed["delivery"]["confirmation"].isNull());
    EXPECT_TRUE(failed["failure"].toString().startsWith("Prijava na strežnik FTP ni uspela."))
        << failed["failure"].toString().toStdString();
    // Packing comes before the login, so a run that fails to deliver still records its archive.
    // The digest is taken now, when the file on disk is the second run's.
    EXPECT_EQ(failed["archive"]["sha256"].toString(), sha256sum(archive));

    // Both passwords are searched for in both records, as are the plain and scrambled forms of
    // account and transfer code. The user name and the port go in as separate words, because they
    // could be part of other text.
    for (const QJsonObject& record : history)
        expectNoAccountData(record,
                            {"Ftp-geslo-7", "Napacno-geslo-3", servers.scrambledAccount, wrong,
                             "127.0.0.1", "prenosi", "SERVIS1", transferCode},
                            {"racunovodja7", QString::number(servers.ftp->port())});

    // The report is the first run's record as one JSON document.
    QProcess tool;
    // json.tool ends with a non-zero code when the file is not a single valid JSON document, so a
    // stray second record or trailing text would fail here.
    tool.start("/usr/bin/python3", {"-m", "json.tool", report});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    // The comparison is between parsed objects, so spacing and key order in the two files may
    // differ. Only the first run was given --report, which is why the report must equal the first
    // record.
    EXPECT_EQ(QJsonDocument::fromJson(reportFile.readAll()).object(), delivered);
}

// One run for each way a delivery can end, each leaving one record with its outcome, route,
// notification, exit code and the text the clerk saw; a run that ends before the archive
// step leaves none.
TEST_F(HistoryRun, EveryOutcomeOfTheArchiveStepIsRecorded)
{
    const DeliveryServers servers = startDeliveryServers();
    ASSERT_TRUE(servers.ftp && servers.web);
    const QByteArray upload =
        "FTP=1\r\nMessage=1\r\nID=1\r\nServis=" + tovo::scrambleBytes("SERVIS1", kKey).toLatin1() +
        "\r\n";
    // One of these scripts is installed as xdg-email for each case. The first ends with code 3,
    // which is a refusal; the second writes its arguments to mail.txt in its own folder and ends
    // with 0.
    const QString refusingClient = "#!/bin/sh\nexit 3\n";
    const QString takingClient = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/mail.txt\"\n";
    writeText(program + "VrnMail", "not a program");
    // Without the execute bit the helper exists but cannot be started, which is what the mail
    // helper case needs.
    QFile::setPermissions(program + "VrnMail", QFile::ReadOwner | QFile::WriteOwner);
    // The cases share one data set and one history and run in the order listed. The memo table
    // case has to stay last: it exchanges a table of the data set, and the loop does not put the
    // old one back.
    const struct
    {
        const char* title;
        QByteArray settings;
        QString mailClient;
        // Sets VRN_EXTMAIL to "D" for the run, which makes the route the mail helper instead of
        // the mail client.
        bool mailHelper;
        bool memoTable;
        // Expected both from the process itself and in the `exitCode` of its record.
        int exitCode;
        const char* outcome;
        const char* route;
        const char* notification;
        const char* failure; // part of it; nullptr: none
    } cases[] = {
        {"handed to the mail client", "Kopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n",
         takingClient, false, false, 0, "delivered", "mailClient", "notAsked", nullptr},
        {"the mail client refuses", "Kopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n",
         refusingClient, false, false, 4, "mailNotHandedOver", "mailClient", "notAsked",
         "E-mail ni bil poslan."},
        {"the mail helper cannot be started",
         "Kopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n", takingClient, true, false, 4,
         "mailNotHandedOver", "mailHelper", "notAsked", "Prepis podatkov ni bil uspešen!"},
        {"neither FTP nor mail", "Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n", takingClient, false, false, 1,
         "notDelivered", "none", "notAsked", "Prepis podatkov ni bil uspešen!"},
        {"uploaded, the notification fails", "Kopiraj1=1\r\n" + upload, takingClient, false, false,
         5, "notificationFailed", "ftp", "refused", "SmtpAccountFile"},
        {"settings refused: an ID that leaves the service folder",
         "Kopiraj1=1\r\nFTP=1\r\nID=/../x\r\nServis=" +
             tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n",
         takingClient, false, false, 1, "error", "ftp", "notAsked",
         "Iz davčne številke stranke in polja ID v nastavitvah ni mogoče sestaviti imena"},
        // The engine writes the memo file beside the dated copy; the archive holds it with
        // the tables, and the count of both is what it is checked against.
        {"a dated copy of a table with a memo field",
         "Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.2024\r\nRacn=1\r\nStro=0\r\nPtnl=0\r\n"
         "Doba=0\r\nZiro=0\r\nMail=1\r\nEmail=prejemnik@example.com\r\n",
         takingClient, false, true, 0, "delivered", "mailClient", "notAsked", nullptr},
    };
    // Records expected so far. The history is not cleared between cases, so each must add exactly
    // one; a run that wrote none or two is caught in its own case.
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeSettings("FIRMA24.P", c.settings);
        writeText(bin + "xdg-email", c.mailClient.toUtf8());
        // The file must be executable to be started as the mail client. It is written anew for
        // each case because the script differs.
        QFile::setPermissions(bin + "xdg-email",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (c.memoTable) {
            // The existing table goes first, so that the one checked in the archive below is the
            // one with the memo field.
            QFile::remove(root + "FIRMA24.P/RACN.DBF");
            writeMemoTable(root + "FIRMA24.P");
        }
        // Cleared for each case, otherwise the variable set for the mail helper would also steer
        // the cases after it.
        extraEnvironment.clear();
        if (c.mailHelper)
            extraEnvironment.insert("VRN_EXTMAIL", "D");
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.memoTable) {
            const QString unpacked = unpackArchive(root + "PRENOS/FIRMA24P.ZIP");
            EXPECT_TRUE(QFile::exists(unpacked + "racn.dbf"));
            EXPECT_TRUE(QFile::exists(unpacked + "racn.dbt"))
                << "the archive carries the memo file with its table";
            EXPECT_FALSE(r.err.contains("Število datotek")) << r.err.toStdString();
        }

        const QList<QJsonObject> history = records("FIRMA24.P");
        // The counter is raised before the comparison: in the first case it goes from 0 to 1 and
        // one record is expected. The assertion also guards last(), which must not be called on an
        // empty list.
        ASSERT_EQ(history.size(), ++expected);
        const QJsonObject& record = history.last();
        expectCommonFields(record, "FIRMA24.P");
        EXPECT_EQ(record["outcome"].toString(), c.outcome);
        EXPECT_EQ(record["exitCode"].toInt(), c.exitCode);
        EXPECT_EQ(record["delivery"]["route"].toString(), c.route);
        EXPECT_EQ(record["notification"].toString(), c.notification);
        // A case without a failure text demands null, not merely an empty text.
        if (c.failure)
            EXPECT_TRUE(record["failure"].toString().contains(QString::fromUtf8(c.failure)))
                << record["failure"].toString().toStdString();
        else
            EXPECT_TRUE(record["failure"].isNull()) << record["failure"].toString().toStdString();
        // The archive is recorded whenever it was packed.
        EXPECT_EQ(record["archive"]["sha256"].toString(), sha256sum(root + "PRENOS/FIRMA24P.ZIP"));
        // Made for every case, since the failure texts differ and any of them could carry a server
        // name, folder or code into the record.
        expectNoAccountData(
            record, {"Ftp-geslo-7", servers.scrambledAccount, "127.0.0.1", "prenosi", "SERVIS1"},
            {"racunovodja7", QString::number(servers.ftp->port())});
    }

    // A run that ends before the archive step (no settings file) leaves no record.
    QDir().mkpath(root + "PRAZNA.P");
    // The folder is there but holds no settings, so the run fails with code 1 before anything is
    // packed. No history file may appear for it, and the other data set's history must not grow
    // either.
    const Result early = run({"--run", "--data-set", "PRAZNA.P"});
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_FALSE(QFile::exists(historyFile("PRAZNA.P")));
    EXPECT_EQ(records("FIRMA24.P").size(), expected);
}

TEST_F(HistoryRun, AHistoryThatCannotBeWrittenIsOneWarningAndTheDeliveryStands)
{
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n");
    const QString folder = root + "FIRMA24.P";
    // Taking the write permission off the folder stops the history file from being created, and
    // none exists yet. This needs an ordinary user, as permission bits do not hold back root.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup));
    const Result r = run({"--run", "--data-set", "FIRMA24.P"});
    // Restored before the first expectation, so that the folder can be written and removed again
    // whatever the checks below find.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The failed history write changes neither the exit code nor the success message: the data has
    // been delivered by then.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Prepis podatkov je uspešno končan."));
    const QString warning = "Opozorilo: zapisa o tem prenosu ni bilo mogoče dodati v zgodovino";
    EXPECT_EQ(r.err.count(warning), 1) << r.err.toStdString();
    EXPECT_EQ(r.out.count(warning), 1) << "the progress list gets it as well";
    EXPECT_FALSE(QFile::exists(historyFile("FIRMA24.P")));
}

// The records are written with appendToHistory and not by real runs, so dates, routes and outcomes
// are fixed and the listing can be compared with exact texts.
TEST_F(HistoryRun, HistoryPrintsTheRunsNewestFirstAsATableOrJson)
{
    // A data set that exists but has no history, for the empty listings below.
    QDir().mkpath(root + "FIRMA25.P");
    const auto record = [](const char* id, QDate day, const char* outcome, const char* route) {
        tovo::TransferRecord r;
        r.runId = QString::fromLatin1(id);
        // Local time, so the table shows 09:30 in whatever zone the test runs.
        r.started = QDateTime(day, QTime(9, 30));
        r.ended = r.started.addSecs(60);
        r.dataSet = "FIRMA24.P";
        r.copyMode = tovo::record::kCopyDates;
        // The copied period begins on the first of the month: the run of 20 March 2024 has
        // 01.03.2024–20.03.2024, the text looked for in the table.
        r.startDate = QDate(day.year(), day.month(), 1);
        r.endDate = day;
        r.archiveName = "FIRMA24P.ZIP";
        // 2 * 1024 * 1024 is 2,097,152 bytes, which the table shows as "2,1 MB". That tells
        // decimal megabytes from binary ones, which would give 2,0.
        r.archiveSize = 2 * 1024 * 1024;
        r.route = QString::fromLatin1(route);
        r.notification = tovo::record::kNotificationNotAsked;
        r.outcome = QString::fromLatin1(outcome);
        return r;
    };
    for (const tovo::TransferRecord& r :
         {record("jan", QDate(2024, 1, 10), "delivered", "ftp"),
          record("feb", QDate(2024, 2, 15), "notDelivered", "none"),
          record("mar", QDate(2024, 3, 20), "delivered", "mailClient")})
        ASSERT_TRUE(tovo::appendToHistory(historyFile("FIRMA24.P"), r));

    // --since includes its own day: 15.02.2024 still lists the run of that date, while 21.03.2024,
    // a day after the newest, lists none. The second case also shows that the data set's name is
    // taken in any case of letters.
    const struct
    {
        QStringList args;
        QStringList ids; // newest first
    } jsonCases[] = {
        {{"--data-set", "FIRMA24.P"}, {"mar", "feb", "jan"}},
        {{"--data-set", "firma24.p", "--since", "15.02.2024"}, {"mar", "feb"}},
        {{"--data-set", "FIRMA24.P", "--since", "21.03.2024"}, {}},
        {{"--data-set", "FIRMA25.P"}, {}},
    };
    for (const auto& c : jsonCases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = run(QStringList{"--history", "--json"} + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        // An empty listing must be valid JSON as well; no output at all would be a parse error.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        QStringList ids;
        for (const QJsonValue& v : doc.array())
            ids << v["runId"].toString();
        EXPECT_EQ(ids, c.ids);
    }

    const Result table = run({"--history", "--data-set", "FIRMA24.P", "--since", "01.02.2024"});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    const QStringList lines = table.out.split('\n', Qt::SkipEmptyParts);
    // The heading and two runs. The run of 10 January lies before --since and is left out, so
    // lines[1] is March and lines[2] February.
    ASSERT_EQ(lines.size(), 3) << table.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Začetek")) << lines[0].toStdString();
    for (const char* part :
         {"20.03.2024 09:30", "01.03.2024–20.03.2024", "2,1 MB", "poštni program", "preneseno"})
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8(part)))
            << part << " in " << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("15.02.2024 09:30") && lines[2].contains("ni preneseno"))
        << lines[2].toStdString();

    // A data set without runs is an answer and not an error: code 0 and one sentence. A name that
    // does not exist, below, ends with 2.
    const Result none = run({"--history", "--data-set", "FIRMA25.P"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "Za podatke FIRMA25.P ni zapisanih prenosov.\n");

    const Result unknown = run({"--history", "--data-set", "NIČ.P"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(" ni podatkov NIČ.P.")) << unknown.err.toStdString();
    const Result badDate = run({"--history", "--data-set", "FIRMA24.P", "--since", "32.13.2024"});
    EXPECT_EQ(badDate.exitCode, 2);
    EXPECT_TRUE(badDate.err.contains("--since")) << badDate.err.toStdString();
}

// `--history --json` is JSON that any reader takes, whatever the history's lines hold: a
// record written with a JSON tool's spacing is listed, and control characters in its texts
// come out escaped.
TEST_F(HistoryRun, HistoryJsonIsValidJsonForAnyRecordItLists)
{
    // Written straight to the file, so the lines have forms appendToHistory need not produce. The
    // first has a space after each colon; in the second the C++ escapes put the raw bytes 01, 1B
    // and a tab inside a JSON text, which strict JSON does not allow. Its `later` object must come
    // through the listing too.
    writeText(
        historyFile("FIRMA24.P"),
        R"({"runId": "spaced", "started": "2024-04-02T10:00:00+01:00", "outcome": "delivered"})"
        "\n{\"runId\":\"control\",\"started\":\"2024-04-03T10:00:00+01:00\","
        "\"outcome\":\"damaged\",\"failure\":\"a\x01\x1b[2J\tb\",\"later\":{\"kept\":1}}\n");
    const Result r = run({"--history", "--json", "--data-set", "FIRMA24.P"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString listed = tmp.path() + "/history.json";
    writeText(listed, r.out.toUtf8());
    QProcess reader;
    // Python's reader refuses raw control characters inside texts, so it ends with an error unless
    // the listing has escaped them. The script then prints the ids in listed order and two fields
    // of the newest record.
    reader.start("/usr/bin/python3", {"-c",
                                      "import json, sys\n"
                                      "runs = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                      "print(' '.join(r['runId'] for r in runs))\n"
                                      "print(repr(runs[0]['failure']), runs[0]['later']['kept'])\n",
                                      listed});
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0)
        << reader.readAllStandardError().toStdString() << r.out.toStdString();
    // "control" is dated a day after "spaced" and so comes first. The doubled backslashes are
    // there because repr() writes control characters as visible escapes; the text itself must be
    // unchanged.
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()),
              "control spaced\n'a\\x01\\x1b[2J\\tb' 1\n");
}

} // namespace

namespace {

// `tovo --history --overdue` for a monitoring tool: exit 0 when the last delivery is recent
// enough or the warning is off, 1 when it is overdue (why on standard output), 2 for a
// command line it cannot use. The period is the data set's OpozoriloDni, else install.ini's
// OverdueDays.
TEST_F(HistoryRun, OverdueCheckAnswersByItsExitCode)
{
    // Taken once, so the ages in all cases count back from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // `unattended` differs between the cases because a delivery counts either way: one of each
    // kind ends with 0 below.
    const auto record = [&](const char* id, int daysAgo, const char* outcome, bool unattended) {
        tovo::TransferRecord r;
        r.runId = QString::fromLatin1(id);
        r.started = now.addDays(-daysAgo);
        r.ended = r.started.addSecs(60);
        r.dataSet = "FIRMA24.P";
        r.copyMode = tovo::record::kCopyWhole;
        r.route = tovo::record::kRouteFtp;
        r.notification = tovo::record::kNotificationNotAsked;
        r.outcome = QString::fromLatin1(outcome);
        r.unattended = unattended;
        return r;
    };
    // The ages keep well clear of the limit: with 7 days, 2 is recent and 10 is overdue, and the
    // same 10 passes under the data set's own 30. A period of 0 turns the warning off even after
    // 100 days, and a default that is no number gives 1 although the delivery is a day old.
    const struct
    {
        const char* name;
        std::vector<tovo::TransferRecord> runs;
        const char* settingsLine; // of TOVO.INI; nullptr for none
        const char* installLine;  // of install.ini; nullptr for none
        int exitCode;
        const char* out; // a part of standard output
    } cases[] = {
        {"no runs", {}, "OpozoriloDni=7", nullptr, 1, "FIRMA24.P: Opozorilo: uspešnega prenosa"},
        {"recent delivery",
         {record("a", 2, "delivered", true)},
         "OpozoriloDni=7",
         nullptr,
         0,
         "FIRMA24.P: Zadnji uspešen prenos: "},
        {"old delivery",
         {record("a", 10, "delivered", true)},
         "OpozoriloDni=7",
         nullptr,
         1,
         "je starejši od 7 dni."},
        {"only failures",
         {record("a", 3, "notDelivered", true), record("b", 1, "error", false)},
         "OpozoriloDni=7",
         nullptr,
         1,
         "uspešnega prenosa še ni bilo"},
        {"warning off in TOVO.INI over the installation's default",
         {record("a", 100, "delivered", true)},
         "OpozoriloDni=0",
         "OverdueDays=7",
         0,
         "izklopljeno"},
        {"warning off: neither sets it", {}, nullptr, nullptr, 0, "izklopljeno"},
        {"the installation's default",
         {record("a", 10, "delivered", false)},
         nullptr,
         "OverdueDays=7",
         1,
         "starejši od 7 dni"},
        {"the data set's own period over the default",
         {record("a", 10, "delivered", false)},
         "OpozoriloDni=30",
         "OverdueDays=7",
         0,
         "Zadnji uspešen prenos"},
        {"an unusable default is no pass",
         {record("a", 1, "delivered", false)},
         nullptr,
         "OverdueDays=teden",
         1,
         "OverdueDays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // appendToHistory adds to what is there, so a delivery from an earlier case would
        // otherwise decide this one.
        QFile::remove(historyFile("FIRMA24.P"));
        for (const tovo::TransferRecord& r : c.runs)
            ASSERT_TRUE(tovo::appendToHistory(historyFile("FIRMA24.P"), r));
        writeSettings("FIRMA24.P",
                      "Kopiraj1=1\r\n" +
                          (c.settingsLine ? QByteArray(c.settingsLine) + "\r\n" : QByteArray()));
        // Written again for each case, so that an OverdueDays line added for an earlier one does
        // not carry over.
        writeInstall();
        if (c.installLine) {
            // The file object lives only in this block; leaving it closes the file, so the line is
            // on disk before the program reads it.
            QFile install(program + "install.ini");
            ASSERT_TRUE(install.open(QIODevice::Append));
            install.write(QByteArray(c.installLine) + "\r\n");
        }
        const Result r = run({"--history", "--overdue", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.out))) << r.out.toStdString();
        // The answer is a single line in each case, also when the warning is off or the period
        // cannot be used.
        EXPECT_EQ(r.out.count('\n'), 1) << r.out.toStdString();
    }

    // Refused for three reasons: --overdue without --history, --overdue together with --json, and
    // a data set that does not exist. The code is 2 and not 1, so a monitoring tool does not take
    // a wrong command for an overdue delivery.
    const struct
    {
        QStringList args;
        const char* err;
    } unusable[] = {
        {{"--overdue", "--data-set", "FIRMA24.P"}, "--overdue velja samo z --history"},
        {{"--history", "--overdue", "--json", "--data-set", "FIRMA24.P"}, "--overdue velja"},
        {{"--history", "--overdue", "--data-set", "NI.TAKIH"}, ""},
    };
    for (const auto& c : unusable) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
}

} // namespace
