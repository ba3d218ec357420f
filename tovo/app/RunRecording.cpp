/*
 * Turns what a finished run returned into one record and stores it. RecordingOperator passes the
 * run's messages on to the person's operator and keeps a copy of their texts. recordOfRun()
 * combines such texts with the run's result, session and settings, and keepRecord() writes the
 * record to the history and the report. Enum values become the record's fixed words in small
 * switch functions, and the failure and progress texts go through withoutAccountData() first.
 */
#include "tovo/app/RunRecording.h"

#include "platform/Paths.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferSession.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/history/TransferHistory.h"
#include "tovo_version.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <cstdio>

namespace tovo {

namespace {

// recordOfRun() leaves out a told text only when it equals this one exactly, so the two must
// change together with the message the run shows.
const QString kSucceeded = QStringLiteral("Prepis podatkov je uspešno končan.");

// The run's own outcome decides first: a cancelled run stays cancelled whatever the archive says,
// and any other run that was not handed over is an error. The archive counts for HandedOver alone,
// where NotMade is an error too.
QString outcomeWord(RunOutcome run, ArchiveOutcome archive)
{
    if (run == RunOutcome::Cancelled)
        return QLatin1String(record::kOutcomeCancelled);
    if (run != RunOutcome::HandedOver)
        return QLatin1String(record::kOutcomeError);
    switch (archive) {
    case ArchiveOutcome::Delivered:
        return QLatin1String(record::kOutcomeDelivered);
    case ArchiveOutcome::NotificationFailed:
        return QLatin1String(record::kOutcomeNotificationFailed);
    case ArchiveOutcome::NotDelivered:
        return QLatin1String(record::kOutcomeNotDelivered);
    case ArchiveOutcome::MailNotHandedOver:
        return QLatin1String(record::kOutcomeMailNotHandedOver);
    case ArchiveOutcome::Damaged:
        return QLatin1String(record::kOutcomeDamaged);
    case ArchiveOutcome::DeliveredIncomplete:
        return QLatin1String(record::kOutcomeDeliveredIncomplete);
    case ArchiveOutcome::NotMade:
        break;
    }
    return QLatin1String(record::kOutcomeError);
}

// How the record names the way the final name of an upload was seen.
QString seenByWord(NameSeenBy seenBy)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point at a
    // new one; Listing ends at the return below.
    switch (seenBy) {
    case NameSeenBy::Size:
        return QStringLiteral("size");
    case NameSeenBy::NameList:
        return QStringLiteral("nameList");
    case NameSeenBy::Listing:
        break;
    }
    return QStringLiteral("listing");
}

QString routeWord(DeliveryRoute route)
{
    switch (route) {
    case DeliveryRoute::Ftp:
        return QLatin1String(record::kRouteFtp);
    case DeliveryRoute::Sftp:
        return QLatin1String(record::kRouteSftp);
    case DeliveryRoute::MailClient:
        return QLatin1String(record::kRouteMailClient);
    case DeliveryRoute::MailHelper:
        return QLatin1String(record::kRouteMailHelper);
    case DeliveryRoute::None:
        break;
    }
    return QLatin1String(record::kRouteNone);
}

QString notificationWord(NotificationState state)
{
    switch (state) {
    case NotificationState::Sent:
        return QLatin1String(record::kNotificationSent);
    case NotificationState::Refused:
        return QLatin1String(record::kNotificationRefused);
    case NotificationState::NotAsked:
        break;
    }
    return QLatin1String(record::kNotificationNotAsked);
}

QString userName()
{
    // USERNAME is what Windows sets, USER and LOGNAME are the Unix names; the first that is not
    // empty wins.
    for (const char* name : {"USERNAME", "USER", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    // The name of the home folder, which is the user's own on every workstation we know.
    return QDir::home().dirName();
}

// Every piece of the accounts and of the transfer code taken out of a text the clerk saw:
// secrets wherever they stand, names and numbers where they stand as a word of their own.
QString withoutAccountData(QString text, const TransferSession& session,
                           const TransferSettings& settings)
{
    const QString hidden = QStringLiteral("…");
    QStringList anywhere{session.accounts.ftp.password, session.accounts.smtp.password,
                         settings.transferCode};
    // The code is hidden in its unscrambled form as well, if the installation has a key for it.
    // session.install must be set whenever there is a transfer code.
    if (!settings.transferCode.isEmpty()) {
        if (const auto key = session.install->scrambleKey(); key)
            anywhere.append(unscrambleText(settings.transferCode, *key));
    }
    // These are short or common enough to be part of other words, so they are matched as whole
    // words: port 21 must not cut into 2100.
    const QStringList asWords{session.accounts.ftp.host,  session.accounts.ftp.user,
                              session.accounts.ftp.port,  session.accounts.ftp.folder,
                              session.accounts.smtp.host, session.accounts.smtp.user,
                              session.accounts.smtp.port};
    for (const QString& secret : anywhere) {
        // A blank secret would match all over the text and is skipped.
        if (!secret.trimmed().isEmpty())
            text.replace(secret, hidden);
    }
    for (const QString& name : asWords) {
        if (name.trimmed().isEmpty())
            continue;
        // The name may not follow a word character or a dot, nor run on into a word character: 21
        // is hidden in "host:21" but stays in "2100" and "1.21". A dot may follow, so a name that
        // ends a sentence is found. Escaping makes the dots of a host name match dots only.
        const QRegularExpression word(QStringLiteral("(?<![\\w.])") +
                                      QRegularExpression::escape(name) +
                                      QStringLiteral("(?![\\w])"));
        text.replace(word, hidden);
    }
    return text;
}

// The tables, the archive and its delivery, as the run's steps returned them.
void addArchiveAndDelivery(TransferRecord& r, const RunResult& result)
{
    for (const CopiedTable& table : result.tables)
        r.tables.push_back({table.name, table.records});
    const ArchiveResult& archive = result.archive;
    r.archiveName = archive.archiveName;
    r.archiveSize = archive.archiveSize;
    r.archiveSha256 = archive.archiveSha256;
    r.archiveEncryption = archiveCipherWord(archive.cipher);

    const DeliveryFacts& delivery = archive.delivery;
    r.route = routeWord(delivery.route);
    r.hostKey = delivery.hostKeyFingerprint;
    // The record gets a confirmation only for a confirmed delivery; its checksum name is empty
    // when the confirmation carries no checksum.
    if (delivery.confirmed) {
        const UploadConfirmation& seen = delivery.confirmation;
        r.confirmation = RecordedConfirmation{
            seenByWord(seen.seenBy), seen.name, seen.size,
            seen.checksum ? QString::fromLatin1(checksumKindName(*seen.checksum)) : QString(),
            seen.storedDirectly};
    }
    r.tries = delivery.tries;
    r.notification = notificationWord(delivery.notification);
    // Replaces the outcome that recordOfRun() set for a run without an archive.
    r.outcome = outcomeWord(result.outcome, archive.outcome);
}

} // namespace

void RecordingOperator::showMessage(const QString& text)
{
    // Kept before it is passed on, so the text is already recorded while the person's operator
    // shows it.
    m_told.append(text);
    m_inner.showMessage(text);
}

void RecordingOperator::reportError(const QString& text)
{
    m_told.append(text);
    m_inner.reportError(text);
}

void RecordingOperator::showFailure(const QString& text, const platform::Status& cause)
{
    // Only the text is kept here; recordOfRun() takes the technical detail from the run's result.
    m_told.append(text);
    m_inner.showFailure(text, cause);
}

void RecordingOperator::reportFailure(const platform::Status& cause)
{
    m_told.append(QString::fromStdString(cause.message()));
    m_inner.reportFailure(cause);
}

// Fills the fields every run has, then those of the archive step if it was reached, and last the
// texts. The session, settings and result pointers in the facts are null by default and are
// followed at once, so the caller must set all three.
TransferRecord recordOfRun(const RunFacts& facts)
{
    const TransferSession& session = *facts.session;
    const TransferSettings& settings = *facts.settings;
    const TransferRun& run = session.run;
    const RunResult& result = *facts.result;
    TransferRecord r;
    r.runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.started = facts.started;
    r.ended = facts.ended;
    r.computer = QSysInfo::machineHostName();
    r.user = userName();
    r.programVersion = QStringLiteral(TOVO_FILE_VERSION);
    r.root = session.root;
    r.dataSet = session.dataSet.trimmed();
    r.copyMode = QLatin1String(settings.copyWhole ? record::kCopyWhole : record::kCopyDates);
    // The start date stays unset for a whole copy and for a date that is not after dayZero().
    if (!settings.copyWhole && settings.startDate > dayZero())
        r.startDate = settings.startDate;
    // A text that does not fit yyyyMMdd gives an invalid QDate, not an error.
    r.endDate = QDate::fromString(run.endDate, QStringLiteral("yyyyMMdd"));
    // Route, notification and outcome get the values of a run that ended before the archive step;
    // addArchiveAndDelivery() overwrites all three.
    r.route = QLatin1String(record::kRouteNone);
    r.notification = QLatin1String(record::kNotificationNotAsked);
    r.outcome = outcomeWord(result.outcome, ArchiveOutcome::NotMade);
    r.exitCode = facts.exitCode;
    r.unattended = facts.unattended;
    if (result.reachedArchiveStep)
        addArchiveAndDelivery(r, result);

    // A delivered archive whose notification, if any, went has nothing to report.
    if (r.outcome != QLatin1String(record::kOutcomeDelivered) ||
        r.notification == QLatin1String(record::kNotificationRefused)) {
        QStringList failure;
        // Why no delivery took the archive comes before the message that says it did not.
        if (result.reachedArchiveStep && !result.archive.delivery.reason.isEmpty())
            failure.append(result.archive.delivery.reason);
        for (const QString& text : facts.told) {
            // Carriage returns become line feeds, so the joined failure text has one kind of line
            // break.
            if (text != kSucceeded)
                failure.append(QString(text).replace(u'\r', u'\n'));
        }
        // What the system or a library said in its own words is kept here only, after the
        // clerk's text; the clerk never sees it.
        if (!result.failure.detail().empty())
            failure.append(QString::fromStdString(result.failure.detail()));
        // The account data is taken out after joining, so the delivery's reason and the library's
        // own words are covered as well as the told texts.
        r.failure = withoutAccountData(failure.join(u'\n'), session, settings);
    }
    // Progress is recorded for successful runs too, unlike the failure text.
    for (const QString& line : facts.progress)
        r.progress.append(withoutAccountData(line, session, settings));
    return r;
}

QString historyPathOf(const TransferSession& session)
{
    // Joined without a separator, so the session's root has to end with one.
    return historyPath(session.root + session.dataSet);
}

void keepRecord(const TransferRecord& record, const QString& historyFile, const QString& reportPath,
                RunOperator& op)
{
    // An empty path skips its file. The two files are independent: a history that cannot be
    // written costs a warning, and the report is still tried.
    if (!historyFile.isEmpty() && !appendToHistory(historyFile, record))
        op.showWarning(
            QStringLiteral("Opozorilo: zapisa o tem prenosu ni bilo mogoče dodati v zgodovino "
                           "prenosov %1.")
                .arg(historyFile));
    if (!reportPath.isEmpty()) {
        const QByteArray report = QJsonDocument(record.toJson()).toJson(QJsonDocument::Indented);
        if (!platform::writeFileAtomically(reportPath.toStdString(),
                                           std::string_view(report.data(), report.size())))
            op.showWarning(
                QStringLiteral("Opozorilo: poročila o prenosu ni bilo mogoče zapisati v %1.")
                    .arg(reportPath));
    }
}

} // namespace tovo
