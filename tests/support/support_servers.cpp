#include "support_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace servertest {

namespace {

// Whether the process still runs; a zombie that nobody has reaped yet has ended.
bool running(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

bool runOpenssl(const QStringList& arguments, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString serversDir()
{
    return QStringLiteral(TOVO_TEST_SERVERS_DIR);
}

bool pythonHas(const QString& module)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import ") + module});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

std::unique_ptr<TestServer> TestServer::start(const QString& script, const QStringList& arguments,
                                              QString* error)
{
    std::unique_ptr<TestServer> server(new TestServer);
    static int counter = 0;
    server->m_errorFile = QDir::temp().filePath(QStringLiteral("tovo-server-%1-%2.err")
                                                    .arg(QCoreApplication::applicationPid())
                                                    .arg(++counter));
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/python3"));
    process.setArguments(QStringList{QDir(serversDir()).filePath(script)} + arguments);
    process.setStandardErrorFile(server->m_errorFile);
    process.setStandardOutputFile(server->m_errorFile + QStringLiteral(".out"));
    qint64 pid = 0;
    // Detached, so that the server outlives no QProcess object and is stopped by its pid.
    if (!process.startDetached(&pid)) {
        if (error)
            *error = QStringLiteral("cannot start ") + script;
        return nullptr;
    }
    server->m_pid = pid;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QFile out(server->m_errorFile + QStringLiteral(".out"));
        if (out.open(QIODevice::ReadOnly)) {
            const QByteArray line = out.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                server->m_port = line.mid(5).toInt();
                return server;
            }
        }
        if (!running(static_cast<pid_t>(pid)))
            break;
        QThread::msleep(20);
    }
    if (error)
        *error = script + QStringLiteral(" did not start listening: ") + server->errors();
    return nullptr;
}

void TestServer::stop()
{
    if (m_pid <= 0)
        return;
    const pid_t pid = static_cast<pid_t>(m_pid);
    ::kill(pid, SIGTERM);
    const QDeadlineTimer deadline(5000);
    while (running(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    if (running(pid))
        ::kill(pid, SIGKILL);
    m_pid = 0;
}

TestServer::~TestServer()
{
    stop();
    QFile::remove(m_errorFile);
    QFile::remove(m_errorFile + QStringLiteral(".out"));
}

QString TestServer::errors() const
{
    QFile file(m_errorFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const TestCertificates& TestCertificates::get()
{
    static QTemporaryDir dir;
    static const TestCertificates made = [] {
        const QString d = dir.path();
        const QStringList ec{
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        QFile ext(d + QStringLiteral("/ext.cnf"));
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        bool ok = runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
                                             "-subj", "/CN=tovo test CA"},
                             d);
        ok = ok && runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                                  QStringList{"-keyout", "other.key", "-out", "other.pem", "-days",
                                              "3", "-subj", "/CN=another test CA"},
                              d);
        ok = ok && runOpenssl(QStringList{QStringLiteral("req")} + ec +
                                  QStringList{"-keyout", "server.key", "-out", "server.csr",
                                              "-subj", "/CN=localhost"},
                              d);
        ok = ok && runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
                               "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "3",
                               "-extfile", "ext.cnf"},
                              d);
        // The same names, signed by the other authority: a server that the installation's
        // bundle does not vouch for.
        ok = ok && runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "other.pem", "-CAkey",
                               "other.key", "-CAcreateserial", "-out", "other-server.pem", "-days",
                               "3", "-extfile", "ext.cnf"},
                              d);
        TestCertificates c;
        if (ok) {
            c.otherServerCert = d + QStringLiteral("/other-server.pem");
            c.caCert = d + QStringLiteral("/ca.pem");
            c.serverCert = d + QStringLiteral("/server.pem");
            c.serverKey = d + QStringLiteral("/server.key");
            c.otherCaCert = d + QStringLiteral("/other.pem");
        }
        return c;
    }();
    return made;
}

} // namespace servertest
