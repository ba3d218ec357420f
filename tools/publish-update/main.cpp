// publish-update: the maker's side of the program update. Signs the update information
// file of a new version with the maker's Ed25519 private key and puts it, with the files it
// names, into one folder for the update server. See README.md.

#include "platform/Paths.h"
#include "platform/PlainName.h"
#include "tovo/core/FileDigest.h"
#include "tovo/update/UpdateInfo.h"
#include "tovo/update/UpdateSigning.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString kInfoFileName = QString::fromLatin1(tovo::kUpdateInfoFileName);
const QString kMsiInfoFileName = QString::fromLatin1(tovo::kMsiUpdateInfoFileName);
// A year: an information file that lives longer gives a replayed old version that long.
constexpr int kMaxValidDays = 365;

// Returns exit code 1, so main() can report and leave in one statement; missing options and a bad
// day count end with 2 instead.
int fail(const QString& text)
{
    std::fprintf(stderr, "publish-update: %s\n", text.toUtf8().constData());
    return 1;
}

// QSaveFile collects the data in a temporary file and replaces the target on commit(), so an early
// return leaves an existing target as it was.
bool copyReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(256 * 1024)).isEmpty())
        if (target.write(chunk) != chunk.size())
            return false;
    // read() gives an empty chunk at the end of the file and on an error alike. The error is
    // looked at first, so a source that was read halfway is not committed.
    return source.error() == QFileDevice::NoError && target.commit();
}

// Case is ignored because on a file system that does so a program file named TOVO.INF would land
// on the same file as the information file.
bool isInfoFileName(const QString& name)
{
    return name.compare(kInfoFileName, Qt::CaseInsensitive) == 0 ||
           name.compare(kMsiInfoFileName, Qt::CaseInsensitive) == 0;
}

// Copies `path` into `out` (unless it is already there) and describes it for the
// information file.
std::optional<tovo::UpdateFile> publishFile(const QString& path, const QString& out, QString& error)
{
    // The folder part is dropped here: the copy lies directly in out, and the information file
    // lists the bare name.
    const QString name = QFileInfo(path).fileName();
    const auto digest = tovo::digestOfFile(path, tovo::ChecksumKind::Sha256);
    if (!digest) {
        error = QStringLiteral("cannot read ") + path;
        return std::nullopt;
    }
    const QString copy = out + QLatin1Char('/') + name;
    // Canonical paths reveal the same file behind different spellings or links, which needs no
    // copy. A copy that does not exist yet has an empty canonical path, so it differs from the
    // source and the copying goes ahead.
    if (QFileInfo(path).canonicalFilePath() != QFileInfo(copy).canonicalFilePath() &&
        !copyReplacing(path, copy)) {
        error = QStringLiteral("cannot copy ") + path + QStringLiteral(" to ") + out;
        return std::nullopt;
    }
    return tovo::UpdateFile{name, digest->size, digest->digest};
}

// Signs `info`, checks the result with the reader of the program and writes it as
// `fileName` into `out`; prints one line about it. Empty on success, else the reason.
QString writeSigned(const tovo::UpdateInfo& info, const tovo::UpdateSigner& signer,
                    const tovo::UpdateKey& publicKey, const QDateTime& now, const QString& out,
                    const QString& fileName)
{
    // The signature covers this text as it stands before the signature line is added, so the text
    // must not change between the two steps. A failure in signing or in the check returns before
    // anything is written.
    const QByteArray text = tovo::updateInfoText(info);
    const QByteArray signature = signer.sign(text);
    if (signature.isEmpty())
        return QStringLiteral("signing failed");
    const QByteArray signedText = tovo::withSignatureLine(text, signature);
    // What the program will read must be what it accepts: the same reader checks it here.
    if (const auto check = tovo::readSignedUpdateInfo(signedText, {publicKey}, now); !check)
        return QString::fromStdString(check.status().message());

    // Written in one step, so a reader finds the old information file or the new one, not a part
    // of it.
    const QString infPath = out + QLatin1Char('/') + fileName;
    if (!platform::writeFileAtomically(infPath.toStdString(), signedText.toStdString()))
        return QStringLiteral("cannot write ") + fileName;
    std::printf("%s: version %s, %d file(s), key %s, expires %s\n", fileName.toUtf8().constData(),
                info.version.toUtf8().constData(), static_cast<int>(info.files.size()),
                info.keyFingerprint.toHex().constData(),
                info.expires.toString(Qt::ISODate).toUtf8().constData());
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the signed update information file tovo.inf into DIR and copies "
                       "the files of the new version beside it; with --msi also tovo-msi.inf "
                       "and the MSI package, for installations whose program folder cannot be "
                       "written."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("key"), QStringLiteral("Ed25519 private key (PEM)."),
                      QStringLiteral("PRIVATE.pem")});
    parser.addOption({QStringLiteral("version"),
                      QStringLiteral("Version of the new program, e.g. 3.0.24."),
                      QStringLiteral("VERSION")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the update server."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("valid-days"),
                      QStringLiteral("Days from now until the information file expires and "
                                     "workstations refuse it (1 to 365, default 30)."),
                      QStringLiteral("DAYS"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("msi"),
                      QStringLiteral("The version's MSI package (a name ending in .msi): copied "
                                     "into DIR and named by tovo-msi.inf."),
                      QStringLiteral("PACKAGE.msi")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Files of the new version, installed under "
                                                "their own names in the program folder."),
                                 QStringLiteral("FILE..."));
    // process() ends the program by itself on --help and on unknown options, so the code below
    // sees parsed arguments.
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    // Files alone, a package alone or both together are accepted; with neither there would be
    // nothing to publish.
    if (!parser.isSet(QStringLiteral("key")) || !parser.isSet(QStringLiteral("version")) ||
        !parser.isSet(QStringLiteral("out")) ||
        (files.isEmpty() && !parser.isSet(QStringLiteral("msi")))) {
        std::fputs(parser.helpText().toUtf8().constData(), stderr);
        return 2;
    }

    bool daysOk = false;
    // toInt() gives 0 for text that is not a number; daysOk allows the test to tell that apart,
    // though 0 is out of range as well.
    const int validDays = parser.value(QStringLiteral("valid-days")).toInt(&daysOk);
    if (!daysOk || validDays < 1 || validDays > kMaxValidDays) {
        std::fputs("publish-update: --valid-days takes a number of days from 1 to 365\n", stderr);
        return 2;
    }

    const auto signer = tovo::UpdateSigner::fromPemFile(parser.value(QStringLiteral("key")));
    if (!signer)
        return fail(QString::fromStdString(signer.status().message()));
    // The public key comes from the private key just loaded, so the check in writeSigned tests the
    // signature against its own pair.
    const auto publicKey = tovo::loadUpdateKey(signer->publicKeyBase64(), QString());
    if (!publicKey)
        return fail(QString::fromStdString(publicKey.status().message()));
    const QString out = parser.value(QStringLiteral("out"));
    // The folder is not created: a mistyped path stops the run before any file is copied.
    if (!QFileInfo(out).isDir())
        return fail(QStringLiteral("no folder ") + out);

    tovo::UpdateInfo info;
    info.keyFingerprint = tovo::updateKeyFingerprint(*publicKey);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Cuts the time to whole seconds, 12:00:00.345 to 12:00:00.000. Rounding down also keeps the
    // time of publication from lying after now, which the check in writeSigned uses.
    info.published = now.addMSecs(-now.time().msec());
    info.expires = info.published.addDays(validDays);
    info.version = parser.value(QStringLiteral("version"));

    // The package first: a wrong name is refused before anything is copied.
    std::optional<QString> package;
    if (parser.isSet(QStringLiteral("msi"))) {
        package = parser.value(QStringLiteral("msi"));
        const QString name = QFileInfo(*package).fileName();
        if (!tovo::isMsiPackageName(name))
            return fail(QStringLiteral("not the plain file name of an MSI package (*.msi): ") +
                        name);
    }
    // The names are gone through in a loop of their own before the copying starts, so a bad name
    // at the end of the list leaves the folder untouched.
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        if (!platform::isPlainName(name.toStdString()) || isInfoFileName(name))
            return fail(QStringLiteral("not a plain file name of a program file: ") + name);
        // A package among the program files would be installed as one of them.
        if (tovo::isMsiPackageName(name))
            return fail(QStringLiteral("an MSI package is published with --msi: ") + name);
    }

    QString error;
    // Copies come before the information files, so a file is in place by the time tovo.inf names
    // it. If one fails, the copies made so far stay, but no new information file is written.
    for (const QString& path : files) {
        const auto file = publishFile(path, out, error);
        if (!file)
            return fail(error);
        info.files.append(*file);
    }
    // Programs that replace their own files read tovo.inf only; it names no package.
    if (!files.isEmpty()) {
        if (const QString why = writeSigned(info, *signer, *publicKey, now, out, kInfoFileName);
            !why.isEmpty())
            return fail(why);
    }
    if (package) {
        const auto file = publishFile(*package, out, error);
        if (!file)
            return fail(error);
        // The copy keeps the version, both times and the key fingerprint of info; just the file
        // list is replaced, by the package alone. With --msi and no FILE this is the one
        // information file written.
        tovo::UpdateInfo msiInfo = info;
        msiInfo.files = {*file};
        if (const QString why =
                writeSigned(msiInfo, *signer, *publicKey, now, out, kMsiInfoFileName);
            !why.isEmpty())
            return fail(why);
    }
    return 0;
}
