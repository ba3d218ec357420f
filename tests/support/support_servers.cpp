#include "support_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

namespace {

// Whether the process still runs; a zombie that nobody has reaped yet has ended.
bool running(pid_t pid)
{
    // Signal 0 delivers nothing; the call only tests whether the pid can be signalled. It also
    // succeeds for a zombie, hence the look into /proc below.
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The pid answered a moment ago, so an unreadable stat file counts as still running.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or ")", so the search goes
    // from the end. In "812 (my) prog) Z 1" the last ")" is followed by a space and then the state
    // letter, two characters on.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// The file names in `arguments` may be relative, since the command runs inside `folder`. A
// timeout, a crash and a non-zero exit code all come back as false.
bool runOpenssl(const QStringList& arguments, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Whether something greets with "220" on 127.0.0.1:`port` within a short while.
bool greets(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The braces zero the whole structure, so the fields not set below do not hold stray bytes
    // when it goes to connect().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok) {
        pollfd ready{fd, POLLIN, 0};
        char reply[4] = {};
        // The order matters: poll() bounds the wait to two seconds, so the recv() after it does
        // not hang on a server that accepts and stays silent. Fewer than three bytes, a closed
        // connection or another greeting all give false, and the caller may simply probe again.
        ok = ::poll(&ready, 1, 2000) == 1 && ::recv(fd, reply, 3, 0) == 3 &&
             QByteArray(reply, 3) == "220";
    }
    ::close(fd);
    return ok;
}

// Whether process `pid` itself listens on 127.0.0.1:`port`: a program that lost the port to
// another one must not pass for listening there.
bool listensAt(qint64 pid, int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The columns are padded with varying blanks; simplified() reduces these to single spaces
        // so that the field indexes hold. The heading and the empty last line do not pass the
        // tests below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st ... inode: state 0A is LISTEN
        if (fields.size() > 9 && fields.at(1) == local && fields.at(3) == "0A")
            inode = fields.at(9);
    }
    // No listener on this address and port yet, whichever process was meant to open it.
    if (inode.isEmpty())
        return false;
    // A socket appears among a process's descriptors as a link to "socket:[inode]", so the inode
    // from the table ties the listening port to its owner.
    const QString socket = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // These links point at no real file, and QDir lists such broken links only with QDir::System.
    // symLinkTarget() gives an absolute path with the folder in front, so the comparison looks at
    // the end of it.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)).endsWith(socket))
            return true;
    return false;
}

QString userName()
{
    // The entry lives in storage that the C library reuses, so the name is copied out at once. A
    // uid without an entry gives an empty string.
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString groupName()
{
    // As for the user name: copied out of the library's own storage, and empty when the gid has no
    // entry.
    const group* entry = ::getgrgid(::getgid());
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}

// The crypt(3) form of a password, made by the openssl command.
QString cryptedPassword(const QString& password)
{
    // openssl picks a new salt on each call, so two results for the same password differ and must
    // not be compared with each other. Callers take an empty result as a failure.
    QProcess p;
    p.start(QStringLiteral("openssl"), {"passwd", "-6", password});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    // The output ends in a newline, which would otherwise split the line of the user file it is
    // put into.
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// True only if both the contents and the owner-only mode were set; the callers give up on the
// server otherwise.
bool writePrivate(const QString& path, const QByteArray& bytes)
{
    // ProFTPD refuses a user file that others may read.
    return writeFile(path, bytes) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Tries a few ports: another program may take the one picked before the server binds it.
std::unique_ptr<TestServer> startOnAFreePort(const QString& program,
                                             const std::function<QStringList(int)>& configure,
                                             QString* error, bool greeting = true)
{
    // Each try asks for a new port and calls `configure` again, so the configuration file is
    // rewritten to match the port in use. `error` may still hold the text of an earlier try after
    // a later one succeeded: judge by the returned pointer, not by the text.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = freePort();
        const QStringList arguments = configure(port);
        // With `greeting` the server must answer a connection with "220", as FTP does. Without it
        // the process only has to own the listening socket, which suits servers that open with
        // something else or wait for the client to speak first.
        if (auto server = greeting
                              ? TestServer::startProgram(program, arguments, port, error)
                              : TestServer::startSilentProgram(program, arguments, port, error))
            return server;
    }
    return nullptr;
}

} // namespace

int freePort()
{
    // Port 0 in the zeroed address lets the kernel choose, and getsockname() then tells which port
    // it took. The socket is closed before returning, so the port is not reserved and can be lost
    // before a server binds it. The result is 0 when a step fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Goes in as the room available and comes back as the size written, so it has to be set before
    // getsockname().
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Only starts the process and records its pid; waiting until it is ready is the task of the
// callers. `kind` merely goes into the names of the output files.
std::unique_ptr<TestServer> TestServer::launch(const QString& program, const QStringList& arguments,
                                               const QString& kind, QString* error)
{
    std::unique_ptr<TestServer> server(new TestServer);
    // Together with the pid of the test program this keeps the names apart, both between servers
    // of one run and between test programs running at the same time. The first script server of
    // process 4711 would use "tovo-server-4711-1.err".
    static int counter = 0;
    server->m_errorFile = QDir::temp().filePath(QStringLiteral("tovo-%1-%2-%3.err")
                                                    .arg(kind)
                                                    .arg(QCoreApplication::applicationPid())
                                                    .arg(++counter));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Files rather than pipes: nobody drains a pipe of a detached process, and start() has to read
    // the port from the standard output while the server keeps running.
    process.setStandardErrorFile(server->m_errorFile);
    process.setStandardOutputFile(server->m_errorFile + QStringLiteral(".out"));
    qint64 pid = 0;
    // Detached, so that the server outlives no QProcess object and is stopped by its pid.
    if (!process.startDetached(&pid)) {
        // `error` is optional here and in the functions below, so it is tested before each use.
        if (error)
            *error =
                QStringLiteral("cannot start ") + program + QLatin1Char(' ') + arguments.value(0);
        return nullptr;
    }
    // From here on the object owns the process: destroying it, also on a caller's failure path,
    // stops the server.
    server->m_pid = pid;
    return server;
}

// `arguments` must already make the program listen on `port`; the number is not passed on to it
// here. The lambda captures nothing, which is what allows it to become the plain function pointer
// that startProgramUntil() takes.
std::unique_ptr<TestServer> TestServer::startProgram(const QString& program,
                                                     const QStringList& arguments, int port,
                                                     QString* error)
{
    return startProgramUntil(
        program, arguments, port, [](qint64, int port) { return greets(port); }, error);
}

// Checks the socket through the pid without connecting, so the server does not see a probe
// connection in its log or its count of clients.
std::unique_ptr<TestServer> TestServer::startSilentProgram(const QString& program,
                                                           const QStringList& arguments, int port,
                                                           QString* error)
{
    return startProgramUntil(program, arguments, port, &listensAt, error);
}

std::unique_ptr<TestServer> TestServer::startProgramUntil(const QString& program,
                                                          const QStringList& arguments, int port,
                                                          bool (*ready)(qint64 pid, int port),
                                                          QString* error)
{
    std::unique_ptr<TestServer> server =
        launch(program, arguments, QStringLiteral("daemon"), error);
    if (!server)
        return nullptr;
    // This pid is what gets watched and later stopped, so the program must stay in the foreground.
    // One that forks into the background would end here at once and pass for a failed start; that
    // is why the configurations and options below keep each daemon attached.
    const qint64 pid = server->m_pid;
    server->m_port = port;
    // Up to twenty seconds, checked between probes, so a last slow probe can run a little past
    // that. The loop ends early when the process dies, for instance because its port was taken,
    // which lets the next try begin without the full wait.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && running(static_cast<pid_t>(pid))) {
        if (ready(pid, port))
            return server;
        QThread::msleep(20);
    }
    // The text has to be gathered before returning, because the destructor of `server` deletes
    // both output files. Standard output is included since some daemons report their errors there.
    if (error)
        *error = program + QStringLiteral(" did not start listening: ") + server->errors() +
                 QString::fromUtf8(readFile(server->m_errorFile + QStringLiteral(".out")));
    return nullptr;
}

// Runs ProFTPD under the test's own user and group, with one virtual user whose home, and so whose
// visible root, is `root`. On failure the returned `server` is null although user, password and
// log path are filled in.
FtpDaemon startProftpd(const QString& folder, const QString& root, QString* error,
                       const QString& moreConfig)
{
    FtpDaemon daemon;
    daemon.user = QStringLiteral("prenos");
    daemon.password = QStringLiteral("Ftp-geslo-7");
    daemon.commandLog = folder + QStringLiteral("/commands.log");
    const QString crypted = cryptedPassword(daemon.password);
    // The entry carries the test's own uid and gid, so uploads belong to the test and it can read
    // and delete them. The crypted text contains no "%", so the later arg() calls find only the
    // intended places. A line looks like "prenos:<crypt>:1000:1000::<root>:/bin/sh".
    if (crypted.isEmpty() ||
        !writePrivate(folder + "/passwd", QStringLiteral("%1:%2:%3:%4::%5:/bin/sh\n")
                                              .arg(daemon.user, crypted)
                                              .arg(::getuid())
                                              .arg(::getgid())
                                              .arg(root)
                                              .toUtf8()) ||
        !writePrivate(folder + "/group",
                      QStringLiteral("%1:x:%2:\n").arg(groupName()).arg(::getgid()).toUtf8())) {
        if (error)
            *error = QStringLiteral("cannot write ProFTPD's user file");
        return daemon;
    }
    daemon.server = startOnAFreePort(
        QStringLiteral("/usr/sbin/proftpd"),
        [&](int port) {
            // "DefaultRoot ~" shuts the user into the home from the passwd file, and "RootLogin
            // on" is needed when the tests run as root, since the entry then has uid 0.
            // "ExtendedLog" must name the file that `commandLog` promises. `moreConfig` is
            // appended after the substitutions, so percent signs in it stay as they are.
            const QString config = QStringLiteral("ServerType standalone\n"
                                                  "ServerName \"tovo test\"\n"
                                                  "Port %1\n"
                                                  "DefaultAddress 127.0.0.1\n"
                                                  "SocketBindTight on\n"
                                                  "UseIPv6 off\n"
                                                  "User %2\n"
                                                  "Group %3\n"
                                                  "PidFile %4/proftpd.pid\n"
                                                  "ScoreboardFile %4/proftpd.scoreboard\n"
                                                  "DelayTable none\n"
                                                  "WtmpLog off\n"
                                                  "UseReverseDNS off\n"
                                                  "ModulePath /usr/lib/proftpd\n"
                                                  "LoadModule mod_digest.c\n"
                                                  "AuthOrder mod_auth_file.c\n"
                                                  "AuthUserFile %4/passwd\n"
                                                  "AuthGroupFile %4/group\n"
                                                  "RequireValidShell off\n"
                                                  "RootLogin on\n"
                                                  "DefaultRoot ~\n"
                                                  "AllowOverwrite on\n"
                                                  "AllowStoreRestart on\n"
                                                  "DigestEngine on\n"
                                                  "DigestAlgorithms all\n"
                                                  "SystemLog %4/system.log\n"
                                                  "TransferLog none\n"
                                                  "LogFormat commands \"%m %J\"\n"
                                                  "ExtendedLog %4/commands.log ALL commands\n")
                                       .arg(port)
                                       .arg(userName(), groupName(), folder) +
                                   moreConfig;
            writeFile(folder + "/proftpd.conf", config.toUtf8());
            // "-n" keeps ProFTPD in the foreground, so the pid that was launched remains the
            // server's.
            return QStringList{"-n", "-c", folder + "/proftpd.conf"};
        },
        error);
    return daemon;
}

// Serves `root` to anonymous logins only, with uploads, deletions and renames allowed, so no user
// file is needed. `server` stays null when the program is not found or does not start.
FtpDaemon startVsftpd(const QString& folder, const QString& root, QString* error,
                      const QString& moreConfig)
{
    FtpDaemon daemon;
    daemon.user = QStringLiteral("anonymous");
    daemon.password = QStringLiteral("prenos@example.com");
    daemon.commandLog = folder + QStringLiteral("/vsftpd.log");
    QString program = QStringLiteral("/usr/sbin/vsftpd");
    if (!QFileInfo(program).isExecutable())
        program = QStringLiteral("/opt/tovo-tests/vsftpd/usr/sbin/vsftpd"); // see scripts/setup
    if (!QFileInfo(program).isExecutable()) {
        if (error)
            *error = QStringLiteral("vsftpd is not installed (scripts/setup)");
        return daemon;
    }
    // vsftpd insists on an existing directory for "secure_chroot_dir"; the configuration below
    // points there.
    QDir().mkpath(folder + "/empty");
    daemon.server = startOnAFreePort(
        program,
        [&](int port) {
            // "background=NO" keeps the launched pid alive, and "run_as_launching_user" lets it
            // work without root. "log_ftp_protocol" has an effect only while "xferlog_std_format"
            // is off, so both lines are needed for the commands to reach `commandLog`.
            const QString config = QStringLiteral("listen=YES\n"
                                                  "listen_ipv6=NO\n"
                                                  "listen_address=127.0.0.1\n"
                                                  "listen_port=%1\n"
                                                  "background=NO\n"
                                                  "run_as_launching_user=YES\n"
                                                  "anonymous_enable=YES\n"
                                                  "local_enable=NO\n"
                                                  "write_enable=YES\n"
                                                  "anon_upload_enable=YES\n"
                                                  "anon_other_write_enable=YES\n"
                                                  "anon_root=%2\n"
                                                  "no_anon_password=YES\n"
                                                  "anon_umask=022\n"
                                                  "secure_chroot_dir=%3/empty\n"
                                                  "seccomp_sandbox=NO\n"
                                                  "isolate=NO\n"
                                                  "isolate_network=NO\n"
                                                  "connect_from_port_20=NO\n"
                                                  "pasv_enable=YES\n"
                                                  "xferlog_enable=YES\n"
                                                  "xferlog_std_format=NO\n"
                                                  "log_ftp_protocol=YES\n"
                                                  "vsftpd_log_file=%3/vsftpd.log\n"
                                                  "syslog_enable=NO\n")
                                       .arg(port)
                                       .arg(root, folder) +
                                   moreConfig;
            writeFile(folder + "/vsftpd.conf", config.toUtf8());
            return QStringList{folder + "/vsftpd.conf"};
        },
        error);
    return daemon;
}

// This ftpd expects a connected socket from inetd and does not listen by itself, so a Python
// script is started in front of it. The port comes from that script. `commandLog` is not set for
// this server.
FtpDaemon startInetutilsFtpd(const QString& folder, const QString& root, QString* error)
{
    FtpDaemon daemon;
    daemon.user = QStringLiteral("prenos");
    daemon.password = QStringLiteral("Ftp-geslo-7");
    QString program = QStringLiteral("/usr/sbin/inetutils-ftpd");
    if (!QFileInfo(program).isExecutable())
        program = QStringLiteral("/opt/tovo-tests/inetutils-ftpd/usr/sbin/ftpd"); // scripts/setup
    // nss_wrapper lets the server find the test's user without touching the system's files.
    QString wrapper;
    // The library sits in a folder named after the architecture, such as
    // /usr/lib/x86_64-linux-gnu, so each folder directly under /usr/lib is tried. With more than
    // one match the last one listed is used.
    for (const QFileInfo& lib : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs))
        if (QFileInfo(lib.filePath() + "/libnss_wrapper.so").exists())
            wrapper = lib.filePath() + "/libnss_wrapper.so";
    if (!QFileInfo(program).isExecutable() || wrapper.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("inetutils ftpd or nss_wrapper is not installed (scripts/setup)");
        return daemon;
    }
    // ftpd takes root's rights for a moment to open a passive data connection, as it does
    // under inetd; a test that does not run as root runs it in a user namespace of its own,
    // where the test's user is root.
    QStringList command{program};
    // These go into the passwd file and must be the ids as ftpd sees them. For a test run by uid
    // 1000 the namespace maps that user to 0, so the entry says 0, while files written still
    // belong to uid 1000 outside.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (uid != 0) {
        command = QStringList{"/usr/bin/unshare", "--user", "--map-root-user", program};
        uid = 0;
        gid = 0;
    }
    const QString crypted = cryptedPassword(daemon.password);
    if (crypted.isEmpty() ||
        !writePrivate(folder + "/passwd", QStringLiteral("%1:%2:%3:%4::%5:/bin/sh\n")
                                              .arg(daemon.user, crypted)
                                              .arg(uid)
                                              .arg(gid)
                                              .arg(root)
                                              .toUtf8()) ||
        !writePrivate(folder + "/group", QStringLiteral("prenos:x:%1:\n").arg(gid).toUtf8())) {
        if (error)
            *error = QStringLiteral("cannot write ftpd's user file");
        return daemon;
    }
    // start() rather than startOnAFreePort(), because the script reports its port itself. Each
    // "--env" is followed by one assignment, and the command of the FTP server comes after "--".
    // The preloaded wrapper answers user and group lookups from the two files written above.
    daemon.server =
        TestServer::start(QStringLiteral("inetd_server.py"),
                          QStringList{"--env", "LD_PRELOAD=" + wrapper, "--env",
                                      "NSS_WRAPPER_PASSWD=" + folder + "/passwd", "--env",
                                      "NSS_WRAPPER_GROUP=" + folder + "/group", "--"} +
                              command,
                          error);
    return daemon;
}

// Offers SFTP only, with one fresh host key for each entry of `keyTypes`. Keys and fingerprints
// are returned in that same order, so index i of both lists belongs to keyTypes[i].
SshDaemon startSshd(const QString& folder, const QString& root, const QStringList& keyTypes,
                    QString* error)
{
    SshDaemon daemon;
    daemon.user = QStringLiteral("prenos");
    daemon.password = QStringLiteral("Sftp-geslo-9");
    QString wrapper;
    for (const QFileInfo& lib : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs))
        if (QFileInfo(lib.filePath() + "/libnss_wrapper.so").exists())
            wrapper = lib.filePath() + "/libnss_wrapper.so";
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    // Checked before any key is made, so a machine that cannot run this server leaves nothing in
    // `folder`.
    if (!QFileInfo(sshd).isExecutable() || wrapper.isEmpty() || ::getuid() != 0) {
        if (error)
            *error = QStringLiteral("sshd needs root, openssh-server and nss_wrapper "
                                    "(scripts/setup)");
        return daemon;
    }
    QString hostKeyLines;
    for (const QString& type : keyTypes) {
        const QString key = folder + "/host_" + type;
        QProcess keygen;
        // The empty "-N" means no passphrase, since sshd has nobody to ask for one. "-f" gives the
        // private key's path, and the public half lands beside it with ".pub".
        keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                     {"-q", "-t", type, "-N", "", "-C", "", "-f", key});
        keygen.waitForFinished(-1);
        QProcess print;
        print.start(QStringLiteral("/usr/bin/ssh-keygen"), {"-l", "-f", key + ".pub"});
        print.waitForFinished(-1);
        // The line reads "256 SHA256:... comment (ED25519)", so the second word is the
        // fingerprint, with its "SHA256:" prefix kept.
        const QStringList shown = QString::fromUtf8(print.readAllStandardOutput()).split(u' ');
        const QStringList pub = QString::fromUtf8(readFile(key + ".pub")).split(u' ');
        // Sizes are checked before at(1) is used on either list; output that is missing or too
        // short counts as a failed key.
        if (keygen.exitCode() != 0 || shown.size() < 2 || pub.size() < 2) {
            if (error)
                *error = QStringLiteral("ssh-keygen failed for ") + type;
            return daemon;
        }
        // Type and key only, without the comment field. The comment is empty, so the key may be
        // followed directly by the line end, which trimmed() removes.
        daemon.hostKeys << pub.at(0) + u' ' + pub.at(1).trimmed();
        daemon.fingerprints << shown.at(1);
        hostKeyLines += "HostKey \"" + key + "\"\n";
    }
    // sshd as root: nss_wrapper gives it its privilege separation user and the test's user,
    // with a password of its own; the user is root's uid, so that it writes `root` as the
    // test does. Debian's service would make sshd's empty privilege separation folder.
    const QString crypted = cryptedPassword(daemon.password);
    QDir().mkpath(QStringLiteral("/run/sshd"));
    // The "x" in the passwd line sends the password lookup to the shadow file, so all three files
    // must exist for a login to succeed. The sshd entry is the privilege separation user mentioned
    // above.
    if (crypted.isEmpty() ||
        !writePrivate(folder + "/passwd",
                      QStringLiteral("root:x:0:0:root:/root:/bin/sh\n"
                                     "sshd:x:105:65534::/run/sshd:/usr/sbin/nologin\n"
                                     "%1:x:0:0::%2:/bin/sh\n")
                          .arg(daemon.user, root)
                          .toUtf8()) ||
        !writePrivate(folder + "/group", "root:x:0:\nnogroup:x:65534:\n") ||
        !writePrivate(
            folder + "/shadow",
            QStringLiteral("%1:%2:19000:0:99999:7:::\n").arg(daemon.user, crypted).toUtf8())) {
        if (error)
            *error = QStringLiteral("cannot write sshd's user files");
        return daemon;
    }
    // env sets the variables and then replaces itself with sshd in the same process. The launched
    // pid therefore becomes sshd's own, which both the search for the listening socket and the
    // later stop rely on.
    daemon.server = startOnAFreePort(
        QStringLiteral("/usr/bin/env"),
        [&](int port) {
            // Without PAM, sshd compares the password with the shadow entry itself, which the
            // wrapper supplies. The test's user has uid 0, so "PermitRootLogin yes" is required
            // for it as well. "ForceCommand" turns a request for a shell into an SFTP session too.
            const QString config = QStringLiteral("ListenAddress 127.0.0.1:%1\n"
                                                  "PidFile none\n"
                                                  "UsePAM no\n"
                                                  "PasswordAuthentication yes\n"
                                                  "KbdInteractiveAuthentication no\n"
                                                  "PubkeyAuthentication no\n"
                                                  "AuthorizedKeysFile none\n"
                                                  "PermitRootLogin yes\n"
                                                  "AllowUsers %2\n"
                                                  "Subsystem sftp internal-sftp\n"
                                                  "ForceCommand internal-sftp\n"
                                                  "LogLevel VERBOSE\n")
                                       .arg(port)
                                       .arg(daemon.user) +
                                   hostKeyLines;
            writeFile(folder + "/sshd_config", config.toUtf8());
            // sshd is given by its absolute path because it executes itself again for connections
            // and refuses a relative one. "-D" keeps it in the foreground and "-e" sends its log
            // to standard error, where errors() can read it.
            return QStringList{"LD_PRELOAD=" + wrapper,
                               "NSS_WRAPPER_PASSWD=" + folder + "/passwd",
                               "NSS_WRAPPER_GROUP=" + folder + "/group",
                               "NSS_WRAPPER_SHADOW=" + folder + "/shadow",
                               sshd,
                               "-D",
                               "-e",
                               "-f",
                               folder + "/sshd_config"};
        },
        error, false);
    return daemon;
}

ProxyDaemon startTinyproxy(const QString& folder, const QStringList& extra, QString* error)
{
    ProxyDaemon proxy;
    // Debian's configuration changes to the user tinyproxy and logs under /var/log; this one
    // stays with the test's user and keeps its log and pid file in `folder`.
    proxy.server = startOnAFreePort(
        QStringLiteral("/usr/bin/tinyproxy"),
        [&](int port) {
            // `extra` is joined after the substitutions, one directive a line, so its entries may
            // contain percent signs and need no line ends of their own.
            const QString config = QStringLiteral("Port %1\n"
                                                  "Listen 127.0.0.1\n"
                                                  "Allow 127.0.0.1\n"
                                                  "Timeout 60\n"
                                                  "MaxClients 50\n"
                                                  "LogFile \"%2/tinyproxy.log\"\n"
                                                  "LogLevel Connect\n"
                                                  "PidFile \"%2/tinyproxy.pid\"\n")
                                       .arg(port)
                                       .arg(folder) +
                                   extra.join(u'\n') + u'\n';
            writeFile(folder + "/tinyproxy.conf", config.toUtf8());
            // "-d" keeps tinyproxy in the foreground, as the pid check requires.
            return QStringList{"-d", "-c", folder + "/tinyproxy.conf"};
        },
        error, false);
    // The port is known only from the server that finally started, since earlier tries may have
    // used others. A failed start leaves `url` empty.
    if (proxy.server)
        proxy.url = QStringLiteral("http://127.0.0.1:%1").arg(proxy.server->port());
    return proxy;
}

ProxyDaemon startMicrosocks(const QString& user, const QString& password, QString* error)
{
    ProxyDaemon proxy;
    proxy.server = startOnAFreePort(
        QStringLiteral("/usr/bin/microsocks"),
        [&](int port) {
            QStringList arguments{"-i", "127.0.0.1", "-p", QString::number(port)};
            // An empty user name starts the proxy without authentication, and the password is then
            // ignored.
            if (!user.isEmpty())
                arguments += {"-u", user, "-P", password};
            return arguments;
        },
        error, false);
    // The "h" in "socks5h" tells curl-style clients to leave the resolving of host names to the
    // proxy. The credentials are not part of the URL; a test has to supply them itself.
    if (proxy.server)
        proxy.url = QStringLiteral("socks5h://127.0.0.1:%1").arg(proxy.server->port());
    return proxy;
}

// Direct children only; grandchildren need another call for each child. The list is a snapshot,
// and processes may start or end while it is made.
QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // /proc also holds folders such as "sys" and "net"; only names that are numbers are
        // processes.
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        // A process that ended after the listing was read is passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        // After the closing parenthesis come the state and then the parent's pid: "17 (sh) S 12
        // ..." splits into "S", "12" and so on, so fields[1] is the parent.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children << candidate;
    }
    return children;
}

// Replaces an existing file and makes the folders above it when needed. A folder that could not be
// made shows up as a failed open, and a short write counts as failure too.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    // A missing file and an empty one both give an empty array; callers that must tell them apart
    // have to check for the file themselves.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString serversDir()
{
    // The macro has to come from the build as a string literal, because QStringLiteral takes
    // nothing else.
    return QStringLiteral(TOVO_TEST_SERVERS_DIR);
}

bool pythonHas(const QString& module)
{
    QProcess p;
    // `module` is pasted into the Python statement, so it must be an importable name. A failing
    // import makes Python exit with a non-zero code.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import ") + module});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// The script has to print "PORT <number>" as the first line of its standard output once it
// listens; that line is the only sign of readiness looked at here. No port is passed in, so the
// retry over several ports is not needed.
std::unique_ptr<TestServer> TestServer::start(const QString& script, const QStringList& arguments,
                                              QString* error)
{
    std::unique_ptr<TestServer> server =
        launch(QStringLiteral("/usr/bin/python3"),
               QStringList{QDir(serversDir()).filePath(script)} + arguments,
               QStringLiteral("server"), error);
    if (!server)
        return nullptr;
    const qint64 pid = server->m_pid;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Opened anew on each round, because the script may not have written its line by the
        // previous one.
        QFile out(server->m_errorFile + QStringLiteral(".out"));
        if (out.open(QIODevice::ReadOnly)) {
            const QByteArray line = out.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                // Skips the five characters of "PORT ", so "PORT 40123" gives 40123.
                server->m_port = line.mid(5).toInt();
                return server;
            }
        }
        // Looked at after the output, so a script that has already ended ends the wait at once
        // instead of after twenty seconds.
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
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (m_pid <= 0)
        return;
    const pid_t pid = static_cast<pid_t>(m_pid);
    ::kill(pid, SIGTERM);
    // Five seconds for an orderly end before SIGKILL. running() counts a zombie as ended, so the
    // wait is not drawn out when nobody has reaped the process yet.
    const QDeadlineTimer deadline(5000);
    while (running(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    if (running(pid))
        ::kill(pid, SIGKILL);
    // Forgets the pid, which the system may later give to an unrelated process that must not
    // receive a signal from here.
    m_pid = 0;
}

TestServer::~TestServer()
{
    // The process goes first, because it holds the two output files open and may write to them
    // until it ends.
    stop();
    QFile::remove(m_errorFile);
    QFile::remove(m_errorFile + QStringLiteral(".out"));
}

QString TestServer::errors() const
{
    // Can be called while the server runs and then gives what has been written so far; once the
    // object is destroyed the text is gone.
    QFile file(m_errorFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const TestCertificates& TestCertificates::get()
{
    // Declared before `made`, so the folder exists when the certificates are written. Both live
    // until the program ends, so the paths handed out stay valid across tests, and the folder is
    // removed at exit.
    static QTemporaryDir dir;
    static const TestCertificates made = [] {
        const QString d = dir.path();
        // Shared by each request below, so all keys are of the same kind. "-nodes" leaves them
        // unencrypted; otherwise openssl and the servers would ask for a passphrase.
        const QStringList ec{
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        QFile ext(d + QStringLiteral("/ext.cnf"));
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        // Flushes the text to disk before openssl reads it from another process.
        ext.close();
        bool ok = runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
                                             "-subj", "/CN=tovo test CA"},
                             d);
        // Each step runs only if the ones before it succeeded, since the later ones read the files
        // of the earlier. This authority is unrelated to the first and serves for refusals.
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
        // All or nothing: after a failed step each path stays empty, so testing one of them, as
        // startDeliveryServices() does with `caCert`, is enough.
        TestCertificates c;
        if (ok) {
            // Both server certificates come from the same request, so `serverKey` fits this one as
            // well.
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

namespace {

QByteArray randomHex(int bytes)
{
    // The result has two characters a byte: 12 bytes give 24. Hexadecimal digits contain neither
    // ";" nor the \001 byte, so such a password cannot break up the account records below. An
    // empty result means that the random bytes could not be read in full.
    QByteArray raw(bytes, Qt::Uninitialized);
    QFile random(QStringLiteral("/dev/urandom"));
    if (!random.open(QIODevice::ReadOnly) || random.read(raw.data(), bytes) != bytes)
        return QByteArray();
    return raw.toHex();
}

} // namespace

QString DeliveryServices::accountUrl() const
{
    // Empty as long as there is no web server, which is also the case after a failed
    // startDeliveryServices().
    return web ? QStringLiteral("https://127.0.0.1:%1/prenos/").arg(web->port()) : QString();
}

// Starts FTP, SMTP and HTTPS servers under `folder` and publishes the first two as account files
// on the third, passed through `scramble`. On failure the three server pointers stay null, though
// paths may already be filled in; a test should check a server pointer before using the rest.
DeliveryServices startDeliveryServices(const QString& folder,
                                       const std::function<QString(const QByteArray&)>& scramble,
                                       QString* error, const QStringList& ftpOptions)
{
    DeliveryServices s;
    const TestCertificates& certs = TestCertificates::get();
    if (certs.caCert.isEmpty()) {
        if (error)
            *error = QStringLiteral("the test certificates could not be made");
        return s;
    }
    const QStringList tls{QStringLiteral("--cert"), certs.serverCert, QStringLiteral("--key"),
                          certs.serverKey};
    s.ftpRoot = folder + QStringLiteral("/ftp");
    s.serviceFolder = s.ftpRoot + QStringLiteral("/prenosi/SERVIS1");
    s.webRoot = folder + QStringLiteral("/web");
    s.mailFolder = folder + QStringLiteral("/mail");
    s.ftpCommandLog = folder + QStringLiteral("/ftp_commands.log");
    s.webRequestLog = folder + QStringLiteral("/https_requests.log");
    // New passwords for each call, so a login succeeds only with what was read from the published
    // account files.
    const QByteArray ftpPassword = randomHex(12);
    const QByteArray smtpPassword = randomHex(12);
    if (!QDir().mkpath(s.serviceFolder) || !QDir().mkpath(s.webRoot + QStringLiteral("/prenos")) ||
        !QDir().mkpath(s.mailFolder) || ftpPassword.isEmpty() || smtpPassword.isEmpty() ||
        !writeFile(s.serviceFolder + QStringLiteral("/SERVIS1.mail"),
                   "racunovodja@servis.example\r\n")) {
        if (error)
            *error = QStringLiteral("the servers' folders could not be made in ") + folder;
        return s;
    }
    // Kept in a local pointer until the end: if a later step fails, returning destroys it and so
    // stops this server.
    auto ftp = TestServer::start(
        QStringLiteral("ftp_server.py"),
        QStringList{QStringLiteral("--root"), s.ftpRoot, QStringLiteral("--user"),
                    QStringLiteral("demo"), QStringLiteral("--password"),
                    QString::fromLatin1(ftpPassword), QStringLiteral("--tls"),
                    QStringLiteral("offer")} +
            tls + QStringList{QStringLiteral("--log"), s.ftpCommandLog} + ftpOptions,
        error);
    if (!ftp)
        return s;
    auto smtp = TestServer::start(
        QStringLiteral("smtp_server.py"),
        QStringList{QStringLiteral("--save"), s.mailFolder, QStringLiteral("--starttls")} + tls +
            QStringList{QStringLiteral("--user"), QStringLiteral("demo"),
                        QStringLiteral("--password"), QString::fromLatin1(smtpPassword)},
        error);
    if (!smtp)
        return s;
    // The maker's account service publishes both accounts, scrambled.
    const QByteArray ftpAccount =
        "127.0.0.1;demo;" + ftpPassword + ';' + QByteArray::number(ftp->port()) + ";prenosi";
    // Fields are separated by the byte 1. An octal escape takes at most three digits, so
    // "\0013\0012" is separator, "3", separator, "2"; shortening the escapes would change the
    // bytes.
    const QByteArray smtpAccount = "127.0.0.1\001demo\001" + smtpPassword + '\001' +
                                   QByteArray::number(smtp->port()) + "\0013\0012";
    // The ports in the records are known only now, so the files are written after both servers
    // have started and before the web server can be asked for them. toLatin1() writes one byte a
    // character, so `scramble` must keep to that range.
    if (!writeFile(s.webRoot + QStringLiteral("/prenos/qvt.ftp"),
                   scramble(ftpAccount).toLatin1()) ||
        !writeFile(s.webRoot + QStringLiteral("/prenos/smtp.txt"),
                   scramble(smtpAccount).toLatin1())) {
        if (error)
            *error = QStringLiteral("the account files could not be written");
        return s;
    }
    auto web = TestServer::start(QStringLiteral("https_server.py"),
                                 QStringList{QStringLiteral("--root"), s.webRoot} + tls +
                                     QStringList{QStringLiteral("--log"), s.webRequestLog},
                                 error);
    if (!web)
        return s;
    // Handed over together only after all three have started, so a result with one server set has
    // all of them.
    s.ftp = std::move(ftp);
    s.smtp = std::move(smtp);
    s.web = std::move(web);
    return s;
}

} // namespace servertest
