// The faults of a table that once ended in a delivery of less than was asked for, as a
// scheduled transfer meets them: each stops the run before anything is packed or uploaded,
// with a line that names the table and what to do, its exit code and a record that says so.
// A table with memo fields reaches the service whole, its memo file beside it.

#include "command_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::kKey;
using headlesstest::Result;
using headlesstest::writeMemoTable;
using headlesstest::writeText;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 littleEndian(const QByteArray& bytes, int at, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | quint8(bytes[at + i]);
    return v;
}

// The records python3-dbfread reads from a table, its memo file required; -1 when it
// cannot open the table with it.
int dbfreadRecords(const QString& table)
{
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import sys, dbfread\n"
             "t = dbfread.DBF(sys.argv[1], ignore_missing_memofile=False, load=True)\n"
             "print(len(t.records))\n",
             table});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toInt();
}

TEST_F(HeadlessRun, ADamagedTableStopsTheRunBeforeAnythingIsDelivered)
{
    const DeliveryServers servers = startDeliveryServers();
    ASSERT_TRUE(servers.ftp && servers.web);
    const QByteArray upload =
        "FTP=1\r\nMessage=0\r\nID=1\r\nServis=" + tovo::scrambleBytes("SERVIS1", kKey).toLatin1() +
        "\r\n";
    const QByteArray whole = "Kopiraj1=1\r\n" + upload;
    const QByteArray dated = "Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.2024\r\n" + upload;
    const QString racn = root + "FIRMA24.P/RACN.DBF";
    const QByteArray sample = readAll(racn);
    ASSERT_GT(sample.size(), 0);
    const int headerLength = int(littleEndian(sample, 8, 2));
    const int recordLength = int(littleEndian(sample, 10, 2));
    const QString kDamaged = "Tabela RACN.DBF je poškodovana: datoteka je krajša, kot pove njena "
                             "glava. Popravite jo v programu KARVEN in ponovite prenos.";
    const QString kNoMemo = "Tabela RACN.DBF ima polja memo, datoteke RACN.DBT pa ob njej ni. "
                            "Popravite to v programu KARVEN in ponovite prenos.";
    const struct
    {
        const char* what;
        QByteArray settings;
        std::function<void()> damage;
        QString told;
    } cases[] = {
        {"cut in the middle of a record, whole copy", whole,
         [&] { writeText(racn, sample.left(headerLength + recordLength * 3 + recordLength / 2)); },
         kDamaged},
        {"cut in the middle of a record, dated copy", dated,
         [&] { writeText(racn, sample.left(headerLength + recordLength * 3 + recordLength / 2)); },
         kDamaged},
        {"a header that counts 500 records more than the file holds", whole,
         [&] {
             QByteArray table = sample;
             const quint32 count = littleEndian(table, 4, 4) + 500;
             for (int i = 0; i < 4; ++i)
                 table[4 + i] = char((count >> (8 * i)) & 0xff);
             writeText(racn, table);
         },
         kDamaged},
        {"a table with memo fields without its memo file", whole,
         [&] {
             writeMemoTable(root + "FIRMA24.P");
             QFile::remove(root + "FIRMA24.P/RACN.DBT");
         },
         kNoMemo},
    };
    const QString report = tmp.path() + "/report.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(racn, sample);
        writeSettings("FIRMA24.P", c.settings);
        c.damage();
        QFile::remove(report);
        const Result r = run({"--run", "--data-set", "FIRMA24.P", "--report", report});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.told)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("uspešno")) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Stiskanje podatkov")) << "nothing was packed";
        EXPECT_FALSE(QFile::exists(root + "PRENOS/FIRMA24P.ZIP"));
        EXPECT_TRUE(QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(program + "TEMP").isEmpty()) << "the work copies leave with the run";
        const QJsonObject record = QJsonDocument::fromJson(readAll(report)).object();
        EXPECT_EQ(record.value("outcome").toString(), "error");
        EXPECT_EQ(record.value("exitCode").toInt(), 1);
        EXPECT_TRUE(record.value("failure").toString().contains(c.told))
            << record.value("failure").toString().toStdString();
    }

    // The same table with its memo file reaches the service whole, dated or not: the archive
    // on the server holds both, and the delivered table opens with its memo.
    for (const QByteArray& settings : {whole, dated}) {
        SCOPED_TRACE(settings.left(10).toStdString());
        writeMemoTable(root + "FIRMA24.P");
        writeSettings("FIRMA24.P", settings);
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Število datotek")) << r.err.toStdString();
        const QStringList stored =
            QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList({"*.zip"}, QDir::Files);
        ASSERT_EQ(stored.size(), 1);
        const QString unpacked = unpackArchive(servers.ftpRoot + "/prenosi/SERVIS1/" + stored[0]);
        EXPECT_TRUE(QFile::exists(unpacked + "racn.dbt"));
        EXPECT_EQ(dbfreadRecords(unpacked + "racn.dbf"), 2);
    }
}

} // namespace
