#pragma once
// The texts of the notification that tells the accounting service that new data wait on
// its FTP server: the short one handed to the mail client and the HTML one sent over SMTP.
// Both write dates and times the same way.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace tovo {

// "dd.mm.yyyy", for example 05.03.2024.
QString notificationDate(const QDate& date);

// Two-digit hour (0 to 23), minute and second separated by the workstation's time
// separator, for example 07:08:09.
QString notificationTime(const QTime& time);

// The separator between hours and minutes of a time format in QLocale's notation
// ("HH.mm.ss" gives "."); ":" when the format has none that can stand between digits.
QString timeSeparatorOf(const QString& timeFormat);

// The mail-client form: its subject and its one-line text.
QString mailClientNotificationSubject(const QString& dataSetName);
QString mailClientNotificationText(const QString& dataSetName, const QDateTime& now);

// The SMTP form: "Podatki stranke <company>, izdani do <end date>".
QString smtpNotificationSubject(const QString& companyName, const QString& endDateText);

// The HTML text of the SMTP form. The company name is HTML-escaped: a name such as
// "A&B <d.o.o.>" would otherwise break the markup or hide part of the text.
QString smtpNotificationHtml(const QString& companyName, const QString& endDateText,
                             const QDateTime& now);

} // namespace tovo
