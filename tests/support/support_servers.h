#pragma once
// Real servers for the delivery tests: Debian's Python servers started on 127.0.0.1 at a
// port the system picks, and certificates made with the openssl command.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace servertest {

// One server process. It is stopped by its process id when the object goes, whatever the
// test's outcome.
class TestServer
{
public:
    // Starts /usr/bin/python3 with the script of tests/servers and `arguments`, and waits
    // until it prints "PORT <n>". Null (with the reason in `error`) when it does not.
    static std::unique_ptr<TestServer> start(const QString& script, const QStringList& arguments,
                                             QString* error = nullptr);
    ~TestServer();

    // Starts `program` (a server from Debian's packages, kept in the foreground by its
    // configuration) that was told to listen on 127.0.0.1:`port`, and waits until it greets
    // there. Null (with the reason in `error`) when it does not.
    static std::unique_ptr<TestServer> startProgram(const QString& program,
                                                    const QStringList& arguments, int port,
                                                    QString* error = nullptr);
    // The same for a server that says nothing until asked (a proxy): waits until the process
    // itself listens on 127.0.0.1:`port`.
    static std::unique_ptr<TestServer> startSilentProgram(const QString& program,
                                                          const QStringList& arguments, int port,
                                                          QString* error = nullptr);

    int port() const { return m_port; }
    qint64 pid() const { return m_pid; }
    // What the server wrote to stderr so far (read after stop()).
    QString errors() const;
    void stop();

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

private:
    static std::unique_ptr<TestServer> startProgramUntil(const QString& program,
                                                         const QStringList& arguments, int port,
                                                         bool (*ready)(qint64 pid, int port),
                                                         QString* error);
    // Starts `program` detached, its output in files named after `kind`; null (with `error`)
    // when it cannot start.
    static std::unique_ptr<TestServer> launch(const QString& program, const QStringList& arguments,
                                              const QString& kind, QString* error);
    TestServer() = default;
    qint64 m_pid = 0;
    int m_port = 0;
    QString m_errorFile;
};

// A certificate authority and a server certificate for 127.0.0.1 and localhost signed by it,
// plus a second authority and the same server certificate signed by that one. Made once per
// test program.
struct TestCertificates
{
    QString caCert;          // PEM of the authority that signed serverCert
    QString serverCert;      // PEM, subjectAltName IP:127.0.0.1 and DNS:localhost
    QString serverKey;       // PEM, unencrypted
    QString otherCaCert;     // PEM of a second authority
    QString otherServerCert; // PEM for the same names and serverKey, signed by otherCaCert

    static const TestCertificates& get();
};

// A port on 127.0.0.1 that the system picked as free, for servers that must be told their
// port (ProFTPD, vsftpd) rather than take one from the system themselves.
int freePort();

// FTP servers from Debian's packages, started as standalone servers on 127.0.0.1 with their
// own configuration in `folder` (no system service), serving `root`.
struct FtpDaemon
{
    std::unique_ptr<TestServer> server;
    QString user, password;
    QString commandLog; // every command, one a line (for ProFTPD "REST 123", "HASH a.part")
};
// ProFTPD with mod_digest (HASH, XSHA256, XCRC...), REST STREAM and MLST; one user of its own
// user file whose home is `root`.
// `moreConfig` is added to its configuration (for example a <Limit> that denies commands).
FtpDaemon startProftpd(const QString& folder, const QString& root, QString* error = nullptr,
                       const QString& moreConfig = QString());
// vsftpd: no MLSD; anonymous login (any password) into `root`, with uploads, renames and
// deletes allowed. Empty `server` with the reason in `error` when it is not installed.
// `moreConfig` is added to its configuration (for example cmds_denied=RNFR,RNTO).
FtpDaemon startVsftpd(const QString& folder, const QString& root, QString* error = nullptr,
                      const QString& moreConfig = QString());
// GNU inetutils ftpd (no MLSD, NLST of an empty folder answered "550 No files found."), run
// as inetd runs it: tests/servers/inetd_server.py hands each connection to the program. One
// user of a user file of its own (through nss_wrapper) whose home is `root`; a test that does
// not run as root runs the server in a user namespace (unshare), where it may take root's
// rights as it does under inetd. Empty `server` with the reason in `error` when it is not
// installed.
FtpDaemon startInetutilsFtpd(const QString& folder, const QString& root, QString* error = nullptr);
// Proxies from Debian's packages on 127.0.0.1 at a free port (neither takes port 0).
struct ProxyDaemon
{
    std::unique_ptr<TestServer> server;
    QString url; // "http://127.0.0.1:port" or "socks5h://127.0.0.1:port", no login
};
// tinyproxy, an HTTP proxy that makes CONNECT tunnels, with its configuration and log in
// `folder`; `extra` are further lines of its configuration ("BasicAuth user pass",
// "ConnectPort 443"). Without a ConnectPort line it tunnels to any port.
ProxyDaemon startTinyproxy(const QString& folder, const QStringList& extra = {},
                           QString* error = nullptr);
// microsocks, a SOCKS5 proxy; with a user, only that user and password are let through.
ProxyDaemon startMicrosocks(const QString& user = {}, const QString& password = {},
                            QString* error = nullptr);

// The servers a whole run delivers to, on 127.0.0.1 with TestCertificates' server
// certificate: the maker's account service (python3 http.server with TLS) serving `webRoot`
// with the accounts under prenos/; the accounting service's FTP server (pyftpdlib, TLS
// offered) with the service folder SERVIS1 under the login folder "prenosi", every command
// written to `ftpCommandLog` (the password hidden); and an SMTP server (STARTTLS required,
// AUTH LOGIN) that keeps each message it receives as a .eml file in `mailFolder`.
struct DeliveryServices
{
    std::unique_ptr<TestServer> ftp, web, smtp;
    QString ftpRoot;       // the FTP root; the service folder is serviceFolder below it
    QString serviceFolder; // ftpRoot/prenosi/SERVIS1, whose SERVIS1.mail names the address
    QString webRoot;       // prenos/qvt.ftp (the FTP account), prenos/smtp.txt (the SMTP one)
    QString mailFolder;
    QString ftpCommandLog;
    QString webRequestLog; // one line per request: method, path, User-Agent

    bool ok() const { return ftp && web && smtp; }
    // The primary account-data URL of an installation that uses these servers.
    QString accountUrl() const;
};
// Starts the three in `folder`. `scramble` gives the scrambled form of an account's plain
// text, as the installation that reads it unscrambles it. Servers not all started (with the
// reason in `error`) when one fails. `ftpOptions` are further options of the FTP server
// ("--read-limit", "2000" for a slow line).
DeliveryServices startDeliveryServices(const QString& folder,
                                       const std::function<QString(const QByteArray&)>& scramble,
                                       QString* error = nullptr,
                                       const QStringList& ftpOptions = {});

// OpenSSH's sshd from Debian's package, standalone on 127.0.0.1 at a free port, serving SFTP
// only (internal-sftp) to one user of a user file of its own (nss_wrapper: the system's user
// files stay as they are) whose home is `root`, by password. Host keys of the `keyTypes`
// given ("ed25519", "ecdsa", "rsa") are made in `folder`; its log (-e, VERBOSE) is
// server->errors().
struct SshDaemon
{
    std::unique_ptr<TestServer> server;
    QString user, password;
    QStringList hostKeys;     // "type base64" of each host key, in the order of keyTypes
    QStringList fingerprints; // "SHA256:..." as ssh-keygen -l prints them, in the same order
};
SshDaemon startSshd(const QString& folder, const QString& root,
                    const QStringList& keyTypes = {QStringLiteral("ed25519")},
                    QString* error = nullptr);

// The process ids of a server's children (ProFTPD serves each connection in one).
QList<qint64> childProcesses(qint64 pid);

// Writes a file for a server to serve, making its folders; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);
// A file's bytes; empty when there is none.
QByteArray readFile(const QString& path);

// The folder of the server scripts (tests/servers).
QString serversDir();

// Whether the Python module can be imported by /usr/bin/python3.
bool pythonHas(const QString& module);

} // namespace servertest
