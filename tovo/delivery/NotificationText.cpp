/*
 * Builds the wording of the upload notification in two forms, plain text for the mail client and
 * HTML for SMTP. Both forms take their date and time from notificationDate and notificationTime,
 * so the two always look alike. The functions only turn arguments into strings; the one thing kept
 * between calls is the time separator.
 */
#include "tovo/delivery/NotificationText.h"

#include <QLocale>

namespace tovo {

namespace {

QString twoDigits(int value)
{
    // The width of 2 is a minimum: 7 becomes "07", 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString notificationDate(const QDate& date)
{
    // Capital MM is the month in Qt's notation; an invalid date gives an empty string.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString timeSeparatorOf(const QString& timeFormat)
{
    // Finds the first hour field in either case, skips its whole run of h's and judges the one
    // character after it: "H:mm" gives ":", while "HHmm" stops at the letter m and falls back to
    // ":".
    const qsizetype hour = timeFormat.indexOf(u'h', 0, Qt::CaseInsensitive);
    if (hour >= 0) {
        qsizetype after = hour;
        while (after < timeFormat.size() && timeFormat.at(after).toLower() == u'h')
            ++after;
        if (after < timeFormat.size()) {
            const QChar ch = timeFormat.at(after);
            // Letters are fields, a quote starts literal text, blanks separate words:
            // none of them is a time separator.
            if (!ch.isLetterOrNumber() && !ch.isSpace() && ch != u'\'')
                return QString(ch);
        }
    }
    return QStringLiteral(":");
}

QString notificationTime(const QTime& time)
{
    // Read from the system locale once, at the first call, so a separator changed while the
    // program runs shows only after a restart.
    static const QString separator =
        timeSeparatorOf(QLocale::system().timeFormat(QLocale::LongFormat));
    return twoDigits(time.hour()) + separator + twoDigits(time.minute()) + separator +
           twoDigits(time.second());
}

QString mailClientNotificationSubject(const QString& dataSetName)
{
    return QStringLiteral("Na FTP so prepisani podatki od ") + dataSetName;
}

QString mailClientNotificationText(const QString& dataSetName, const QDateTime& now)
{
    return notificationDate(now.date()) + u' ' + notificationTime(now.time()) +
           QStringLiteral(": na FTP so prepisani podatki od ") + dataSetName;
}

QString smtpNotificationSubject(const QString& companyName, const QString& endDateText)
{
    // A subject is plain text, so the name goes in unescaped; escaping would show "A&amp;B" to the
    // reader.
    return QStringLiteral("Podatki stranke ") + companyName + QStringLiteral(", izdani do ") +
           endDateText;
}

QString smtpNotificationHtml(const QString& companyName, const QString& endDateText,
                             const QDateTime& now)
{
    // Only the two values passed in are escaped, each on its own; escaping the joined text would
    // turn the <br/> tags into visible characters.
    return QStringLiteral("Datum: ") + notificationDate(now.date()) + QStringLiteral("<br/>") +
           QStringLiteral("Ura: ") + notificationTime(now.time()) + QStringLiteral("<br/>") +
           QStringLiteral("<br/><br/>") +
           QStringLiteral("Na FTP strežnik so bili iz programa KARVEN prepisani podatki stranke ") +
           companyName.toHtmlEscaped() + QStringLiteral(", izdani do datuma ") +
           endDateText.toHtmlEscaped() + QStringLiteral(".") + QStringLiteral("<br/><br/>") +
           QStringLiteral("Opomba: to sporočilo je bilo poslano v imenu avtorja sporočila in "
                          "zato nanj ne odgovarjajte.<br/>") +
           QStringLiteral("Če menite, da vam je sporočilo posredovano pomotoma, se prosimo "
                          "obrnite na avtorja sporočila.");
}

} // namespace tovo
