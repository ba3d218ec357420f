// The upload of a run that the person stops: in the store, in the wait before a new try,
// each ending as cancelled with nothing of the archive left on the server; and the phase
// line that counts an upload's bytes and a wait's seconds.

#include "ftp_upload_fixture.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

using namespace uploadtest;

namespace {

const QString kPart = kRemote + QStringLiteral(".part");

// Records the phase lines too, and asks to stop once `stopWhen` says so of a phase line or
// of a retry announcement.
class StoppingRecorder final : public testsupport::RecordingRunOperator
{
public:
    std::function<bool(const QString& phase)> stopWhen;
    bool stopAtRetry = false;
    QStringList phases;
    bool stopped = false;

    void setPhaseLine(const QString& line) override
    {
        phases << line;
        if (stopWhen && stopWhen(line))
            stopped = true;
    }
    void announceRetry(const QString& line) override
    {
        RecordingRunOperator::announceRetry(line);
        if (stopAtRetry)
            stopped = true;
    }
    bool cancelRequested() const override { return stopped; }
};

class UploadStopTest : public FtpUploadTest
{
protected:
    // The upload through the run's delivery, as uploadThrough makes it, with the waits
    // between tries spent (watched by the phase line and the stop) when `spendWaits`.
    platform::Result<bool> uploadWatched(StoppingRecorder& who, bool spendWaits)
    {
        const tovo::InstallSettings settings = install("try");
        tovo::TransferSession session(settings);
        tovo::DeliveryOptions options;
        options.retry.policy = retry;
        if (!spendWaits)
            options.retry.wait = [this](double seconds) { waits << seconds; };
        tovo::TransferDelivery delivery(who, session, options, false, QString());
        outcome = delivery.upload(tovo::scrambleBytes(kService.toUtf8(), kKey), archive, kRemote,
                                  QString());
        if (!outcome.error.ok())
            return outcome.error;
        return outcome.confirmed;
    }

    QStringList serviceFolder() const
    {
        return QDir(dir.filePath("ftp/SERVIS1")).entryList(QDir::Files | QDir::Hidden);
    }

    qint64 partOnServer() const
    {
        const QFileInfo part(dir.filePath("ftp/SERVIS1/" + kPart));
        return part.exists() ? part.size() : -1;
    }
};

TEST_F(UploadStopTest, AStopInTheStoreOrInTheWaitLeavesNothingOnTheServer)
{
    const struct
    {
        const char* what;
        QStringList server;
        bool stopAtRetry;
    } cases[] = {
        // A slow line: the stop comes once the server holds some of the part.
        {"in the store", {"--read-limit", "20000"}, false},
        // The first store is cut; the stop comes in the wait for the second try.
        {"in the retry wait", {"--cut-stores", "1", "--cut-at", "100000"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(dir.filePath("ftp/SERVIS1")));
        QFile::remove(dir.filePath("ftp.log"));
        ServerOptions options;
        options.ftp = c.server;
        startServers(options);
        StoppingRecorder who;
        who.stopAtRetry = c.stopAtRetry;
        if (!c.stopAtRetry)
            who.stopWhen = [this](const QString& phase) {
                return phase.startsWith("Pošiljanje: ") && partOnServer() > 0;
            };

        const platform::Result<bool> result = uploadWatched(who, false);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.status().isCancelled()) << result.status().message();
        EXPECT_TRUE(who.stopped);
        EXPECT_FALSE(outcome.confirmed);
        EXPECT_TRUE(serviceFolder().isEmpty()) << serviceFolder().join(' ').toStdString();
        const QString log = serverLog();
        EXPECT_EQ(log.count("STOR " + kPart + "\n"), 1) << log.toStdString();
        EXPECT_TRUE(log.contains("DELE " + kPart + "\n")) << log.toStdString();
        EXPECT_FALSE(log.contains("RNFR")) << log.toStdString();
        EXPECT_TRUE(who.errors.isEmpty());
    }
}

TEST_F(UploadStopTest, TheWaitForANewTryCountsDownAndEndsAtTheStop)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--cut-stores", "1", "--cut-at", "100000"};
    startServers(options);
    retry = tovo::RetryPolicy{.tries = 3, .firstWait = 2};
    StoppingRecorder who;
    who.stopWhen = [](const QString& phase) { return phase == "Ponovni poskus čez 1 s"; };

    const platform::Result<bool> result = uploadWatched(who, true);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.status().isCancelled());
    const qsizetype two = who.phases.indexOf("Ponovni poskus čez 2 s");
    const qsizetype one = who.phases.indexOf("Ponovni poskus čez 1 s");
    ASSERT_GE(two, 0) << who.phases.join(u'\n').toStdString();
    EXPECT_GT(one, two);
    // Once a second: each count is told once.
    EXPECT_EQ(who.phases.count("Ponovni poskus čez 2 s"), 1);
    EXPECT_TRUE(serviceFolder().isEmpty()) << serviceFolder().join(' ').toStdString();
    EXPECT_EQ(serverLog().count("STOR " + kPart + "\n"), 1);
}

TEST_F(UploadStopTest, ThePhaseLineCountsTheBytesSentWithTheRateAndTheTimeLeft)
{
    // 3 MB over a line of 1 MB a second.
    QByteArray bytes(3 * 1000 * 1000, 'a');
    for (qsizetype k = 0; k < bytes.size(); k += 7)
        bytes[k] = static_cast<char>(k);
    ASSERT_TRUE(writeFile(archive, bytes));
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--read-limit", "1000000"};
    startServers(options);
    StoppingRecorder who;

    const platform::Result<bool> result = uploadWatched(who, false);
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);

    const QRegularExpression sending(QStringLiteral(
        "^Pošiljanje: (\\d+,\\d) od 3,0 MB(, \\d+,\\d MB/s, še približno \\d+ s)?$"));
    QList<double> sent;
    bool rateShown = false;
    for (const QString& line : who.phases) {
        const QRegularExpressionMatch m = sending.match(line);
        if (!line.startsWith("Pošiljanje"))
            continue;
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        sent << m.captured(1).replace(u',', u'.').toDouble();
        rateShown = rateShown || !m.captured(2).isEmpty();
    }
    ASSERT_GE(sent.size(), 3) << who.phases.join(u'\n').toStdString();
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
    EXPECT_LT(sent.first(), sent.last());
    EXPECT_EQ(sent.last(), 3.0);
    EXPECT_TRUE(rateShown);
}

} // namespace
