#include "tovo/history/TransferHistory.h"

#include "platform/LockedAppend.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>

namespace tovo {

namespace {

constexpr qint64 kBlock = 64 * 1024;

// The object a line holds; nothing for a line that is no whole JSON object (cut off by a power
// failure, damaged) or is longer than any record.
std::optional<QJsonObject> objectOf(QByteArrayView line)
{
    if (line.size() > kMaxHistoryLineBytes)
        return std::nullopt;
    line = line.trimmed();
    if (line.isEmpty() || line.front() != '{')
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<TransferRecord> parseLine(QByteArrayView line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    return object ? TransferRecord::fromJson(*object) : std::nullopt;
}

std::optional<HistoryLine> historyLineOf(QByteArrayView line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object)
        return std::nullopt;
    const QDateTime started = TransferRecord::startOf(*object);
    if (!started.isValid())
        return std::nullopt;
    return HistoryLine{QJsonDocument(*object).toJson(QJsonDocument::Compact), started};
}

QString existingPath(const QString& path)
{
    // When resolving gives nothing, the path stays as asked for, so a later error can still name
    // it.
    const std::string resolved = platform::resolvePath(path.toStdString());
    return resolved.empty() ? path : QString::fromStdString(resolved);
}

// Qt's own words about the file go to the detail only: the clerk reads Slovenian.
platform::Status unreadable(const QFile& file)
{
    return platform::Status::io("Zgodovine prenosov " + file.fileName().toStdString() +
                                " ni mogoče prebrati.")
        .withDetail(file.errorString().toStdString());
}

// The lines of the file without their line feeds, each at most kMaxHistoryLineBytes long: a
// longer one is read past block by block and left out.
platform::Result<std::vector<QByteArray>> readLines(const QString& path)
{
    QFile file(existingPath(path));
    if (!file.exists())
        return std::vector<QByteArray>{};
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file);
    std::vector<QByteArray> lines;
    QByteArray block(kBlock, Qt::Uninitialized);
    QByteArray line;
    bool tooLong = false; // the line gathered is longer than any record
    for (;;) {
        const qint64 got = file.read(block.data(), kBlock);
        if (got < 0)
            return unreadable(file);
        if (got == 0)
            break;
        for (qsizetype start = 0; start < got;) {
            const auto* feed = static_cast<const char*>(
                std::memchr(block.constData() + start, '\n', static_cast<size_t>(got - start)));
            const qsizetype end = feed ? feed - block.constData() : got;
            if (!tooLong && line.size() + (end - start) > kMaxHistoryLineBytes) {
                tooLong = true;
                line.clear();
            }
            if (!tooLong)
                line.append(block.constData() + start, end - start);
            if (!feed)
                break;
            if (!tooLong)
                lines.push_back(line);
            line.clear();
            tooLong = false;
            start = end + 1;
        }
    }
    if (!tooLong && !line.isEmpty())
        lines.push_back(line);
    return lines;
}

// `parse` of every line in file order, the lines that give nothing left out. Parsing is most
// of the work: a long history is parsed in slices side by side, each slice into its own
// list, joined in file order.
template <typename Item, typename Parse>
std::vector<Item> parseSideBySide(const std::vector<QByteArray>& lines, Parse parse)
{
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                              std::max<size_t>(1, lines.size() / 500));
    std::vector<std::vector<Item>> slices(workers);
    const auto parseSlice = [&](size_t slice) {
        const size_t from = lines.size() * slice / workers;
        const size_t to = lines.size() * (slice + 1) / workers;
        for (size_t k = from; k < to; ++k) {
            if (std::optional<Item> item = parse(lines[k]))
                slices[slice].push_back(std::move(*item));
        }
    };
    std::vector<std::thread> threads;
    for (size_t slice = 1; slice < workers; ++slice)
        threads.emplace_back(parseSlice, slice);
    parseSlice(0);
    for (std::thread& thread : threads)
        thread.join();

    std::vector<Item> items = std::move(slices[0]);
    for (size_t slice = 1; slice < workers; ++slice)
        std::move(slices[slice].begin(), slices[slice].end(), std::back_inserter(items));
    return items;
}

// A record whose archive arrived can be found without parsing every line: its outcome
// holds one of these words, however the line is spaced, unless a writer escaped letters.
bool mayBeSuccess(QByteArrayView line)
{
    // An escape may spell the outcome: "\u0065" is an "e", and the JSON reader takes an
    // unknown escape such as "\e" for its letter too.
    return line.contains(record::kOutcomeDelivered) ||
           line.contains(record::kOutcomeNotificationFailed) || line.contains('\\');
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
    return {json, record.started};
}

std::optional<TransferRecord> HistoryLine::record() const
{
    return parseLine(json);
}

platform::Result<std::vector<HistoryLine>> readHistoryLines(const QString& path)
{
    const platform::Result<std::vector<QByteArray>> lines = readLines(path);
    if (!lines)
        return lines.status();
    return parseSideBySide<HistoryLine>(*lines, historyLineOf);
}

platform::Result<std::vector<TransferRecord>> readHistory(const QString& path)
{
    const platform::Result<std::vector<QByteArray>> lines = readLines(path);
    if (!lines)
        return lines.status();
    return parseSideBySide<TransferRecord>(*lines, parseLine);
}

std::optional<TransferRecord> lastSuccessfulTransfer(const QString& path)
{
    QFile file(existingPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    qint64 position = file.size();
    QByteArray carry;     // the end of a line whose beginning lies in an earlier block
    bool tooLong = false; // that line is longer than any record: it is passed over unread
    while (position > 0) {
        const qint64 length = std::min(kBlock, position);
        position -= length;
        if (!file.seek(position))
            return std::nullopt;
        QByteArray text = file.read(length);
        if (text.size() != length)
            return std::nullopt;
        text += carry;
        carry.clear();
        // Lines from the last to the first; the first one is whole only at the file's start.
        for (qsizetype end = text.size();;) {
            const qsizetype at = end > 0 ? text.lastIndexOf('\n', end - 1) : -1;
            if (at < 0 && position > 0) {
                if (!tooLong && end > kMaxHistoryLineBytes)
                    tooLong = true;
                if (!tooLong)
                    carry = text.left(end);
                break;
            }
            const QByteArrayView line(text.constData() + at + 1, end - at - 1);
            if (!tooLong && mayBeSuccess(line)) {
                std::optional<TransferRecord> record = parseLine(line);
                if (record && record->succeeded())
                    return record;
            }
            tooLong = false;
            if (at < 0)
                break;
            end = at;
        }
    }
    return std::nullopt;
}

std::vector<TransferRecord> startedSince(std::vector<TransferRecord> records,
                                         const std::optional<QDate>& since)
{
    if (since)
        std::erase_if(records, [&](const TransferRecord& record) {
            // Compared as a local date: a start at 23:30 UTC on 4 May counts as 5 May on a
            // workstation two hours ahead.
            return record.started.toLocalTime().date() < *since;
        });
    return records;
}

std::vector<HistoryLine> startedSince(std::vector<HistoryLine> lines,
                                      const std::optional<QDate>& since)
{
    if (since)
        std::erase_if(lines, [&](const HistoryLine& line) {
            // Takes the time from the line's text, so filtering a long history parses no JSON.
            return line.started().toLocalTime().date() < *since;
        });
    return lines;
}

} // namespace tovo
