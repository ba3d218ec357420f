#include "tovo/history/TransferHistory.h"

#include "platform/LockedAppend.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace tovo {

namespace {

std::optional<TransferRecord> parseLine(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return TransferRecord::fromJson(document.object());
}

QString existingPath(const QString& path)
{
    const std::string resolved = platform::resolvePath(path.toStdString());
    return resolved.empty() ? path : QString::fromStdString(resolved);
}

// A record whose archive arrived can be found without parsing every line: the compact
// form writes the outcome exactly so.
bool mayBeSuccess(QByteArrayView line)
{
    return line.contains(R"("outcome":"delivered")") ||
           line.contains(R"("outcome":"notificationFailed")");
}

} // namespace

QString historyPath(const QString& dataSetFolder)
{
    QString folder = dataSetFolder;
    if (!folder.endsWith(QLatin1Char(platform::kPathSeparator)) && !folder.endsWith(u'/'))
        folder += QLatin1Char(platform::kPathSeparator);
    return folder + QLatin1String(kHistoryFileName);
}

platform::Status appendToHistory(const QString& path, const TransferRecord& record)
{
    const QByteArray line = record.toJsonLine();
    return platform::appendLocked(path.toStdString(), std::string_view(line.data(), line.size()),
                                  kHistoryLockWait);
}

platform::Result<std::vector<TransferRecord>> readHistory(const QString& path)
{
    QFile file(existingPath(path));
    if (!file.exists())
        return std::vector<TransferRecord>{};
    if (!file.open(QIODevice::ReadOnly))
        return platform::Status::error("Zgodovine prenosov " + file.fileName().toStdString() +
                                       " ni mogoče prebrati: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    std::vector<TransferRecord> records;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line(bytes.constData() + start, end - start);
        if (!line.trimmed().isEmpty()) {
            if (std::optional<TransferRecord> record = parseLine(line))
                records.push_back(std::move(*record));
        }
        start = end + 1;
    }
    return records;
}

std::optional<TransferRecord> lastSuccessfulTransfer(const QString& path)
{
    QFile file(existingPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 kBlock = 64 * 1024;
    qint64 position = file.size();
    QByteArray carry; // the start of a line whose beginning lies in an earlier block
    while (position > 0) {
        const qint64 length = std::min(kBlock, position);
        position -= length;
        if (!file.seek(position))
            return std::nullopt;
        const QByteArray text = file.read(length) + carry;
        qsizetype end = text.size();
        // Lines from the last to the first; the first one is whole only at the file's start.
        for (qsizetype at = text.lastIndexOf('\n', end - 1);;
             at = text.lastIndexOf('\n', end - 1)) {
            if (at < 0 && position > 0) {
                carry = text.left(end);
                break;
            }
            const QByteArrayView line(text.constData() + at + 1, end - at - 1);
            if (mayBeSuccess(line)) {
                std::optional<TransferRecord> record = parseLine(line);
                if (record && record->succeeded())
                    return record;
            }
            if (at < 0)
                break;
            end = at;
            if (end == 0) {
                carry.clear();
                break;
            }
        }
    }
    return std::nullopt;
}

std::vector<TransferRecord> startedSince(std::vector<TransferRecord> records,
                                         const std::optional<QDate>& since)
{
    if (!since)
        return records;
    std::erase_if(records, [&](const TransferRecord& record) {
        return record.started.toLocalTime().date() < *since;
    });
    return records;
}

} // namespace tovo
