/*
 * Builds the material of the update tests with real tools: openssl makes key pairs and signatures,
 * publish-update makes release folders, and a child process leaves half-done replacements. A pair
 * from UpdateKeys::get() gives infoHead() its fingerprint and signedInfo() its signing key, so a
 * valid hand-written file uses the same pair in both. Release keeps its sources in one temporary
 * folder and publishes them into another, which serve() puts on the web; the request log goes back
 * into the first, where requestedPaths() reads it.
 */
#include "support_update.h"

#include "support_servers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>

namespace updatetest {

namespace {

// True needs a normal end with exit code 0 within 60 seconds; a program that cannot be started
// also gives false, because waitForFinished() then has nothing to wait for.
bool run(const QString& program, const QStringList& arguments, QString* error = nullptr,
         const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start(program, arguments);
    // Null and empty input differ: with null the child's input is left alone, while an empty but
    // non-null array still closes the channel, so a child that reads to the end of its input can
    // finish.
    if (!input.isNull()) {
        p.write(input);
        p.closeWriteChannel();
    }
    const bool ok =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (error)
        *error = QString::fromUtf8(p.readAllStandardError());
    return ok;
}

// The first command writes the private key that the other two read, so the chain stops at the
// first failure. The caller then gets a pair of empty strings and can test privatePem for it.
KeyPair makePair(const QString& folder, const QString& stem)
{
    KeyPair pair;
    pair.privatePem = folder + QLatin1Char('/') + stem + QStringLiteral(".pem");
    pair.publicPem = folder + QLatin1Char('/') + stem + QStringLiteral("-public.pem");
    const QString der = folder + QLatin1Char('/') + stem + QStringLiteral("-public.der");
    const QString openssl = QStringLiteral("openssl");
    if (!run(openssl, {"genpkey", "-algorithm", "ed25519", "-out", pair.privatePem}) ||
        !run(openssl, {"pkey", "-in", pair.privatePem, "-pubout", "-out", pair.publicPem}) ||
        !run(openssl, {"pkey", "-in", pair.privatePem, "-pubout", "-outform", "DER", "-out", der}))
        return {};
    const QByteArray derBytes = readAll(der);
    pair.publicBase64Der = QString::fromLatin1(derBytes.toBase64());
    // An Ed25519 public key in DER is a fixed 12-byte prefix and the 32 raw key bytes.
    pair.publicBase64Raw = QString::fromLatin1(derBytes.right(32).toBase64());
    pair.fingerprintHex =
        QCryptographicHash::hash(derBytes.right(32), QCryptographicHash::Sha256).toHex();
    return pair;
}

} // namespace

// The folder is a static declared before the keys, so it exists when the first call runs the
// lambda, and it is deleted at program exit, not on return. The paths in the returned keys stay
// usable for the whole run.
const UpdateKeys& UpdateKeys::get()
{
    static QTemporaryDir dir;
    static const UpdateKeys keys = [] {
        UpdateKeys k;
        k.maker = makePair(dir.path(), QStringLiteral("maker"));
        k.other = makePair(dir.path(), QStringLiteral("other"));
        const QString rsa = dir.path() + QStringLiteral("/rsa.pem");
        k.rsaPublicPem = dir.path() + QStringLiteral("/rsa-public.pem");
        run(QStringLiteral("openssl"),
            {"genpkey", "-algorithm", "rsa", "-pkeyopt", "rsa_keygen_bits:2048", "-out", rsa});
        run(QStringLiteral("openssl"), {"pkey", "-in", rsa, "-pubout", "-out", k.rsaPublicPem});
        return k;
    }();
    return keys;
}

QString publishTool()
{
    return QStringLiteral(TOVO_BINARY_DIR "/tools/publish-update/publish-update");
}

QString standInProgram()
{
    return QStringLiteral(TOVO_BINARY_DIR "/tests/update/update_stand_in");
}

QString killedChildProgram()
{
    return QStringLiteral(TOVO_BINARY_DIR "/tests/update/replace/replace_killed_child");
}

bool interruptReplacement(const ProgramFolder& program, const QMap<QString, QByteArray>& files,
                          int stopAfter)
{
    const QString staged = program.file(QStringLiteral("tovo-nadgradnja/new/"));
    if (!QDir().mkpath(staged))
        return false;
    QStringList arguments{program.path(), QString::number(stopAfter)};
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!writeAll(staged + it.key(), it.value()))
            return false;
        arguments << it.key() << QString::number(it.value().size())
                  << QString::fromLatin1(
                         QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex());
    }
    QProcess child;
    child.start(killedChildProgram(), arguments);
    // Success here is a crash: Qt reports an end by SIGKILL as CrashExit. A child that exits
    // normally gives false, even with code 0.
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit &&
           QFile::exists(program.file(QStringLiteral("tovo-nadgradnja/journal.txt")));
}

bool publish(const QString& privatePem, const QString& version, const QString& outDir,
             const QStringList& files, QString* error)
{
    // The list comes last and may start with further options, as publishWithMsi() does with --msi.
    return run(publishTool(),
               QStringList{"--key", privatePem, "--version", version, "--out", outDir} + files,
               error);
}

QByteArray opensslSign(const QString& privatePem, const QByteArray& text)
{
    QTemporaryDir dir;
    const QString in = dir.path() + QStringLiteral("/text");
    const QString out = dir.path() + QStringLiteral("/sig");
    writeAll(in, text);
    if (!run(QStringLiteral("openssl"),
             {"pkeyutl", "-sign", "-rawin", "-inkey", privatePem, "-in", in, "-out", out}))
        return {};
    return readAll(out);
}

QByteArray signedInfo(const QString& privatePem, const QByteArray& text)
{
    // The text must end with a line feed, or the signature line would run on from its last line.
    // The signature covers that line feed too: for "a\n" it is made over both bytes.
    return text + "signature " + opensslSign(privatePem, text).toBase64() + "\n";
}

QByteArray infoHead(const KeyPair& signer, const QDateTime& published, const QDateTime& expires)
{
    // The quoted Z is plain text, so the times below must go through toUTC() before they are
    // formatted: 13:00 at +01:00 has to be written as 12:00:00Z.
    const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
    return "TOVO-UPDATE 2\nkey " + signer.fingerprintHex + "\npublished " +
           published.toUTC().toString(format).toLatin1() + "\nexpires " +
           expires.toUTC().toString(format).toLatin1() + "\n";
}

QByteArray infoHead(const KeyPair& signer)
{
    // These times follow the real clock, so a file with this head has to be read with the current
    // time and not with a fixed one.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return infoHead(signer, now.addSecs(-3600), now.addDays(30));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

ProgramFolder::ProgramFolder() = default;

void ProgramFolder::writeInstallIni(const QString& infoUrl, const QString& publicKey,
                                    const QString& caBundle) const
{
    QByteArray ini = "[Install]\r\nUpdateInfoUrl=" + infoUrl.toUtf8() +
                     "\r\nUpdatePublicKey=" + publicKey.toUtf8() + "\r\n";
    if (!caBundle.isEmpty())
        ini += "CaBundle=" + caBundle.toUtf8() + "\r\n";
    writeAll(file(QStringLiteral("install.ini")), ini);
}

void ProgramFolder::installOldVersion() const
{
    writeAll(file(QStringLiteral("tovo")), "old program");
    QFile::setPermissions(file(QStringLiteral("tovo")),
                          QFile::permissions(file(QStringLiteral("tovo"))) | QFile::ExeOwner);
    writeAll(file(QStringLiteral("VrnMail")), "old helper");
    writeAll(file(QStringLiteral("tovo.ini")), "[Setup]\r\nSkupno=C:\\ACC\\\r\n");
}

QMap<QString, QByteArray> ProgramFolder::snapshot() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The whole relative name is compared below, so a file of the lock's name in a subfolder
        // would still be listed.
        const QString name = QDir(m_dir.path()).relativeFilePath(path);
        // The lock of the replacement stays once it has been taken, empty.
        if (name == QLatin1String("tovo-nadgradnja.lock"))
            continue;
        files.insert(name, readAll(path));
    }
    return files;
}

const QString kRelease = QStringLiteral("prenos/qvt/");

Release::Release()
{
    QDir().mkpath(m_served.path() + QLatin1Char('/') + kRelease);
    QFile::copy(standInProgram(), source(QStringLiteral("tovo")));
    writeAll(source(QStringLiteral("VrnMail")), QByteArray(300000, 'h'));
    writeAll(source(QStringLiteral("readme.txt")), "new in 3.0.24\n");
}

// Stands here because the header only declares TestServer, and the unique_ptr needs the complete
// type to delete it.
Release::~Release() = default;

QString Release::source(const QString& name) const
{
    return m_sources.path() + QLatin1Char('/') + name;
}

QString Release::served(const QString& name) const
{
    return m_served.path() + QLatin1Char('/') + kRelease + name;
}

bool Release::publish(const QString& version, const QString& privatePem)
{
    QStringList files;
    for (const QString& name : names())
        files.append(source(name));
    return updatetest::publish(privatePem.isEmpty() ? UpdateKeys::get().maker.privatePem
                                                    : privatePem,
                               version, m_served.path() + QLatin1Char('/') + kRelease, files);
}

bool Release::serve(const QStringList& options)
{
    // The old server is destroyed first; the assignment alone would start the new one while the
    // old one still existed.
    server.reset();
    server = servertest::TestServer::start(
        QStringLiteral("https_server.py"),
        QStringList{"--root", m_served.path(), "--log", m_sources.path() + "/requests.log"} +
            options);
    return server != nullptr;
}

QString Release::msiName(const QString& version)
{
    return QStringLiteral("tovo-%1.msi").arg(version);
}

bool Release::publishWithMsi(const QString& version, const QString& privatePem)
{
    QByteArray package(200000, '\0');
    // The bytes run 3, 10, 17 and so on and wrap at 251: k = 35 gives 248, k = 36 gives 4. The
    // pattern repeats after 251 bytes, which fits no power-of-two block size, so a block that is
    // lost or moved shows in a comparison.
    for (qsizetype k = 0; k < package.size(); ++k)
        package[k] = static_cast<char>((k * 7 + 3) % 251);
    if (!writeAll(source(msiName(version)), package))
        return false;
    QStringList arguments{QStringLiteral("--msi"), source(msiName(version))};
    for (const QString& name : names())
        arguments.append(source(name));
    return updatetest::publish(privatePem.isEmpty() ? UpdateKeys::get().maker.privatePem
                                                    : privatePem,
                               version, m_served.path() + QLatin1Char('/') + kRelease, arguments);
}

RecordingInstaller::RecordingInstaller(const QString& folder)
    : m_program(folder + QStringLiteral("/msiexec"))
{
    // The arguments go to a .part file that is renamed when complete, so a reader that waits for
    // recordFile() to exist cannot catch half of it. $0 is the path the script was started by.
    writeAll(m_program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.part\" && "
                        "mv \"$0.args.part\" \"$0.args\"\n");
    QFile::setPermissions(m_program, QFile::permissions(m_program) | QFile::ExeOwner);
}

QStringList RecordingInstaller::waitForArguments(int milliseconds) const
{
    if (!waitUntil([this] { return QFile::exists(recordFile()); }, milliseconds))
        return {};
    QStringList lines = QString::fromUtf8(readAll(recordFile())).split(QLatin1Char('\n'));
    // The script ends the last argument with a line feed too, so the split leaves one empty entry:
    // "a\nb\n" gives a, b and an empty text. Just one entry is removed, so an empty last argument
    // is kept.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString Release::infoUrl() const
{
    // The port is asked for at each call, so take the URL after serve(). Without a server, port 9
    // fills the place and the URL stays well formed.
    return QStringLiteral("http://127.0.0.1:%1/%2tovo.inf")
        .arg(server ? server->port() : 9)
        .arg(kRelease);
}

QStringList Release::requestedPaths() const
{
    QStringList paths;
    const QList<QByteArray> lines = readAll(m_sources.path() + "/requests.log").split('\n');
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            paths.append(QString::fromUtf8(line.split(' ').value(1)));
    return paths;
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    // The condition is evaluated again after the loop, even when it has just held, so it must bear
    // repeated calls without side effects.
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired()) {
        // A condition that depends on signals or timers of this thread could not come true without
        // this call; the sleep after it keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return condition();
}

} // namespace updatetest
