/*
 * Runs native and Windows programs with a time bound, and makes the Wine prefix and the virtual
 * display they work in. Both runHere and WinePrefix::run end in runProcess, which reports a failed
 * start, a timeout or a crash in the ProgramRun and leaves the verdict to the caller. The
 * WinePrefix constructor starts the server, fills the prefix and checks the code page, stopping at
 * the first error; ready() must be checked before run(), as WindowsTest::SetUp does. The shared
 * m_environment ties the server, the runs and stopAll to one prefix.
 */
#include "support_wine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sstream>

namespace wintest {

namespace {

// The early returns leave `ended` false and `exitCode` at -1, so succeeded() is false for them
// without a further check.
ProgramRun runProcess(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, const QString& folder,
                      const QByteArray& input)
{
    ProgramRun run;
    QProcess p;
    p.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForStarted(60000)) {
        run.err = program + QStringLiteral(" did not start: ") + p.errorString();
        return run;
    }
    if (!input.isEmpty())
        p.write(input);
    // Closed even when there is no input: a program that reads its standard input then gets the
    // end of file instead of waiting until the bound.
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(kProgramLimitSeconds * 1000);
    if (!finished) {
        p.kill();
        p.waitForFinished(60000);
    }
    run.out = QString::fromUtf8(p.readAllStandardOutput()).remove(u'\r');
    run.err = QString::fromUtf8(p.readAllStandardError()).remove(u'\r');
    if (!finished) {
        run.err += QStringLiteral("\n(stopped after %1 s)").arg(kProgramLimitSeconds);
        return run;
    }
    // A crash also leaves `ended` false, which makes WinePrefix::run stop the whole prefix.
    run.ended = p.exitStatus() == QProcess::NormalExit;
    run.exitCode = p.exitCode();
    return run;
}

} // namespace

std::string ProgramRun::describe() const
{
    std::ostringstream s;
    s << (ended ? "exit code " + std::to_string(exitCode) : std::string("did not end"));
    if (!out.isEmpty())
        s << "\n--- standard output:\n" << out.toStdString();
    if (!err.isEmpty())
        s << "\n--- standard error:\n" << err.toStdString();
    return s.str();
}

QString windowsBuild()
{
    return QStringLiteral(TOVO_WINDOWS_BUILD);
}

QString windowsPackage()
{
    return windowsBuild() + QStringLiteral("/package");
}

QString linuxProgram(const char* name)
{
    static const QStringList programs{QStringLiteral("dbfcopy=" TOVO_LINUX_DBFCOPY),
                                      QStringLiteral("karven-sample=" TOVO_LINUX_KARVEN_SAMPLE),
                                      QStringLiteral("tovo=" TOVO_LINUX_TOVO),
                                      QStringLiteral("publish-update=" TOVO_LINUX_PUBLISH_UPDATE)};
    // The `=` belongs to the prefix so that only a whole name matches; for `tovo` the prefix is
    // `tovo=`, and the path starts after those 5 characters.
    const QString prefix = QString::fromLatin1(name) + u'=';
    for (const QString& p : programs) {
        if (p.startsWith(prefix))
            return p.mid(prefix.size());
    }
    ADD_FAILURE() << "no Linux program " << name;
    return QString();
}

QString winPath(const QString& path)
{
    // Wine maps Z: to the root of the Unix file system, so `path` must be absolute.
    return QStringLiteral("Z:") + QString(path).replace(u'/', u'\\');
}

ProgramRun runHere(const QString& program, const QStringList& arguments, const QByteArray& input,
                   const QProcessEnvironment& environment)
{
    return runProcess(program, arguments, environment, QString(), input);
}

WinePrefix::WinePrefix()
{
    QTemporaryDir made(QDir::tempPath() + QStringLiteral("/tovo-wine.XXXXXX"));
    if (!made.isValid()) {
        m_error = QStringLiteral("no folder for the Wine prefix: ") + made.errorString();
        return;
    }
    // `made` goes out of scope with the constructor and would take the folder with it. From here
    // the destructor removes the folder, also when a later step fails.
    made.setAutoRemove(false);
    m_path = made.path();

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("WINEPREFIX"), m_path);
    m_environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("sl_SI.UTF-8"));
    // No display; the mail library is only ever the tests' own (the built-in one would start
    // a mail client of this machine); no browser or .NET installers on prefix creation.
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_environment.insert(QStringLiteral("WINEDLLOVERRIDES"),
                         QStringLiteral("mapi32=n;winemenubuilder.exe=d;mscoree=d;mshtml=d"));
    // The mail hand-over tests of the cross build may put their own MAPI32.DLL into this
    // prefix's system folder.
    m_environment.insert(QStringLiteral("TOVO_SCRATCH_WINE_PREFIX"), QStringLiteral("1"));

    // One server for the prefix creation and all the processes that follow.
    QProcess server;
    server.setProcessEnvironment(m_environment);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    // The server puts itself in the background and stays 60 seconds after its last client, so the
    // process started here ends soon, and its exit code tells whether the server came up.
    server.start(QStringLiteral(TOVO_WINESERVER), {QStringLiteral("-p60")});
    if (!server.waitForFinished(60000) || server.exitCode() != 0) {
        m_error = QStringLiteral("wineserver -p did not start");
        return;
    }
    const ProgramRun boot = run(QStringLiteral("wineboot"), {QStringLiteral("--init")});
    if (!boot.succeeded()) {
        m_error = QStringLiteral("wineboot --init: ") + QString::fromStdString(boot.describe());
        return;
    }
    const ProgramRun query =
        run(QStringLiteral("cmd"),
            {QStringLiteral("/c"),
             QStringLiteral("reg query HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage "
                            "/v ACP")});
    QString acp;
    for (const QString& line : query.out.split(u'\n')) {
        // The value's line reads `ACP REG_SZ 1250`, so item 2 is the code page. If the query
        // fails, `acp` stays empty and the check below reports it.
        if (line.contains(QLatin1String("ACP")))
            acp = line.split(u' ', Qt::SkipEmptyParts).value(2);
    }
    if (acp != QLatin1String("1250"))
        m_error = QStringLiteral("Wine's system code page is '%1', not 1250: is the locale "
                                 "sl_SI.UTF-8 generated?")
                      .arg(acp);
}

WinePrefix::~WinePrefix()
{
    // No folder was made. An empty path must not reach QDir, which would take it for the current
    // directory and remove that.
    if (m_path.isEmpty())
        return;
    stopAll();
    QDir(m_path).removeRecursively();
}

ProgramRun WinePrefix::run(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& extra, const QString& folder) const
{
    QProcessEnvironment environment = m_environment;
    // `extra` is laid over the prefix's own variables and wins where both set one, such as
    // WINEDEBUG.
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    const ProgramRun result = runProcess(QStringLiteral(TOVO_WINE),
                                         QStringList{program} + arguments, environment, folder, {});
    if (!result.ended)
        stopAll(); // a program stopped at the bound leaves its Windows processes
    return result;
}

void WinePrefix::stopAll() const
{
    // The order matters: -k ends the server and its programs, then -w waits until the server is
    // gone, so that the folder can be removed. With -w first, the wait would last until the server
    // ended by itself.
    for (const QString& option : {QStringLiteral("-k"), QStringLiteral("-w")}) {
        QProcess p;
        p.setProcessEnvironment(m_environment);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral(TOVO_WINESERVER), {option});
        p.waitForFinished(kProgramLimitSeconds * 1000);
    }
}

XDisplay::XDisplay() : m_server(std::make_unique<QProcess>())
{
    m_server->setStandardErrorFile(QProcess::nullDevice());
    // -displayfd: the server writes its display number once it accepts clients.
    m_server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1024x768x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server->waitForStarted(60000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        return;
    }
    // Waits for a whole line, as the number may arrive in pieces; `99` and its line end become
    // `:99`. The wait also fails when the server exits early.
    while (!m_server->canReadLine()) {
        if (!m_server->waitForReadyRead(kProgramLimitSeconds * 1000)) {
            m_error = QStringLiteral("Xvfb named no display");
            return;
        }
    }
    m_name = u':' + QString::fromLatin1(m_server->readLine().trimmed());
}

XDisplay::~XDisplay()
{
    if (m_server->state() != QProcess::NotRunning) {
        // Asked to end first, so that the server can remove its lock file and socket; killed only
        // when it does not.
        m_server->terminate();
        if (!m_server->waitForFinished(60000))
            m_server->kill();
        m_server->waitForFinished(60000);
    }
}

void WindowsTest::SetUp()
{
    wine = std::make_unique<WinePrefix>();
    ASSERT_TRUE(wine->ready()) << wine->error().toStdString();
}

// Ends the prefix here and not in the destructor: a derived fixture's members, such as its
// temporary folder and services, are destroyed before `wine` and would vanish under programs still
// running.
void WindowsTest::TearDown()
{
    wine.reset();
}

} // namespace wintest
