#include "tovo/history/TransferRecord.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace tovo {

namespace {

QJsonValue orNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue dateOrNull(const QDate& date)
{
    return date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue();
}

// Keeps 0 apart from unknown: 0 is written as a number, -1 as null, which sizeOf turns back into
// -1.
QJsonValue sizeOrNull(qint64 size)
{
    return size >= 0 ? QJsonValue(size) : QJsonValue();
}

// A time with its offset from UTC written out ("+01:00", also "+00:00" rather than "Z"), so
// that records of workstations in other zones compare.
QString isoTime(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    // The sign is written separately, so the parts are taken from the absolute value: -12600
    // seconds give 210 minutes, hence 3 and 30, and the text ends in "-03:30".
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    // The clock time stays in the zone of `time` itself, which is what the appended offset belongs
    // to.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A whole number from `lowest` to `highest` as a record writes it; nothing for anything else
// (a text, a fraction, a number out of range), which no version writes.
std::optional<qint64> wholeOf(const QJsonValue& value, qint64 lowest, qint64 highest)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= double(lowest) && number <= double(highest)) || number != std::floor(number))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Sizes and counts up to 2^53, where doubles stop holding every whole number.
qint64 sizeOf(const QJsonValue& value)
{
    return wholeOf(value, 0, qint64(1) << 53).value_or(-1);
}

} // namespace

bool TransferRecord::succeeded() const
{
    // Asks whether the archive arrived, not whether everything went well: a failed notification
    // still counts. The overdue warning and the search for failed unattended runs both build on
    // this.
    return outcome == QLatin1String(record::kOutcomeDelivered) ||
           outcome == QLatin1String(record::kOutcomeNotificationFailed);
}

QJsonObject TransferRecord::toJson() const
{
    QJsonArray tableArray;
    for (const RecordedTable& table : tables)
        tableArray.append(
            QJsonObject{{"name", table.name}, {"records", sizeOrNull(table.records)}});
    QJsonValue confirmed;
    if (confirmation)
        confirmed = QJsonObject{{"kind", confirmation->kind},
                                {"name", confirmation->name},
                                {"size", sizeOrNull(confirmation->size)},
                                {"hashKind", orNull(confirmation->hashKind)},
                                {"storedDirectly", confirmation->storedDirectly}};
    return QJsonObject{
        {"runId", runId},
        {"started", isoTime(started)},
        {"ended", orNull(isoTime(ended))},
        {"computer", computer},
        {"user", user},
        {"programVersion", programVersion},
        {"root", root},
        {"dataSet", dataSet},
        {"copy", QJsonObject{{"mode", copyMode},
                             {"startDate", dateOrNull(startDate)},
                             {"endDate", dateOrNull(endDate)}}},
        {"tables", tableArray},
        {"archive", QJsonObject{{"name", orNull(archiveName)},
                                {"size", sizeOrNull(archiveSize)},
                                {"sha256", orNull(archiveSha256)},
                                // Only an archive that was made has a cipher.
                                {"encryption",
                                 archiveSize < 0 ? QJsonValue() : QJsonValue(archiveEncryption)}}},
        {"delivery",
         hostKey.isEmpty()
             ? QJsonObject{{"route", route}, {"confirmation", confirmed}, {"tries", tries}}
             : QJsonObject{{"route", route},
                           {"confirmation", confirmed},
                           {"tries", tries},
                           {"hostKey", hostKey}}},
        {"notification", notification},
        {"outcome", outcome},
        {"exitCode", exitCode ? QJsonValue(*exitCode) : QJsonValue()},
        {"unattended", unattended},
        {"failureMail", orNull(failureMail)},
        {"failure", orNull(failure)},
        {"progress", QJsonArray::fromStringList(progress)},
    };
}

QByteArray TransferRecord::toJsonLine() const
{
    // JSON escapes line feeds inside strings, so even a failure text of several lines stays on one
    // line, and the added line feed is the only one. The readers' text searches depend on the
    // compact form.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<TransferRecord> TransferRecord::fromJson(const QJsonObject& o)
{
    TransferRecord r;
    r.started = startOf(o);
    if (!r.started.isValid())
        return std::nullopt;
    r.runId = o.value("runId").toString();
    r.ended = QDateTime::fromString(o.value("ended").toString(), Qt::ISODate);
    r.computer = o.value("computer").toString();
    r.user = o.value("user").toString();
    r.programVersion = o.value("programVersion").toString();
    r.root = o.value("root").toString();
    r.dataSet = o.value("dataSet").toString();
    const QJsonObject copy = o.value("copy").toObject();
    r.copyMode = copy.value("mode").toString();
    r.startDate = QDate::fromString(copy.value("startDate").toString(), Qt::ISODate);
    r.endDate = QDate::fromString(copy.value("endDate").toString(), Qt::ISODate);
    for (const QJsonValue& table : o.value("tables").toArray()) {
        const QJsonObject t = table.toObject();
        r.tables.push_back({t.value("name").toString(), sizeOf(t.value("records"))});
    }
    const QJsonObject archive = o.value("archive").toObject();
    r.archiveName = archive.value("name").toString();
    r.archiveSize = sizeOf(archive.value("size"));
    r.archiveSha256 = archive.value("sha256").toString();
    r.archiveEncryption =
        archive.value("encryption").toString(QString::fromLatin1(record::kEncryptionTraditional));
    const QJsonObject delivery = o.value("delivery").toObject();
    r.route = delivery.value("route").toString();
    r.hostKey = delivery.value("hostKey").toString();
    if (const QJsonValue c = delivery.value("confirmation"); c.isObject()) {
        const QJsonObject confirmed = c.toObject();
        r.confirmation = RecordedConfirmation{
            confirmed.value("kind").toString(), confirmed.value("name").toString(),
            sizeOf(confirmed.value("size")), confirmed.value("hashKind").toString(),
            confirmed.value("storedDirectly").toBool()};
    }
    r.tries = delivery.value("tries").toInt();
    r.notification = o.value("notification").toString();
    r.outcome = o.value("outcome").toString();
    if (const std::optional<qint64> code = wholeOf(o.value("exitCode"), INT_MIN, INT_MAX))
        r.exitCode = static_cast<int>(*code);
    // Only `tovo --run` gave an exit code before the field was written.
    const QJsonValue unattended = o.value("unattended");
    r.unattended = unattended.isBool() ? unattended.toBool() : r.exitCode.has_value();
    r.failure = o.value("failure").toString();
    r.failureMail = o.value("failureMail").toString();
    for (const QJsonValue line : o.value("progress").toArray())
        r.progress.append(line.toString());
    return r;
}

QDateTime TransferRecord::startOf(const QJsonObject& o)
{
    if (o.value("runId").toString().isEmpty())
        return {};
    return QDateTime::fromString(o.value("started").toString(), Qt::ISODate);
}

} // namespace tovo
