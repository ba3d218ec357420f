/*
 * Turns a transfer schedule into the text a scheduler takes, and reads it back from that text. The
 * writers for systemd, cron and Windows share scheduleId for the name, scheduledArguments for the
 * command and an identity that holds root and data set percent-encoded; each adds the quoting its
 * scheduler undoes. The readers take the names from the identity and the time and days from the
 * scheduler's own fields, so a writer's format and its reader must change together. The writers
 * refuse nothing: scheduleNamesProblem has to be asked first.
 */
#include "tovo/schedule/ScheduleTexts.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tovo {

namespace {

// The pattern in readIdentity spells this word out again, so both must change together; schedules
// already set under the old word would then no longer be read.
const QString kMarker = QStringLiteral("tovo-schedule");

// "root=... dataSet=..." with both percent-encoded, so that blanks and any other character
// of a path survive every scheduler's format.
QString identity(const TransferSchedule& schedule)
{
    // One arg call with several strings does not look for place markers in what it has inserted.
    // Chained calls would: a "/" is encoded as "%2F", and its "%2" would be taken for the second
    // marker.
    return QStringLiteral("%1 root=%2 dataSet=%3")
        .arg(kMarker, QString::fromLatin1(QUrl::toPercentEncoding(schedule.root)),
             QString::fromLatin1(QUrl::toPercentEncoding(schedule.dataSet)));
}

// The root and data set of an identity anywhere in `text`; false when there is none.
bool readIdentity(const QString& text, TransferSchedule& schedule)
{
    // Percent-encoding leaves letters, digits and "-._~" as they are.
    static const QRegularExpression pattern(
        QStringLiteral("tovo-schedule root=([A-Za-z0-9%._~-]*) dataSet=([A-Za-z0-9%._~-]*)"));
    // The first match counts. A value ends at the first character outside the set, such as a line
    // end or the ")" that follows the identity in a task's description.
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    // The schedule is touched only after a match, so a text without an identity leaves it as it
    // was.
    schedule.root = QUrl::fromPercentEncoding(m.captured(1).toLatin1());
    schedule.dataSet = QUrl::fromPercentEncoding(m.captured(2).toLatin1());
    return true;
}

// A word of a systemd command line or assignment: in double quotes, with the characters
// systemd reads itself escaped: "%" specifiers everywhere, "$" variables only in a command
// line (an assignment takes "$" as it is).
QString systemdQuoted(QString text, bool commandLine)
{
    // Backslashes go first, because the next step adds some of its own. The text a"b becomes a\"b;
    // in the other order it would become a\\"b, and the quote would close the word.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    text.replace(u'%', QStringLiteral("%%"));
    if (commandLine)
        text.replace(u'$', QStringLiteral("$$"));
    return u'"' + text + u'"';
}

// A free text of a unit (Description=), where systemd reads only its "%" specifiers.
QString systemdText(QString text)
{
    return text.replace(u'%', QStringLiteral("%%"));
}

// A word for the shell that cron starts: in single quotes. Cron reads "%" as its line break
// unless a backslash stands before it, and a backslash of the text itself just before the
// "%" would be taken for that escape: so each "%" stands outside the quotes, as "\%".
QString shellQuoted(QString text)
{
    // Quotes go first, because the next step adds quotes that must stay bare. A quote closes the
    // word, stands escaped and opens the word again: it's becomes 'it'\''s', and 5% a becomes
    // '5'\%' a'.
    text.replace(u'\'', QStringLiteral("'\\''"));
    text.replace(u'%', QStringLiteral("'\\%'"));
    return u'\'' + text + u'\'';
}

// Keeps a name such as R&D or a "<" as text within its element instead of markup.
QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Two digits each, as in 02:30, which is the form scheduleFromSystemdTimer expects; an invalid
// time gives an empty text.
QString timeOfDay(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

} // namespace

// Names that lose their other characters are told apart by the hash: A.B and AB both give AB. The
// data set is trimmed in both parts, so blanks around it make no second schedule, while the root
// counts as given: /srv/K and /srv/K/ get different names. A data set without ASCII letters or
// digits leaves only the hash after two hyphens.
QString scheduleId(const QString& root, const QString& dataSet)
{
    QString name;
    for (const QChar c : dataSet.trimmed())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c.toUpper();
    // The line break between the two is refused in either by scheduleNamesProblem, so no other
    // pair of accepted names gives the same input. Changing this input renames every schedule, and
    // those already set would no longer be found for replacing or removing.
    const QByteArray hash = QCryptographicHash::hash((root + u'\n' + dataSet.trimmed()).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(8);
    return QStringLiteral("tovo-prenos-") + name + u'-' + QString::fromLatin1(hash);
}

// Goes through the names in table order and returns the first problem found, looking for a control
// character before a "%" within each name.
QString scheduleNamesProblem(const TransferSchedule& schedule, const ScheduleProgram& program,
                             bool taskScheduler)
{
    // Tab, line feed and carriage return are of category Other_Control; the two Unicode separators
    // have categories of their own and must be named.
    const auto isControl = [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    };
    const struct
    {
        // Refers to the caller's arguments, which outlive this table.
        const QString& text;
        const char* what;
        bool inTask; // a task is handed no VERANT
    } names[] = {
        {schedule.root, "pot do podatkov", true},
        {schedule.dataSet, "ime mape podatkov", true},
        {program.path, "pot do programa", true},
        {program.verant, "seznam poti VERANT", false},
    };
    const QString remedy = QStringLiteral(" Mapo preimenujte ali prenos zaženite ročno.");
    for (const auto& name : names) {
        if (std::any_of(name.text.begin(), name.text.end(), isControl))
            return QString::fromUtf8(name.what) +
                   QStringLiteral(" vsebuje kontrolni znak (na primer prelom vrstice), ki ga "
                                  "urnik ne more prenesti.") +
                   remedy;
        // systemd and cron both have an escape for "%", which systemdQuoted and shellQuoted write,
        // so there the character passes.
        if (taskScheduler && name.inTask && name.text.contains(u'%'))
            return QString::fromUtf8(name.what) +
                   QStringLiteral(" vsebuje znak »%«, ki ga Razporejevalnik opravil v sistemu "
                                  "Windows bere kot začetek imena spremenljivke.") +
                   remedy;
    }
    return {};
}

// The timer's and the task's descriptions take this text without escaping, so it must stay free of
// "%", "<" and "&".
QString scheduleText(const TransferSchedule& schedule)
{
    return (schedule.workingDaysOnly ? QStringLiteral("vsak delavnik ob ")
                                     : QStringLiteral("vsak dan ob ")) +
           timeOfDay(schedule.time);
}

QString scheduleListLine(const TransferSchedule& schedule)
{
    return QStringLiteral("%1 – %2 (%3)")
        .arg(schedule.dataSet.trimmed(), scheduleText(schedule), schedule.root);
}

QString scheduleNotice(bool runsMissedLater)
{
    return QStringLiteral("Računalnik mora biti ob tem času vklopljen. ") +
           (runsMissedLater
                ? QStringLiteral("Če je takrat izklopljen, se prenos opravi, ko ga naslednjič "
                                 "vklopite.")
                : QStringLiteral("Če je takrat izklopljen, prenos izpade in se opravi šele ob "
                                 "naslednjem času iz urnika."));
}

// Plain words, which each writer quotes in its own way. The data set is trimmed as in scheduleId,
// while identity keeps it as given.
QStringList scheduledArguments(const TransferSchedule& schedule)
{
    // The run's own log (--log-file) joins these arguments here once the program has one.
    return {QStringLiteral("--run"), QStringLiteral("--root"), schedule.root,
            QStringLiteral("--data-set"), schedule.dataSet.trimmed()};
}

QString systemdServiceText(const TransferSchedule& schedule, const ScheduleProgram& program)
{
    // Each word is quoted alone, so that systemd splits the line into exactly the program and
    // these arguments.
    QStringList words{systemdQuoted(program.path, true)};
    for (const QString& argument : scheduledArguments(schedule))
        words << systemdQuoted(argument, true);
    // The whole assignment stands in one pair of quotes, so a blank in VERANT does not start a
    // second variable. The first line is a comment to systemd, so the "%" of the identity needs no
    // doubling there.
    return QStringLiteral("# %1\n"
                          "[Unit]\n"
                          "Description=tovo: prenos podatkov %2\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "Environment=%3\n"
                          "ExecStart=%4\n")
        .arg(identity(schedule), systemdText(schedule.dataSet.trimmed()),
             systemdQuoted(QStringLiteral("VERANT=") + program.verant, false), words.join(u' '));
}

QString systemdTimerText(const TransferSchedule& schedule)
{
    // A schedule at 02:30 on working days gives "Mon..Fri *-*-* 02:30:00", a daily one "*-*-*
    // 02:30:00"; the blank after Fri therefore belongs to the inserted prefix. Unit= must be the
    // name under which SystemdScheduler writes the service file.
    return QStringLiteral("# %1\n"
                          "[Unit]\n"
                          "Description=tovo: prenos podatkov %2, %3\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=%4*-*-* %5:00\n"
                          "Persistent=true\n"
                          "Unit=%6.service\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(identity(schedule), systemdText(schedule.dataSet.trimmed()), scheduleText(schedule),
             schedule.workingDaysOnly ? QStringLiteral("Mon..Fri ") : QString(),
             timeOfDay(schedule.time), scheduleId(schedule.root, schedule.dataSet));
}

QString cronLine(const TransferSchedule& schedule, const ScheduleProgram& program)
{
    const QString id = scheduleId(schedule.root, schedule.dataSet);
    // The rest of the words are the command that flock runs while it holds the lock. The id has
    // only ASCII letters, digits and hyphens, so it can stand in double quotes, where the shell
    // still fills in $d.
    QStringList words{QStringLiteral("flock"), QStringLiteral("-n"),
                      QStringLiteral("\"$d/") + id + QStringLiteral(".lock\""),
                      shellQuoted(program.path)};
    for (const QString& argument : scheduledArguments(schedule))
        words << shellQuoted(argument);
    // The lock lives in a folder of the user's own: the runtime folder where cron has one, else
    // the state folder, made for the user alone; a name in /tmp anyone could take first.
    return QStringLiteral("%1 %2 * * %3 d=\"${XDG_RUNTIME_DIR:-$HOME/.local/state/tovo}\"; "
                          "mkdir -p -m 700 \"$d\" && VERANT=%4 %5 >/dev/null 2>&1 # %6 %7")
        .arg(schedule.time.minute())
        .arg(schedule.time.hour())
        .arg(schedule.workingDaysOnly ? QStringLiteral("1-5") : QStringLiteral("*"),
             shellQuoted(program.verant), words.join(u' '), id,
             // cron reads "%" in a comment as well
             identity(schedule).replace(u'%', QStringLiteral("\\%")));
}

QString windowsCommandLine(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments) {
        // Without a blank, tab or quote an argument goes in unchanged, backslashes included. An
        // empty one needs its quotes, or it would vanish from the line.
        if (!argument.isEmpty() &&
            !argument.contains(QRegularExpression(QStringLiteral("[ \t\"]")))) {
            quoted << argument;
            continue;
        }
        // Backslashes count only before a quote: there, and at the end before the closing
        // quote, each is doubled.
        QString word = QStringLiteral("\"");
        // Backslashes met since the last other character, held back until it is known what follows
        // them.
        int backslashes = 0;
        for (const QChar c : argument) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            if (c == u'"') {
                // Twice the run, and one more to escape the quote itself: one backslash and a
                // quote become three backslashes and a quote.
                word += QString(backslashes * 2 + 1, u'\\');
                word += c;
            } else {
                // Before an ordinary character backslashes stand for themselves, so C:\My Data
                // keeps its single one.
                word += QString(backslashes, u'\\');
                word += c;
            }
            backslashes = 0;
        }
        word += QString(backslashes * 2, u'\\');
        word += u'"';
        quoted << word;
    }
    return quoted.join(u' ');
}

// The arguments are quoted for the command line first and escaped for XML second, since the reader
// undoes the two in the opposite order. The identity and scheduleText hold no character that XML
// reserves.
QString windowsTaskXml(const TransferSchedule& schedule, const ScheduleProgram& program,
                       const QString& user)
{
    // A start in the past: the trigger fires at that time of day from now on.
    const QString start =
        QStringLiteral("2000-01-01T") + schedule.time.toString(QStringLiteral("HH:mm:00"));
    // scheduleFromTaskXml tells working days from daily runs by the ScheduleByWeek element alone.
    const QString trigger =
        schedule.workingDaysOnly
            ? QStringLiteral("<ScheduleByWeek><WeeksInterval>1</WeeksInterval><DaysOfWeek>"
                             "<Monday /><Tuesday /><Wednesday /><Thursday /><Friday />"
                             "</DaysOfWeek></ScheduleByWeek>")
            : QStringLiteral("<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>");
    // Cut before the last separator of either kind: C:\tovo\tovo.exe gives C:\tovo.
    QString folder = program.path;
    folder.truncate(std::max(folder.lastIndexOf(u'\\'), folder.lastIndexOf(u'/')));
    // ExecutionTimeLimit PT12H makes Windows end a run after twelve hours. With both battery
    // settings false, a laptop on battery starts a run and carries on with it.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                          "<Task version=\"1.2\" "
                          "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
                          "  <RegistrationInfo>\r\n"
                          "    <Description>tovo: prenos podatkov %1, %2 (%3)</Description>\r\n"
                          "  </RegistrationInfo>\r\n"
                          "  <Triggers>\r\n"
                          "    <CalendarTrigger>\r\n"
                          "      <StartBoundary>%4</StartBoundary>\r\n"
                          "      <Enabled>true</Enabled>\r\n"
                          "      %5\r\n"
                          "    </CalendarTrigger>\r\n"
                          "  </Triggers>\r\n"
                          "  <Principals>\r\n"
                          "    <Principal id=\"Author\">\r\n"
                          "      <UserId>%6</UserId>\r\n"
                          "      <LogonType>S4U</LogonType>\r\n"
                          "      <RunLevel>LeastPrivilege</RunLevel>\r\n"
                          "    </Principal>\r\n"
                          "  </Principals>\r\n"
                          "  <Settings>\r\n"
                          "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
                          "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
                          "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
                          "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
                          "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\r\n"
                          "    <ExecutionTimeLimit>PT12H</ExecutionTimeLimit>\r\n"
                          "    <Enabled>true</Enabled>\r\n"
                          "  </Settings>\r\n"
                          "  <Actions Context=\"Author\">\r\n"
                          "    <Exec>\r\n"
                          "      <Command>%7</Command>\r\n"
                          "      <Arguments>%8</Arguments>\r\n"
                          "      <WorkingDirectory>%9</WorkingDirectory>\r\n"
                          "    </Exec>\r\n"
                          "  </Actions>\r\n"
                          "</Task>\r\n")
        .arg(xmlEscaped(schedule.dataSet.trimmed()), scheduleText(schedule), identity(schedule),
             start, trigger, xmlEscaped(user), xmlEscaped(program.path),
             xmlEscaped(windowsCommandLine(scheduledArguments(schedule))), xmlEscaped(folder));
}

// Both the identity and the OnCalendar line must be found. Digits that make no time, such as
// 25:00, also end in an invalid time, so callers need only that one check.
TransferSchedule scheduleFromSystemdTimer(const QString& timerText)
{
    TransferSchedule schedule;
    // OnCalendar stands inside a longer text, so "^" and "$" have to match at each line.
    static const QRegularExpression calendar(
        QStringLiteral("^OnCalendar=(Mon\\.\\.Fri )?\\*-\\*-\\* (\\d\\d):(\\d\\d):00$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = calendar.match(timerText);
    if (!readIdentity(timerText, schedule) || !m.hasMatch())
        return {};
    schedule.workingDaysOnly = !m.captured(1).isEmpty();
    schedule.time = QTime(m.captured(2).toInt(), m.captured(3).toInt());
    return schedule;
}

TransferSchedule scheduleFromCronLine(const QString& line)
{
    TransferSchedule schedule;
    static const QRegularExpression fields(QStringLiteral("^(\\d+) (\\d+) \\* \\* (\\*|1-5) "));
    const QRegularExpressionMatch m = fields.match(line);
    // The identity follows the last "#", since a "#" in a path is encoded there as "%23". Cron's
    // backslashes must go before the percent-decoding.
    if (!m.hasMatch() ||
        !readIdentity(
            line.mid(line.lastIndexOf(u'#')).replace(QStringLiteral("\\%"), QStringLiteral("%")),
            schedule))
        return {};
    schedule.time = QTime(m.captured(2).toInt(), m.captured(1).toInt());
    schedule.workingDaysOnly = m.captured(3) == u"1-5";
    return schedule;
}

// Searches for a few pieces of text instead of parsing the XML, so line breaks and indentation
// between elements do not matter.
TransferSchedule scheduleFromTaskXml(const QString& xml)
{
    TransferSchedule schedule;
    // The date is skipped, and "[^T<]*" keeps the search within the element.
    static const QRegularExpression start(
        QStringLiteral("<StartBoundary>[^T<]*T(\\d\\d):(\\d\\d)"));
    const QRegularExpressionMatch m = start.match(xml);
    if (!m.hasMatch() || !readIdentity(xml, schedule))
        return {};
    schedule.time = QTime(m.captured(1).toInt(), m.captured(2).toInt());
    schedule.workingDaysOnly = xml.contains(QStringLiteral("<ScheduleByWeek>"));
    return schedule;
}

} // namespace tovo
