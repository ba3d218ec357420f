#pragma once
// The update information file that the maker publishes beside the files of a new version,
// and the rules that decide whether it may be trusted and whether it announces an update.
//
// The file is UTF-8 text, lines ended by a single LF, in this order:
//
//     TOVO-UPDATE 1
//     version 3.0.24
//     file 1234567 <SHA-256 of the file, 64 hex digits> tovo.exe
//     file 20480 <64 hex digits> VrnMail.exe
//     signature <base64 of the 64-byte Ed25519 signature>
//
// The signature covers every byte before the "signature " line. Nothing that the file says
// is looked at before the signature has been verified with the installation's public key.
// A file name is the rest of its line and may contain blanks; it names a file directly in
// the program folder.

#include "platform/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace tovo {

struct UpdateFile
{
    QString name;      // plain file name in the program folder
    qint64 size = 0;   // bytes
    QByteArray sha256; // 32 raw bytes
};

struct UpdateInfo
{
    QString version;
    QList<UpdateFile> files;
};

// The first line of every update information file of this format.
inline constexpr char kUpdateInfoMagic[] = "TOVO-UPDATE 1";
// Most files one update may name, and the largest file it may name.
inline constexpr int kMaxUpdateFiles = 100;
inline constexpr qint64 kMaxUpdateFileBytes = qint64(1) << 30;
// The staging folder of an upgrade in the program folder; no update file may take its name.
inline constexpr char kUpdateStagingFolder[] = "tovo-nadgradnja";

// The version this program counts as its own for the update check: the first three parts
// of the program's version ("3.0.23").
QString programUpdateVersion();

// Compares two versions part by part as numbers, the parts separated by "."; a missing
// part counts as 0. When a part that has to be compared is not a number (digits only), the
// two version texts are compared as plain text instead. Negative, 0 or positive.
int compareVersions(const QString& a, const QString& b);

// An Ed25519 public key; what it holds is known to the update's own sources only.
struct UpdateKeyData;
using UpdateKey = std::shared_ptr<const UpdateKeyData>;

// The key of install.ini UpdatePublicKey. Accepted forms: the path of a PEM file
// ("-----BEGIN PUBLIC KEY-----"), relative to `programFolder` or absolute; or one line of
// base64, either of the 32 raw key bytes or of the DER key (the body of the PEM file). Any
// other kind of key than Ed25519 is refused.
platform::Result<UpdateKey> loadUpdateKey(const QString& setting, const QString& programFolder);

// The text of `info` without its signature line: what the maker signs.
QByteArray updateInfoText(const UpdateInfo& info);

// Appends the signature line to `text` (as updateInfoText gives it).
QByteArray withSignatureLine(const QByteArray& text, const QByteArray& signature);

// Verifies the signature of a downloaded information file with `key`, then reads it.
// Fails for a missing or bad signature, a signature by another key, or any line that does
// not follow the format (the message says which, for reports; the operator never sees it).
platform::Result<UpdateInfo> readSignedUpdateInfo(const QByteArray& bytes, const UpdateKey& key);

// Size and SHA-256 of a file on disk, read in pieces; fails when it cannot be read.
struct FileDigest
{
    qint64 size = 0;
    QByteArray sha256;
};
platform::Result<FileDigest> digestOfFile(const QString& path);

} // namespace tovo
