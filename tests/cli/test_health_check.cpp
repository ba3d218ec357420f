// The health-check service of install.ini HealthCheckUrl as `tovo --run` tells it: a real
// HTTPS server on 127.0.0.1 (the account service's server, with the test authority in
// CaBundle) receives "/start", then the address itself after a delivery or "/fail" after a
// failure; an unreachable service and an address that is not https change nothing of the run.

#include "command_fixture.h"
#include "tovo/history/TransferHistory.h"

namespace {

using headlesstest::HeadlessRun;
using headlesstest::kDelivers;
using headlesstest::kDeliversNothing;
using headlesstest::Result;
using headlesstest::writeText;
using servertest::TestCertificates;
using servertest::TestServer;

class HealthCheckRun : public HeadlessRun
{
protected:
    // The health-check service: every path answers 200 and is logged in the order received.
    std::unique_ptr<TestServer> startService(const QString& log, bool tls = true)
    {
        const TestCertificates& certs = TestCertificates::get();
        QDir().mkpath(tmp.path() + "/ping");
        QStringList args{"--root", tmp.path() + "/ping", "--log", log};
        for (const char* path : {"/p/k3y", "/p/k3y/start", "/p/k3y/fail"})
            args << "--status" << QString::fromLatin1(path) + "=200";
        if (tls)
            args << "--cert" << certs.serverCert << "--key" << certs.serverKey;
        QString error;
        std::unique_ptr<TestServer> server = TestServer::start("https_server.py", args, &error);
        EXPECT_TRUE(server) << error.toStdString();
        return server;
    }

    // install.ini without a service, with `lines` added and the test authority trusted.
    void installWith(const QByteArray& lines)
    {
        writeInstall();
        QFile ini(program + "install.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("CaBundle=" + TestCertificates::get().caCert.toUtf8() + "\r\n" + lines);
    }

    static QStringList requests(const QString& log)
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList paths;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            paths << line.section(' ', 0, 1);
        return paths;
    }

    // The last record of FIRMA24.P's history.
    tovo::TransferRecord lastRecord() const
    {
        const auto history = tovo::readHistory(root + "FIRMA24.P/ZGODOVINA.JSONL");
        EXPECT_TRUE(history && !history->empty());
        return history && !history->empty() ? history->back() : tovo::TransferRecord{};
    }
};

TEST_F(HealthCheckRun, TheServiceHearsTheStartAndTheEndInOrder)
{
    const QString log = tmp.path() + "/ping.log";
    const std::unique_ptr<TestServer> service = startService(log);
    ASSERT_TRUE(service);
    const struct
    {
        const char* name;
        QByteArray settings;
        QString address; // HealthCheckUrl
        int exitCode;
        QStringList heard;
    } cases[] = {
        {"a delivery",
         kDelivers,
         "https://127.0.0.1:%1/p/k3y",
         0,
         {"GET /p/k3y/start", "GET /p/k3y"}},
        {"a trailing slash",
         kDelivers,
         "https://127.0.0.1:%1/p/k3y/",
         0,
         {"GET /p/k3y/start", "GET /p/k3y"}},
        {"a failure",
         kDeliversNothing,
         "https://localhost:%1/p/k3y",
         1,
         {"GET /p/k3y/start", "GET /p/k3y/fail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log);
        writeSettings("FIRMA24.P", c.settings);
        installWith("HealthCheckUrl=" + c.address.arg(service->port()).toUtf8() + "\r\n");
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("HealthCheckUrl")) << r.err.toStdString();
        EXPECT_EQ(requests(log), c.heard);
    }
}

// What the run does and records is the same with a service that cannot be reached, one
// that answers with an error, one whose certificate does not verify, and an http address,
// as without any; each is one warning that names the key, and the address never shows.
TEST_F(HealthCheckRun, AServiceThatCannotBeToldChangesNothing)
{
    const QString log = tmp.path() + "/ping.log";
    QString error;
    const std::unique_ptr<TestServer> unreachable =
        TestServer::start("unreachable_server.py", {}, &error);
    ASSERT_TRUE(unreachable) << error.toStdString();
    const std::unique_ptr<TestServer> service = startService(log);
    ASSERT_TRUE(service);
    const QString plainLog = tmp.path() + "/plain.log";
    const std::unique_ptr<TestServer> plain = startService(plainLog, false);
    ASSERT_TRUE(plain);
    const TestCertificates& certs = TestCertificates::get();
    const std::unique_ptr<TestServer> untrusted = TestServer::start(
        "https_server.py",
        {"--root", tmp.path() + "/ping", "--cert", certs.otherServerCert, "--key", certs.serverKey},
        &error);
    ASSERT_TRUE(untrusted) << error.toStdString();

    const struct
    {
        const char* name;
        QString address;
        int warnings; // of the health check
        const char* warning;
    } cases[] = {
        {"no address", "", 0, ""},
        {"unreachable", QString("https://127.0.0.1:%1/p/k3y").arg(unreachable->port()), 2,
         "Opozorilo: nadzorne storitve (HealthCheckUrl) ni bilo mogoče obvestiti o začetku "
         "prenosa: "},
        {"an error status", QString("https://127.0.0.1:%1/ni/tega").arg(service->port()), 2,
         "ni bilo mogoče obvestiti o začetku prenosa: Strežnik je odgovoril z napako 404."},
        {"a certificate that does not verify",
         QString("https://127.0.0.1:%1/p/k3y").arg(untrusted->port()), 2,
         "ni bilo mogoče obvestiti o začetku prenosa: "},
        {"an http address", QString("http://127.0.0.1:%1/p/k3y").arg(plain->port()), 1,
         "HealthCheckUrl v datoteki z nastavitvami namestitve "},
    };
    for (const QByteArray& settings : {kDelivers, kDeliversNothing}) {
        std::optional<Result> without;
        tovo::TransferRecord withoutRecord;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (settings == kDelivers ? ", delivers" : ", fails"));
            writeSettings("FIRMA24.P", settings);
            installWith(c.address.isEmpty() ? QByteArray()
                                            : "HealthCheckUrl=" + c.address.toUtf8() + "\r\n");
            const Result r = run({"--run", "--data-set", "FIRMA24.P"});
            const tovo::TransferRecord record = lastRecord();
            EXPECT_EQ(r.err.count("HealthCheckUrl"), c.warnings) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.warning))) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("127.0.0.1") || r.out.contains("127.0.0.1"))
                << r.err.toStdString();
            if (!without) {
                without = r;
                withoutRecord = record;
                continue;
            }
            EXPECT_EQ(r.exitCode, without->exitCode);
            EXPECT_EQ(record.outcome, withoutRecord.outcome);
            EXPECT_EQ(record.failure, withoutRecord.failure);
            EXPECT_EQ(record.archiveSize >= 0, withoutRecord.archiveSize >= 0);
        }
        EXPECT_EQ(without->exitCode, settings == kDelivers ? 0 : 1);
    }
    EXPECT_TRUE(requests(plainLog).isEmpty()) << "nothing goes to an http address";
    EXPECT_TRUE(requests(log).contains("GET /ni/tega/start"));
}

} // namespace
