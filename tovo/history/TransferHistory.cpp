#include "tovo/history/TransferHistory.h"

#include "platform/LockedAppend.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <iterator>
#include <thread>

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

// True when the line holds one JSON object from its first to its last character: braces and
// brackets outside strings balance and close only at the end. A record cut off by a power
// failure never does.
bool isWholeObject(QByteArrayView line)
{
    line = line.trimmed();
    if (line.isEmpty() || line.front() != '{' || line.back() != '}')
        return false;
    int depth = 0;
    bool inString = false;
    for (qsizetype k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (inString) {
            if (c == '\\')
                ++k;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0 && k + 1 != line.size())
                return false;
            if (depth < 0)
                return false;
        }
    }
    return depth == 0 && !inString;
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

HistoryLine HistoryLine::of(const TransferRecord& record)
{
    QByteArray json = record.toJsonLine();
    json.chop(1);
    return {json};
}

QDateTime HistoryLine::started() const
{
    static const QByteArray kKey = QByteArrayLiteral(R"("started":")");
    const qsizetype at = json.indexOf(kKey);
    if (at < 0)
        return {};
    const qsizetype from = at + kKey.size();
    const qsizetype end = json.indexOf('"', from);
    if (end < 0)
        return {};
    return QDateTime::fromString(QString::fromLatin1(json.mid(from, end - from)), Qt::ISODate);
}

std::optional<TransferRecord> HistoryLine::record() const
{
    return parseLine(json);
}

platform::Result<std::vector<HistoryLine>> readHistoryLines(const QString& path)
{
    const QString existing = existingPath(path);
    if (!QFile::exists(existing))
        return std::vector<HistoryLine>{};
    // The file's name and the cause in the operator's words, the system's text as the detail.
    platform::Result<std::string> content = platform::readFile(existing.toStdString());
    if (!content)
        return content.status();
    const QByteArray bytes = QByteArray::fromStdString(*content);
    std::vector<HistoryLine> lines;
    lines.reserve(static_cast<size_t>(bytes.count('\n')) + 1);
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line(bytes.constData() + start, end - start);
        if (isWholeObject(line) && line.contains(R"("runId":")") && line.contains(R"("started":")"))
            lines.push_back({line.trimmed().toByteArray()});
        start = end + 1;
    }
    return lines;
}

platform::Result<std::vector<TransferRecord>> readHistory(const QString& path)
{
    const platform::Result<std::vector<HistoryLine>> lines = readHistoryLines(path);
    if (!lines)
        return lines.status();

    // Parsing is most of the work: a long history is parsed in slices side by side, each
    // slice into its own list, joined in file order.
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                              std::max<size_t>(1, lines->size() / 500));
    std::vector<std::vector<TransferRecord>> slices(workers);
    const auto parseSlice = [&](size_t slice) {
        const size_t from = lines->size() * slice / workers;
        const size_t to = lines->size() * (slice + 1) / workers;
        for (size_t k = from; k < to; ++k) {
            if (std::optional<TransferRecord> record = (*lines)[k].record())
                slices[slice].push_back(std::move(*record));
        }
    };
    std::vector<std::thread> threads;
    for (size_t slice = 1; slice < workers; ++slice)
        threads.emplace_back(parseSlice, slice);
    parseSlice(0);
    for (std::thread& thread : threads)
        thread.join();

    std::vector<TransferRecord> records = std::move(slices[0]);
    for (size_t slice = 1; slice < workers; ++slice)
        std::move(slices[slice].begin(), slices[slice].end(), std::back_inserter(records));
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
    if (since)
        std::erase_if(records, [&](const TransferRecord& record) {
            return record.started.toLocalTime().date() < *since;
        });
    return records;
}

std::vector<HistoryLine> startedSince(std::vector<HistoryLine> lines,
                                      const std::optional<QDate>& since)
{
    if (since)
        std::erase_if(lines, [&](const HistoryLine& line) {
            return line.started().toLocalTime().date() < *since;
        });
    return lines;
}

} // namespace tovo
