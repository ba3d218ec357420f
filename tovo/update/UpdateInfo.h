#pragma once
// The update information file that the maker publishes beside the files of a new version,
// and the rules that decide whether it may be trusted and whether it announces an update.
//
// The file is UTF-8 text, lines ended by a single LF, in this order:
//
//     TOVO-UPDATE 2
//     key <SHA-256 of the signing key's 32 raw bytes, 64 lower-case hex digits>
//     published 2026-12-16T14:00:00Z
//     expires 2027-01-15T14:00:00Z
//     version 3.0.24
//     file 1234567 <SHA-256 of the file, 64 hex digits> tovo.exe
//     file 20480 <64 hex digits> VrnMail.exe
//     signature <base64 of the 64-byte Ed25519 signature>
//
// The signature covers every byte before the "signature " line. The "key" line only picks
// which of the installation's keys verifies the signature; nothing else that the file says
// is looked at before the signature has been verified. A file whose times say it is stale
// (expired, or published more than a day ahead of this computer's clock) is refused like
// a forged one, so that an old signed file replayed by whoever answers in the server's
// place cannot keep an office on an old version. A file name is the rest of its line and
// may contain blanks; it names a file directly in the program folder.

#include "platform/Status.h"
#include "tovo/update/replace/FileReplacement.h" // kUpdateStagingFolder

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tovo {

struct UpdateFile
{
    QString name;      // plain file name in the program folder
    qint64 size = 0;   // bytes
    QByteArray sha256; // 32 raw bytes
};

struct UpdateInfo
{
    QByteArray keyFingerprint; // 32 raw bytes: SHA-256 of the signing key's raw public key
    QDateTime published;       // UTC, whole seconds
    QDateTime expires;         // UTC, whole seconds, after `published`
    QString version;
    QList<UpdateFile> files;
};

// The information file of the files, for programs that replace their own files, and the
// one of the MSI package, for programs whose folder cannot be written (an MSI installation
// under "Program Files"). Both lie in the folder of install.ini UpdateInfoUrl, in this
// format; the second names exactly one file, the version's MSI package. A program that
// replaces its files never asks for the second, so what it reads stays as it was.
inline constexpr char kUpdateInfoFileName[] = "tovo.inf";
inline constexpr char kMsiUpdateInfoFileName[] = "tovo-msi.inf";

// The first line of every update information file of this format. Files of the earlier
// format carry no expiry and are refused.
inline constexpr char kUpdateInfoMagic[] = "TOVO-UPDATE 2";
// How far the publication time may lie ahead of this computer's clock (clocks differ).
inline constexpr qint64 kMaxPublishedAheadSeconds = 24 * 60 * 60;
// Most files one update may name, and the largest file it may name.
inline constexpr int kMaxUpdateFiles = 100;
inline constexpr qint64 kMaxUpdateFileBytes = qint64(1) << 30;

// The version this program counts as its own for the update check: the first three parts
// of the program's version, as CMakeLists.txt gives it.
QString programUpdateVersion();

// Compares two versions part by part as numbers, the parts separated by "."; a missing
// part counts as 0. When a part that has to be compared is not a number (digits only), the
// two version texts are compared as plain text instead. Negative, 0 or positive.
int compareVersions(const QString& a, const QString& b);

// True for the name of an MSI package: a plain file name (platform::isPlainName) that ends
// in ".msi", in any case, with something before it.
bool isMsiPackageName(const QString& name);

// The package that an information file of the MSI package names: its only file, with a
// name that isMsiPackageName accepts. Fails (Slovenian, for reports) for anything else.
platform::Result<UpdateFile> msiPackageOf(const UpdateInfo& info);

// Whether an information file fetched as the one of the program files (kUpdateInfoFileName)
// is one: it names no MSI package (isMsiPackageName), which only the package's own file
// names. Fails (Slovenian, for reports) for one that does, such as the package's file served
// in its place: the package would be installed as one more program file.
platform::Status programFilesOf(const UpdateInfo& info);

// An Ed25519 public key; what it holds is known to the update's own sources only.
struct UpdateKeyData;
using UpdateKey = std::shared_ptr<const UpdateKeyData>;

using UpdateKeyList = std::vector<UpdateKey>;

// One key as install.ini UpdatePublicKey names it. Accepted forms: the path of a PEM file
// ("-----BEGIN PUBLIC KEY-----"), relative to `programFolder` or absolute; or one line of
// base64, either of the 32 raw key bytes or of the DER key (the body of the PEM file). Any
// other kind of key than Ed25519 is refused. Of a PEM file with several keys, the first.
platform::Result<UpdateKey> loadUpdateKey(const QString& setting, const QString& programFolder);

// Every key of install.ini UpdatePublicKey: entries of the forms above separated by ";",
// a PEM file giving every key it holds (while the maker changes keys, a version ships
// both). An entry that is not a key, or a key of another kind, fails the whole setting
// rather than leaving the installation with fewer keys than its maker meant.
platform::Result<UpdateKeyList> loadUpdateKeys(const QString& setting,
                                               const QString& programFolder);

// The fingerprint by which an information file names its key: the SHA-256 of the 32 raw
// public key bytes (32 bytes; hex in the file).
QByteArray updateKeyFingerprint(const UpdateKey& key);

// The text of `info` without its signature line: what the maker signs.
QByteArray updateInfoText(const UpdateInfo& info);

// Appends the signature line to `text` (as updateInfoText gives it).
QByteArray withSignatureLine(const QByteArray& text, const QByteArray& signature);

// Verifies the signature of a downloaded information file with the listed key that its
// "key" line names, then reads it and checks its times against `now` (UTC). Fails for a
// key that is not in `keys`, a missing or bad signature, any line that does not follow the
// format, an expired file and one published more than a day after `now` (the message says
// which, for reports; the window never shows it).
platform::Result<UpdateInfo> readSignedUpdateInfo(const QByteArray& bytes,
                                                  const UpdateKeyList& keys, const QDateTime& now);

} // namespace tovo
