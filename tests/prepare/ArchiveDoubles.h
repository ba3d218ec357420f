#pragma once
// Doubles and helpers for the archive step's tests: an operator and a delivery that record
// every call, work folders, and the peer ZIP programs (Info-ZIP, 7-Zip).

#include "tovo/core/Delivery.h"
#include "tovo/core/RunOperator.h"

#include "recording_run_operator.h"
#include "work_folder_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace archivetest {

using testsupport::BarEvent;
using testsupport::RecordingRunOperator;

// Lines of packed files: between "Stiskanje" (not written by the step) and the check.
inline QStringList packedLines(const QStringList& lines)
{
    const qsizetype end = lines.indexOf("Kontrola zapisa...");
    return end < 1 ? lines : lines.mid(0, end - 1);
}

// 0 while packing, 1 while verifying (after "Kontrola zapisa...").
inline int packingPhase(const RecordingRunOperator& op, const BarEvent& event)
{
    const qsizetype check = op.lines.indexOf("Kontrola zapisa...");
    return check >= 0 && check < event.progressLines ? 1 : 0;
}

class RecordingDelivery final : public tovo::Delivery
{
public:
    QStringList calls;
    tovo::UploadOutcome uploadResult = confirmedUpload();
    bool mailReachesClient = true;
    tovo::NotificationOutcome notifyResult{{}, true};

    static tovo::UploadOutcome confirmedUpload()
    {
        tovo::UploadOutcome outcome;
        outcome.confirmed = true;
        outcome.tries = 1;
        return outcome;
    }

    tovo::UploadOutcome upload(const QString& transferCode, const QString& archivePath,
                               const QString& remoteName, const QString& archiveSha256) override
    {
        calls << "upload:" + transferCode + "|" + archivePath + "|" + remoteName;
        lastSha256 = archiveSha256;
        return uploadResult;
    }
    tovo::NotificationOutcome notify(const QString& email,
                                     const QString& notificationAddress) override
    {
        calls << "notify:" + email;
        lastNotificationAddress = notificationAddress;
        return notifyResult;
    }
    tovo::HandOverOutcome handOver(const QString& email, const QString& archivePath) override
    {
        calls << "handOver:" + email + "|" + archivePath;
        return {mailReachesClient, tovo::DeliveryRoute::MailClient};
    }

    QString lastSha256;              // what the step handed to the upload
    QString lastNotificationAddress; // what the step handed to the notification
};

struct ProgramRun
{
    int exitCode = -1;
    QString output;
};

// Runs a program to its end; output and errors together.
inline ProgramRun runProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1))
        return r;
    r.output = QString::fromLocal8Bit(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Compressible bytes that still differ from file to file: lines of a ledger.
inline QByteArray ledgerBytes(int lines, int salt)
{
    QByteArray out;
    quint32 x = 2463534242u + static_cast<quint32>(salt);
    for (int i = 0; i < lines; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out += QByteArray("RACUN ") + QByteArray::number(i) + " ZNESEK " +
               QByteArray::number(x % 100000) + " PARTNER " + QByteArray::number(x % 977) +
               " OPIS ŠČŽ\r\n";
    }
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The work files of three ledgers, racn.dbf, stro.dbf and vstr.dbf (3000, 2000 and 1000
// lines), in the work folder `work`; false when one cannot be written.
inline bool writeThreeLedgers(const QString& work)
{
    return writeFile(work + "racn.dbf", ledgerBytes(3000, 1)) &&
           writeFile(work + "stro.dbf", ledgerBytes(2000, 2)) &&
           writeFile(work + "vstr.dbf", ledgerBytes(1000, 3));
}

// Entry names, methods and encryption as 7-Zip lists them.
struct Listed
{
    QString path;
    QString method;
    QString encrypted;
};

inline std::vector<Listed> listWith7z(const QString& archive, const QByteArray& password)
{
    const ProgramRun r =
        runProgram("7z", {"l", "-slt", "-p" + QString::fromLatin1(password), archive});
    std::vector<Listed> entries;
    bool inEntries = false;
    for (const QString& line : r.output.split('\n')) {
        const QString l = line.trimmed();
        if (l.startsWith("----------"))
            inEntries = true;
        else if (inEntries && l.startsWith("Path = "))
            entries.push_back({l.mid(7), {}, {}});
        else if (inEntries && !entries.empty() && l.startsWith("Method = "))
            entries.back().method = l.mid(9);
        else if (inEntries && !entries.empty() && l.startsWith("Encrypted = "))
            entries.back().encrypted = l.mid(12);
    }
    return entries;
}

inline quint32 littleEndian(const QByteArray& b, qsizetype at, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Flips one byte in the middle of the stored data of the entries that `damaged` names
// (by their place in the archive, from 0).
inline QByteArray flipEntryBytes(QByteArray zip, const std::function<bool(int entry)>& damaged)
{
    qsizetype at = 0;
    for (int entry = 0; at + 30 <= zip.size() && littleEndian(zip, at, 4) == 0x04034b50; ++entry) {
        const quint32 compressed = littleEndian(zip, at + 18, 4);
        const quint32 nameLength = littleEndian(zip, at + 26, 2);
        const quint32 extraLength = littleEndian(zip, at + 28, 2);
        const qsizetype data = at + 30 + nameLength + extraLength;
        if (damaged(entry))
            zip[data + compressed / 2] = static_cast<char>(zip[data + compressed / 2] ^ 0x5A);
        const quint16 flags = static_cast<quint16>(littleEndian(zip, at + 6, 2));
        at = data + compressed + ((flags & 8) ? 16 : 0); // data descriptor with signature
    }
    return zip;
}

inline void putLittleEndian(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Gives entry `entry` (by its place in the archive, from 0) another CRC-32 or uncompressed
// size, alike in its local header, its data descriptor (if any) and the central directory,
// so that the directory stays consistent and only the data disagree with it.
inline QByteArray rewriteEntryFacts(QByteArray zip, int entry, std::optional<quint32> crc,
                                    std::optional<quint32> size)
{
    const auto rewrite = [&](qsizetype crcAt, qsizetype sizeAt) {
        if (crc)
            putLittleEndian(zip, crcAt, *crc);
        if (size)
            putLittleEndian(zip, sizeAt, *size);
    };
    qsizetype at = 0;
    for (int i = 0; at + 30 <= zip.size() && littleEndian(zip, at, 4) == 0x04034b50; ++i) {
        const quint32 compressed = littleEndian(zip, at + 18, 4);
        const qsizetype data =
            at + 30 + littleEndian(zip, at + 26, 2) + littleEndian(zip, at + 28, 2);
        const bool descriptor = (littleEndian(zip, at + 6, 2) & 8) != 0;
        if (i == entry) {
            rewrite(at + 14, at + 22);
            if (descriptor)
                rewrite(data + compressed + 4, data + compressed + 12);
        }
        at = data + compressed + (descriptor ? 16 : 0);
    }
    for (int i = 0; at + 46 <= zip.size() && littleEndian(zip, at, 4) == 0x02014b50; ++i) {
        if (i == entry)
            rewrite(at + 16, at + 24);
        at += 46 + littleEndian(zip, at + 28, 2) + littleEndian(zip, at + 30, 2) +
              littleEndian(zip, at + 32, 2);
    }
    return zip;
}

} // namespace archivetest
