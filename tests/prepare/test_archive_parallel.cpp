// Packing and testing on several threads: whatever the number of workers and the size of
// the pieces, the archive and everything the operator sees are those of doing the work
// one entry after the other.

#include "ArchiveDoubles.h"

#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ArchiveVerifier.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

using namespace archivetest;

namespace {

const QByteArray kPassword = "Tr4nsfer-Key.2024";

// Bytes that Deflate cannot shrink, so that pieces stay as large as the data.
QByteArray noiseBytes(int size, quint32 seed)
{
    // Left unfilled because the loop below writes every byte.
    QByteArray out(size, Qt::Uninitialized);
    // A xorshift state of 0 would stay 0 for ever, so the lowest bit is forced on. An even seed
    // therefore gives the same bytes as the odd one after it: 4 and 5 both start from 5.
    quint32 x = seed | 1u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Takes the top eight bits of the 32-bit state as the next byte.
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// A table that reads like its file until `failAt`, then fails as a disk does, or one that
// takes its time over every read.
class TroubledTable final : public QIODevice
{
public:
    // A negative `failAt` means that reads never fail, and a delay of 0 that they do not wait.
    TroubledTable(const QString& path, qint64 failAt, int millisecondsPerRead)
        : m_file(path), m_failAt(failAt), m_delay(millisecondsPerRead)
    {
    }
    bool open(OpenMode mode) override
    {
        // The file is opened first, so the device stays closed if that fails. Unbuffered keeps
        // QIODevice from reading ahead into a buffer of its own, so readData() is asked for what
        // the reader wants and the file's position is that of the reader.
        return m_file.open(mode) && QIODevice::open(mode | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    // QIODevice keeps a position of its own while readData() reads at the file's; both have to
    // move, or a read after a seek would return bytes from the wrong place.
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Sleeps on whichever thread reads, which is how a slow disk holds up a worker.
        if (m_delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delay));
        // A read that would pass the limit fails as a whole and gives no short count. With a limit
        // of 12388 and reads of 4096 bytes, the third ends at 12288 and succeeds, the fourth would
        // end at 16384 and fails.
        if (m_failAt >= 0 && m_file.pos() + maxSize > m_failAt) {
            // Set by hand, as a failing system call would leave it, because no real call failed
            // here.
            errno = EIO;
            return -1;
        }
        return m_file.read(data, maxSize);
    }
    // The tables are only read, so a write is refused.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_failAt;
    int m_delay;
};

class ParallelArchive : public testsupport::WorkFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        out = makeFolder("out");
        archive = out + "/FIRMA.ZIP";
    }

    // Tables around the piece size of 4 KiB and the Deflate window of 32 KiB.
    void writeTables()
    {
        // Sizes on either side of the limits: empty, one byte, at most one piece, one byte more
        // than a piece, and several that span many pieces. The noise keeps its size when packed.
        // The names are in alphabetical order, and tests compare this order with that of the
        // events and of the archive's listing, so a new table belongs at its sorted place.
        contents = {{"gotg.dbf", QByteArray()},
                    {"mate.dbf", "x"},
                    {"orge.dbf", ledgerBytes(80, 4).left(4096)},
                    {"pers.dbf", noiseBytes(4097, 5)},
                    {"racn.dbf", ledgerBytes(6000, 1)},
                    {"racp.dbf", noiseBytes(70000, 6) + ledgerBytes(900, 2)},
                    {"stro.dbf", ledgerBytes(700, 3)}};
        for (const auto& [name, bytes] : contents)
            ASSERT_TRUE(writeFile(work + name, bytes));
    }

    QStringList outputFolderFiles() const { return filesIn(out); }

    QString out;
    QString archive;
    std::vector<std::pair<QString, QByteArray>> contents;
};

// What the events of one packing run reported, in the order in which they came.
struct PackRecord
{
    QStringList started;
    std::vector<std::pair<QString, int>> filePercents; // entry shown, percent
    std::vector<int> totalPercents;
    int waits = 0;
    // Once set it stays set, so a single event from a wrong thread is enough to fail the test.
    bool otherThread = false;
};

tovo::PackEvents recordInto(PackRecord& r)
{
    // The thread that calls recordInto() counts as the right one, so call it on the thread that
    // runs the packing. The events keep a reference to the record, which must outlive them.
    const auto caller = std::this_thread::get_id();
    const auto note = [&r, caller] { r.otherThread |= std::this_thread::get_id() != caller; };
    tovo::PackEvents events;
    events.startFile = [&r, note](const QString& name) {
        note();
        r.started << name;
    };
    events.filePercent = [&r, note](int p) {
        note();
        // A percentage carries no name of its own and is filed under the table started last. One
        // that came before any start gets an empty name and is missed by the per-table checks.
        r.filePercents.emplace_back(r.started.isEmpty() ? QString() : r.started.last(), p);
    };
    events.totalPercent = [&r, note](int p) {
        note();
        r.totalPercents.push_back(p);
    };
    events.waiting = [&r, note] {
        note();
        ++r.waits;
    };
    return events;
}

TEST_F(ParallelArchive, PeersReadTheTablesBackWholeWhateverTheWorkers)
{
    writeTables();
    const std::vector<tovo::PackFile> files = tovo::workFilesToPack(work);
    // Taken from `contents`, not from the list being packed, so that a table which the listing
    // overlooked would be noticed.
    QStringList names;
    for (const auto& [name, bytes] : contents)
        names << name;

    // 8 is more than the seven tables. Each round packs to the same path, over the archive of the
    // round before.
    for (int workers : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        PackRecord record;
        tovo::PackOptions options;
        options.workers = workers;
        // Small pieces split the larger tables many times, so that several workers can have parts
        // of one table in hand.
        options.pieceSize = 4096;
        const platform::Status packed =
            tovo::packArchive(archive, files, kPassword, recordInto(record), options);
        ASSERT_TRUE(packed.ok()) << packed.message();

        // With -t unzip decrypts and unpacks each entry and compares its checksum, without writing
        // files.
        const ProgramRun unzip =
            runProgram("unzip", {"-P", QString::fromLatin1(kPassword), "-t", archive});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
        const ProgramRun sevenZip =
            runProgram("7z", {"t", "-p" + QString::fromLatin1(kPassword), archive});
        EXPECT_TRUE(sevenZip.output.contains("Everything is Ok")) << sevenZip.output.toStdString();
        QStringList listed;
        // The empty table is held to the same method as the rest: encrypted and deflated, not
        // merely stored.
        for (const Listed& e : listWith7z(archive, kPassword)) {
            listed << e.path;
            EXPECT_EQ(e.method, "ZipCrypto Deflate") << e.path.toStdString();
        }
        EXPECT_EQ(listed, names);

        // A folder for each worker count; in a shared one unzip would meet the files of the
        // previous round and ask whether to overwrite them.
        const QString back = temp.filePath(QString("back%1").arg(workers));
        const ProgramRun extract =
            runProgram("unzip", {"-q", "-P", QString::fromLatin1(kPassword), "-d", back, archive});
        ASSERT_EQ(extract.exitCode, 0) << extract.output.toStdString();
        // Compared inside EXPECT_TRUE so that a failure prints the table's name and not tens of
        // thousands of raw bytes.
        for (const auto& [name, bytes] : contents)
            EXPECT_TRUE(readFile(back + "/" + name) == bytes) << name.toStdString();

        // What the operator sees is that of packing one table after the other.
        EXPECT_FALSE(record.otherThread) << "an event came from a worker thread";
        EXPECT_EQ(record.started, names);
        for (const QString& name : names) {
            // Gathers the percentages shown under one name. They must run from 0 to 100 without
            // going back, and this holds for the empty table as well, where there is nothing to
            // read.
            std::vector<int> percents;
            for (const auto& [shown, p] : record.filePercents)
                if (shown == name)
                    percents.push_back(p);
            ASSERT_FALSE(percents.empty()) << name.toStdString();
            EXPECT_EQ(percents.front(), 0) << name.toStdString();
            EXPECT_EQ(percents.back(), 100) << name.toStdString();
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << name.toStdString();
        }
        EXPECT_TRUE(std::is_sorted(record.totalPercents.begin(), record.totalPercents.end()));
        ASSERT_FALSE(record.totalPercents.empty());
        EXPECT_EQ(record.totalPercents.back(), 100);
        // One step for each of the seven tables could not give more than ten values.
        EXPECT_GT(record.totalPercents.size(), 10u) << "the total should move piece by piece";
    }
}

TEST_F(ParallelArchive, CallingThreadKeepsProcessingEventsWhileWorkersAreSlow)
{
    ASSERT_TRUE(writeFile(work + "racn.dbf", ledgerBytes(400, 1)));
    PackRecord record;
    // Two workers read a table that takes 60 ms over each read, so the calling thread has time in
    // which nothing is finished and must report that it is waiting.
    tovo::PackOptions options;
    options.workers = 2;
    options.pieceSize = 4096;
    options.open = [](const tovo::PackFile& file) -> std::unique_ptr<QIODevice> {
        // The limit of -1 leaves the content whole, so the archive must still pass unzip's test at
        // the end.
        auto device = std::make_unique<TroubledTable>(file.path, -1, 60);
        return device->open(QIODevice::ReadOnly) ? std::move(device) : nullptr;
    };
    ASSERT_TRUE(tovo::packArchive(archive, tovo::workFilesToPack(work), kPassword,
                                  recordInto(record), options)
                    .ok());
    EXPECT_GT(record.waits, 0);
    EXPECT_FALSE(record.otherThread);
    EXPECT_EQ(runProgram("unzip", {"-P", QString::fromLatin1(kPassword), "-t", archive}).exitCode,
              0);
}

enum class Trouble
{
    Vanished,  // deleted between listing and packing
    ReadFails, // the disk fails half-way through the table
    Shrunk,    // shorter than when it was listed
    Grown      // longer than when it was listed
};

// One way for racn.dbf, the fifth of seven tables, to go wrong, and what has to be reported for
// it.
struct TroubleCase
{
    const char* name;
    Trouble trouble;
    const char* message; // what the operator reads after the table's or the archive's name
    platform::Status::Kind kind;
    const char* detail; // libzip's words, kept for the record only
    // Names whose startFile event came. The table that vanished is never announced, while the
    // other three troubles appear after racn.dbf was started.
    QStringList started;
};

TEST_F(ParallelArchive, TroubleWithOneTableLeavesNoArchiveAndNoTemporaryFile)
{
    const TroubleCase cases[] = {
        {"vanished",
         Trouble::Vanished,
         " ni mogoče zapisati: tabele racn.dbf ni mogoče prebrati (datoteka ali mapa ne obstaja).",
         platform::Status::Kind::NotFound,
         "Can't open file",
         {"gotg.dbf", "mate.dbf", "orge.dbf", "pers.dbf"}},
        {"read fails",
         Trouble::ReadFails,
         " ni mogoče zapisati: tabele racn.dbf ni mogoče prebrati (disk je javil napako pri "
         "branju ali pisanju).",
         platform::Status::Kind::Io,
         "Read error",
         {"gotg.dbf", "mate.dbf", "orge.dbf", "pers.dbf", "racn.dbf"}},
        {"shrunk",
         Trouble::Shrunk,
         " ni mogoče zapisati: tabelo racn.dbf je med stiskanjem spremenil drug program.",
         platform::Status::Kind::Busy,
         "Entry has been changed",
         {"gotg.dbf", "mate.dbf", "orge.dbf", "pers.dbf", "racn.dbf"}},
        {"grown",
         Trouble::Grown,
         " ni mogoče zapisati: tabelo racn.dbf je med stiskanjem spremenil drug program.",
         platform::Status::Kind::Busy,
         "Entry has been changed",
         {"gotg.dbf", "mate.dbf", "orge.dbf", "pers.dbf", "racn.dbf"}},
    };
    for (const TroubleCase& c : cases) {
        for (int workers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << workers << " workers");
            // Writes the whole set again in every round, because the round before may have removed
            // racn.dbf or changed its length.
            writeTables();
            // The listing has to come before the trouble is made; taken afterwards, it would
            // describe the table as it already is and there would be no difference to find.
            const std::vector<tovo::PackFile> files = tovo::workFilesToPack(work);
            const QString racn = work + "racn.dbf";
            tovo::PackOptions options;
            options.workers = workers;
            options.pieceSize = 4096;
            switch (c.trouble) {
            case Trouble::Vanished:
                ASSERT_TRUE(QFile::remove(racn));
                break;
            case Trouble::ReadFails:
                options.open = [&racn](const tovo::PackFile& file) -> std::unique_ptr<QIODevice> {
                    // The limit is 3 * 4096 + 100 = 12388, so three pieces are read and the fourth
                    // fails, when part of the table is already packed. The other tables get -1 and
                    // read normally.
                    auto device = std::make_unique<TroubledTable>(
                        file.path, file.path == racn ? 3 * 4096 + 100 : -1, 0);
                    return device->open(QIODevice::ReadOnly) ? std::move(device) : nullptr;
                };
                break;
            case Trouble::Shrunk:
                // Cuts the file on disk while `files` still describes the longer one.
                ASSERT_TRUE(QFile::resize(racn, 20000));
                break;
            case Trouble::Grown:
                // The listed table was made with 6000, so this one is longer by a single step and
                // even a small growth must be caught.
                ASSERT_TRUE(writeFile(racn, ledgerBytes(6001, 1)));
                break;
            }
            PackRecord record;
            const platform::Status s =
                tovo::packArchive(archive, files, kPassword, recordInto(record), options);
            ASSERT_FALSE(s.ok());
            // Compared whole, archive path included, because the operator reads exactly this text.
            EXPECT_EQ(s.message(), "Arhivske datoteke " + archive.toStdString() + c.message);
            EXPECT_EQ(s.kind(), c.kind);
            EXPECT_NE(s.detail().find(c.detail), std::string::npos) << s.detail();
            // The English words of libzip belong in detail(); one of them in the message would
            // mean that the library's text leaked through to the operator.
            for (const char* english : {"Can't", "error", "changed", "Entry"})
                EXPECT_EQ(s.message().find(english), std::string::npos) << s.message();
            EXPECT_EQ(s.message().find(kPassword.toStdString()), std::string::npos);
            // The tables before the troubled one were packed as usual, nothing after it.
            EXPECT_EQ(record.started, c.started);
            EXPECT_FALSE(record.otherThread);
            EXPECT_TRUE(outputFolderFiles().isEmpty())
                << outputFolderFiles().join(' ').toStdString();
        }
    }
}

struct VerifyRecord
{
    // One list for the three kinds of event, so that comparing two records also compares how the
    // kinds follow one another.
    QStringList events; // "start", "file N", "total N", in order
    bool otherThread = false;
};

tovo::VerifyEvents recordInto(VerifyRecord& r)
{
    const auto caller = std::this_thread::get_id();
    const auto note = [&r, caller] { r.otherThread |= std::this_thread::get_id() != caller; };
    tovo::VerifyEvents events;
    events.startEntry = [&r, note] {
        note();
        r.events << "start";
    };
    events.filePercent = [&r, note](int p) {
        note();
        r.events << QString("file %1").arg(p);
    };
    events.totalPercent = [&r, note](int p) {
        note();
        r.events << QString("total %1").arg(p);
    };
    // Checked for its thread but not written down: how often the caller waits depends on timing,
    // and would make equal runs look different.
    events.waiting = note;
    return events;
}

TEST_F(ParallelArchive, TestingOnSeveralThreadsFindsTheFirstBadEntryAndShowsWhatOneThreadShows)
{
    // Entries big enough to take several reads each.
    contents.clear();
    // Six entries growing from 300000 to 650000 bytes. Noise does not shrink, so the packed
    // entries stay that large too.
    for (int i = 0; i < 6; ++i) {
        const QString name = QString("tab%1.dbf").arg(i);
        contents.emplace_back(name, noiseBytes(300000 + i * 70000, 10 + i));
        ASSERT_TRUE(writeFile(work + name, contents.back().second));
    }
    ASSERT_TRUE(tovo::packArchive(archive, tovo::workFilesToPack(work), kPassword, {}).ok());
    const QString damaged = temp.filePath("DAMAGED.ZIP");
    // Damages two entries, counted from 0. A worker may well find entry 4 bad before another has
    // finished entry 2, and the answer must still be 2.
    ASSERT_TRUE(writeFile(damaged, flipEntryBytes(readFile(archive), [](int entry) {
                              return entry == 2 || entry == 4;
                          })));

    struct Case
    {
        QString path;
        QByteArray password;
        bool sound;
        // Counted from 0, with -1 for none.
        qint64 firstBad;
    };
    // A wrong password has no result of its own here: it shows as the very first entry being bad.
    const Case cases[] = {{archive, kPassword, true, -1},
                          {damaged, kPassword, false, 2},
                          {archive, "Tr4nsfer-Key.2025", false, 0}};
    for (const Case& c : cases) {
        // The run with one worker is the measure for the others; it is first checked against the
        // table of cases, so that a fault common to both ways cannot hide.
        VerifyRecord oneThread;
        const tovo::VerifyResult alone =
            tovo::verifyArchive(c.path, c.password, recordInto(oneThread), {1});
        EXPECT_EQ(alone.sound, c.sound);
        EXPECT_EQ(alone.firstBad, c.firstBad);
        EXPECT_EQ(alone.count, 6);
        // Testing stops being shown at the bad entry: 6 starts for the sound archive, 2 + 1 = 3
        // for the damaged one, 0 + 1 = 1 for the wrong password.
        EXPECT_EQ(oneThread.events.count("start"), c.sound ? 6 : c.firstBad + 1);
        // From fewer workers than entries to more of them than the six entries.
        for (int workers : {2, 3, 6, 8}) {
            SCOPED_TRACE(testing::Message()
                         << c.path.toStdString() << ", " << workers << " workers");
            VerifyRecord record;
            const tovo::VerifyResult r =
                tovo::verifyArchive(c.path, c.password, recordInto(record), {workers});
            EXPECT_TRUE(r.opened);
            EXPECT_EQ(r.count, alone.count);
            EXPECT_EQ(r.sound, alone.sound);
            EXPECT_EQ(r.firstBad, alone.firstBad);
            // Whatever a worker found out of turn must be held back or dropped, since the whole
            // sequence has to equal that of one thread.
            EXPECT_EQ(record.events, oneThread.events);
            EXPECT_FALSE(record.otherThread);
        }
    }
}

} // namespace
