#pragma once
// Update tests: Ed25519 key pairs made with the openssl command, update folders published
// with the maker's tool (tools/publish-update), signatures made with the openssl command
// for hand-written information files, and a temporary program folder with its install.ini.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include <memory>

namespace servertest {
class TestServer;
}

namespace updatetest {

struct KeyPair
{
    QString privatePem;
    QString publicPem;
    QString publicBase64Raw;   // the 32 raw bytes, base64
    QString publicBase64Der;   // the body of the PEM file
    QByteArray fingerprintHex; // SHA-256 of the 32 raw key bytes, lower-case hex
};

// Two Ed25519 pairs (the maker's and a stranger's) and an RSA public key; made once.
struct UpdateKeys
{
    KeyPair maker;
    KeyPair other;
    QString rsaPublicPem;
    static const UpdateKeys& get();
};

// Runs tools/publish-update; true when it succeeded. `error` gets its standard error.
bool publish(const QString& privatePem, const QString& version, const QString& outDir,
             const QStringList& files, QString* error = nullptr);

// The Ed25519 signature of `text` made by the openssl command (pkeyutl -rawin).
QByteArray opensslSign(const QString& privatePem, const QByteArray& text);

// `text` with a signature line by `privatePem`.
QByteArray signedInfo(const QString& privatePem, const QByteArray& text);

// The lines that open an information file signed by `signer`: the format, the key's
// fingerprint, the publication and the expiry time. Without times: published an hour ago,
// expiring in 30 days.
QByteArray infoHead(const KeyPair& signer, const QDateTime& published, const QDateTime& expires);
QByteArray infoHead(const KeyPair& signer);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// Waits until `condition` holds, letting this thread's events run, for at most
// `milliseconds`; whether it holds at the end.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000);

// The tools built beside the tests.
QString publishTool();
QString standInProgram();
QString killedChildProgram(); // tests/update/replace/replace_killed_child

// A program folder with files of the installed version and an install.ini that points at
// an update server.
class ProgramFolder
{
public:
    ProgramFolder();
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }
    // install.ini with UpdateInfoUrl and UpdatePublicKey (and CaBundle when given).
    void writeInstallIni(const QString& infoUrl, const QString& publicKey,
                         const QString& caBundle = QString()) const;
    // The installed version: an executable program file "tovo" ("old program"), its
    // helper "VrnMail" ("old helper") and the operator's tovo.ini.
    void installOldVersion() const;
    // Every file of the folder (recursively, relative name -> bytes), for "byte for byte
    // unchanged"; the lock file that a replacement leaves is no file of the program.
    QMap<QString, QByteArray> snapshot() const;

private:
    QTemporaryDir m_dir;
};

// Stages `files` (name -> bytes) as the checked new files of an upgrade of `program` and
// runs their replacement in a process of its own that stops itself with SIGKILL after
// `stopAfter` steps (0: the journal is written, nothing renamed yet), as a power cut would.
// True when the process died there, leaving its journal.
bool interruptReplacement(const ProgramFolder& program, const QMap<QString, QByteArray>& files,
                          int stopAfter);

// A stand-in for the Windows Installer (msiexec): a script in `folder` that writes its
// arguments, one a line, into recordFile(), whole or not at all.
class RecordingInstaller
{
public:
    explicit RecordingInstaller(const QString& folder);
    QString program() const { return m_program; }
    QString recordFile() const { return m_program + QStringLiteral(".args"); }
    // The recorded arguments once the script has run (waits for them), else empty.
    QStringList waitForArguments(int milliseconds = 20000) const;

private:
    QString m_program;
};

// A new version served over HTTP from a folder "prenos/qvt/": the stand-in program as
// "tovo", a helper "VrnMail" of 300000 bytes and a new file "readme.txt".
class Release
{
public:
    Release();
    ~Release();
    QString source(const QString& name) const;
    QString served(const QString& name) const;
    QStringList names() const { return {"tovo", "VrnMail", "readme.txt"}; }

    // Publishes the sources as `version` with the maker's (or another) key.
    bool publish(const QString& version, const QString& privatePem = QString());
    // The same with the version's MSI package (publish-update --msi): tovo.inf as above and
    // tovo-msi.inf naming the package, whose source msiName(version) holds 200000 bytes.
    bool publishWithMsi(const QString& version, const QString& privatePem = QString());
    static QString msiName(const QString& version);
    // (Re)starts the web server with further https_server.py options.
    bool serve(const QStringList& options = {});
    QString infoUrl() const;
    // The paths requested so far, in order.
    QStringList requestedPaths() const;

    std::unique_ptr<servertest::TestServer> server;

private:
    QTemporaryDir m_served;
    QTemporaryDir m_sources;
};

} // namespace updatetest
