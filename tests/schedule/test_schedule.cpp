// A scheduled transfer as each scheduler is handed it: the systemd user timer and service,
// the crontab line (its command run by a real shell), the Windows task's XML and command
// line; and the schedulers behind their seam: set, shown, changed and removed, a refusal
// changing nothing. Nothing here touches the machine's own crontab, systemd or tasks.

#include "crontab_stand_in.h"
#include "tovo/schedule/CronScheduler.h"
#include "tovo/schedule/ScheduleTexts.h"
#include "tovo/schedule/SystemdScheduler.h"
#include "tovo/schedule/TaskScheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Names in failures as text, not as arrays of characters.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using tovo::ScheduleProgram;
using tovo::TransferSchedule;

// The time has hours and minutes only. The formats are read back to the minute, so a schedule with
// seconds would not compare equal after the round trip.
TransferSchedule schedule(const QString& root, const QString& dataSet, int hour, int minute,
                          bool workdays)
{
    return {root, dataSet, QTime(hour, minute), workdays};
}

// Roots and data sets whose characters each format treats as its own.
const TransferSchedule kAwkward[] = {
    schedule("/srv/KARVEN/", "FIRMA24.P", 2, 30, false),
    schedule("/srv/Moji podatki/KARVEN 100%/", "FIRMA24.P", 23, 5, true),
    schedule("/srv/a'b\"c$HOME\\d/", "DRUGA 18.G", 0, 0, false),
    schedule("/srv/x\\%y %n 50\\%%/", "NOVA %n$X.P", 12, 0, false),
    schedule("/srv/#!;&|<>*?~`(){}[] ČŠŽ/", "ŠOLA 1.P", 8, 15, true),
};

// Each field has its own EXPECT, so one failure shows everything that was lost. A failure is
// reported at these lines, which is why loops over several schedules set a SCOPED_TRACE with the
// root.
void expectSame(const TransferSchedule& back, const TransferSchedule& written)
{
    EXPECT_EQ(back.root, written.root);
    EXPECT_EQ(back.dataSet, written.dataSet);
    EXPECT_EQ(back.time, written.time);
    EXPECT_EQ(back.workingDaysOnly, written.workingDaysOnly);
}

// The id names unit files, lock files and tasks, so it must hold no blank, dot or quote from the
// data set's name, yet differ for equal names under two roots.
TEST(ScheduleTexts, TheIdIsSafeAndDiffersByRoot)
{
    const QString a = tovo::scheduleId("/srv/KARVEN/", "firma24.p");
    EXPECT_TRUE(a.startsWith("tovo-prenos-FIRMA24P-")) << a.toStdString();
    // After the upper-case name without its dot come 8 more characters. They change with the root,
    // as the next check shows for /srv/DRUGI/.
    EXPECT_EQ(a.size(), QString("tovo-prenos-FIRMA24P-").size() + 8);
    EXPECT_NE(a, tovo::scheduleId("/srv/DRUGI/", "firma24.p"));
    // Split at "-", the id has "tovo" as part 0, "prenos" as part 1 and the data set as part 2:
    // "DRUGA 18.G" loses its blank and its dot and becomes "DRUGA18G".
    EXPECT_EQ(tovo::scheduleId("/srv/a'b/", "DRUGA 18.G").section('-', 2, 2), "DRUGA18G");
    EXPECT_EQ(tovo::scheduleText(schedule("/k/", "F", 2, 5, false)), "vsak dan ob 02:05");
    EXPECT_EQ(tovo::scheduleText(schedule("/k/", "F", 17, 45, true)), "vsak delavnik ob 17:45");
}

// What "Urnik" and `tovo --schedule` both show of a schedule, and what it asks of the computer
// as its scheduler treats a missed run.
TEST(ScheduleTexts, TheListLineAndTheNoticeAreOneForTheWindowAndTheCommand)
{
    // The data set is given with a blank at its end, and the line shows it without: there is one
    // blank before the dash, not two.
    EXPECT_EQ(tovo::scheduleListLine(schedule("/srv/KARVEN/", "FIRMA24.P ", 2, 30, true)),
              QString::fromUtf8("FIRMA24.P – vsak delavnik ob 02:30 (/srv/KARVEN/)"));
    // True stands for a scheduler that makes up a missed run, as the timer does with
    // Persistent=true and the Windows task with StartWhenAvailable; false for one that lets it
    // lapse until the next time.
    EXPECT_EQ(tovo::scheduleNotice(true),
              QString::fromUtf8("Računalnik mora biti ob tem času vklopljen. Če je takrat "
                                "izklopljen, se prenos opravi, ko ga naslednjič vklopite."));
    EXPECT_EQ(tovo::scheduleNotice(false),
              QString::fromUtf8("Računalnik mora biti ob tem času vklopljen. Če je takrat "
                                "izklopljen, prenos izpade in se opravi šele ob naslednjem času "
                                "iz urnika."));
}

TEST(ScheduleTexts, SystemdTimerAndService)
{
    // The list of paths holds a blank, so the Environment= line below is right only if the quotes
    // enclose the whole assignment; otherwise systemd would end the value after "Moji".
    const ScheduleProgram program{"/opt/tovo/bin/tovo", "/srv/KARVEN/;/srv/Moji podatki/"};
    const TransferSchedule daily = schedule("/srv/KARVEN/", "FIRMA24.P", 2, 30, false);
    const QString timer = tovo::systemdTimerText(daily);
    const QString id = tovo::scheduleId(daily.root, daily.dataSet);
    // The timer is split into lines and each must match whole, so a longer value after the
    // expected one would fail. Persistent=true is what makes systemd run a transfer that was
    // missed while the computer was off.
    for (const QString& line : {QString("OnCalendar=*-*-* 02:30:00"), QString("Persistent=true"),
                                "Unit=" + id + ".service", QString("WantedBy=timers.target")})
        EXPECT_TRUE(timer.split('\n').contains(line)) << line.toStdString() << "\n"
                                                      << timer.toStdString();
    EXPECT_TRUE(tovo::systemdTimerText(schedule("/k/", "F", 7, 0, true))
                    .contains("\nOnCalendar=Mon..Fri *-*-* 07:00:00\n"));
    const QString service = tovo::systemdServiceText(daily, program);
    EXPECT_TRUE(service.contains("\nType=oneshot\n"));
    EXPECT_TRUE(
        service.contains("\nExecStart=\"/opt/tovo/bin/tovo\" \"--run\" \"--root\" \"/srv/KARVEN/\" "
                         "\"--data-set\" \"FIRMA24.P\"\n"))
        << service.toStdString();
    EXPECT_TRUE(service.contains("\nEnvironment=\"VERANT=/srv/KARVEN/;/srv/Moji podatki/\"\n"));
    // systemd's own specifiers and variables are escaped, quotes and backslashes too.
    const QString awkward = tovo::systemdServiceText(kAwkward[2], {"/opt/t%n/tovo", "$X"});
    // A "%" begins a specifier in a unit file, so "t%n" must be written "t%%n", or systemd would
    // put the unit's name in its place.
    EXPECT_TRUE(awkward.contains("\"/opt/t%%n/tovo\"")) << awkward.toStdString();
    // The third awkward root has a single quote, a double quote, a dollar sign and a backslash.
    // Inside double quotes the single quote stays as it is, while the others become \", $$ and \\.
    EXPECT_TRUE(awkward.contains("\"/srv/a'b\\\"c$$HOME\\\\d/\"")) << awkward.toStdString();
    // systemd replaces variables in ExecStart= but not in Environment=. A doubled "$" would reach
    // the program as two characters, so here it stays single.
    EXPECT_TRUE(awkward.contains("Environment=\"VERANT=$X\"")) << "no variables there";
    for (const TransferSchedule& s : kAwkward) {
        SCOPED_TRACE(s.root.toStdString());
        // The timer text alone gives back root, data set, time and days, without the service file.
        // The listing of schedules relies on the names surviving this.
        expectSame(tovo::scheduleFromSystemdTimer(tovo::systemdTimerText(s)), s);
    }
    // A timer not in the form written here gives an invalid time; that is the sign by which a
    // caller can tell it is no schedule.
    EXPECT_FALSE(tovo::scheduleFromSystemdTimer("[Timer]\nOnCalendar=daily\n").time.isValid());
}

// A unit file's value of `key` (its first line of that key).
QString unitValue(const QString& unit, const QString& key)
{
    // The "=" is part of the match, so a key that merely begins with the same letters is passed
    // over.
    for (const QString& line : unit.split('\n'))
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    // A missing key gives this text and not an empty string, so it cannot be taken for a key with
    // an empty value.
    return "<none>";
}

// A command line or assignment as systemd reads it (systemd.service, systemd.unit): words
// split at blanks, double quotes removed with the C escapes "\\" and "\"" inside them read,
// "%%" read as "%" and, where `variables`, "$$" as "$". A specifier, a variable or another
// escape, which systemd would replace, is marked instead.
QStringList systemdWords(const QString& value, bool variables)
{
    QStringList words;
    QString word;
    // Whether a word has begun is kept apart from its text: a pair of quotes with nothing between
    // them is an empty word and must be counted, while a run of blanks must add none.
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // At the end of the value this is a null character. It equals none of the expected
        // partners, so a lone backslash, "%" or "$" at the end gets its mark too.
        const QChar next = i + 1 < value.size() ? value[i + 1] : QChar();
        if (c == ' ' && !quoted) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            // Quotes switch the state and add nothing to the word, so a"b c"d is read as the one
            // word ab cd.
            quoted = !quoted;
        } else if (c == '\\') {
            // The two characters are consumed together. Of \\" the first two give one backslash,
            // and the quote that follows still opens or closes; read singly, the second backslash
            // would swallow that quote.
            word += next == '\\' || next == '"' ? QString(next) : QString("<escape>");
            ++i;
        } else if (c == '%') {
            word += next == '%' ? QString("%") : QString("<specifier>");
            ++i;
        } else if (c == '$' && variables) {
            // With `variables` off, a "$" falls through to the last branch and is kept as it is,
            // in the way Environment= is read.
            word += next == '$' ? QString("$") : QString("<variable>");
            ++i;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to close it, so it is added here.
    if (inWord)
        words << word;
    return words;
}

// A free text of a unit (Description=): only its specifiers are read.
QString systemdText(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text += value[i];
            continue;
        }
        // "100%%" is read as "100%", while in "%n" both characters give way to the mark, so an
        // unescaped name cannot compare equal to the original.
        text += i + 1 < value.size() && value[i + 1] == '%' ? QString("%") : QString("<specifier>");
        ++i;
    }
    return text;
}

// Every character of the names reaches the program as it is, and the descriptions show the
// data set as it is, once systemd has read its escapes.
TEST(ScheduleTexts, SystemdReadsEveryNameBackAsItIs)
{
    // The program's path and the list of paths carry special characters as well, so the escaping
    // is tested in every place a name is written, not only in the schedule's own arguments.
    const ScheduleProgram program{"/opt/t%n $X/tovo", "/srv/a b;/srv/c%d$HOME\\\"q"};
    for (const TransferSchedule& s : kAwkward) {
        SCOPED_TRACE(s.root.toStdString());
        const QString service = tovo::systemdServiceText(s, program);
        EXPECT_EQ(systemdWords(unitValue(service, "ExecStart"), true),
                  QStringList{program.path} + tovo::scheduledArguments(s))
            << service.toStdString();
        // Exactly one word is expected. If the quotes did not enclose the assignment, the blank in
        // "/srv/a b" would split it in two.
        EXPECT_EQ(systemdWords(unitValue(service, "Environment"), false),
                  QStringList{"VERANT=" + program.verant})
            << service.toStdString();
        EXPECT_EQ(systemdText(unitValue(service, "Description")),
                  "tovo: prenos podatkov " + s.dataSet);
        EXPECT_EQ(systemdText(unitValue(tovo::systemdTimerText(s), "Description")),
                  "tovo: prenos podatkov " + s.dataSet + ", " + tovo::scheduleText(s));
    }
}

// systemd itself reads the units back (systemd-analyze verify, offline: nothing is loaded
// into the machine's systemd), for every awkward root and both kinds of day.
TEST(ScheduleTexts, SystemdAcceptsTheUnits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // systemd-analyze also checks that the program of ExecStart= exists and may be executed. A
    // small script therefore stands at the path, in a folder whose name has a blank.
    const QString program = dir.filePath("moj program/tovo");
    QDir().mkpath(QFileInfo(program).path());
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const TransferSchedule& s : kAwkward) {
        SCOPED_TRACE(s.root.toStdString());
        const QString id = tovo::scheduleId(s.root, s.dataSet);
        const QString timer = dir.filePath(id + ".timer");
        const QString service = dir.filePath(id + ".service");
        for (const auto& [path, text] :
             {std::pair{timer, tovo::systemdTimerText(s)},
              std::pair{service, tovo::systemdServiceText(s, {program, "/srv/a b;/srv/c%d"})}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }
        QProcess verify;
        // Both units are passed, so that the timer's Unit= line finds its service in the temporary
        // folder.
        verify.start("systemd-analyze", {"verify", "--man=no", timer, service});
        ASSERT_TRUE(verify.waitForFinished(60000)) << "systemd-analyze (package systemd)";
        EXPECT_EQ(verify.exitCode(), 0);
        // A warning, such as one for a key it ignores, need not change the exit code, so nothing
        // may be printed either.
        EXPECT_EQ(verify.readAllStandardError(), QByteArray());
        EXPECT_EQ(verify.readAllStandardOutput(), QByteArray());
    }
}

// The command of a crontab line as cron hands it to the shell (crontab(5)): what follows the
// five time fields up to the first "%" that no backslash escapes, "\%" read as "%"; any other
// backslash stays with the character after it.
QString cronCommand(const QString& line)
{
    // Fields are counted at single blanks, so everything from the sixth on comes back whole,
    // including the blanks inside the command.
    const QString rest = line.section(' ', 5);
    QString command;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        // By these branches a\%b is read as a%b, a\d stays a\d, and a%b ends as a. The character
        // after a backslash is consumed with it, so it is not looked at a second time.
        if (rest[i] == '\\' && i + 1 < rest.size()) {
            if (rest[i + 1] != '%')
                command += rest[i];
            command += rest[++i];
        } else if (rest[i] == '%') {
            break;
        } else {
            command += rest[i];
        }
    }
    return command;
}

// The crontab line's command, run by a real shell as cron runs it, starts the program with
// exactly the arguments and VERANT of the schedule, holding its lock in the user's runtime
// folder, or without one (cron seldom has it) in the user's state folder, never in /tmp.
TEST(ScheduleTexts, TheCronLinesCommandRunsTheProgramWithItsArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder's name has a blank and a "%d": the blank needs quoting for the shell, and an
    // unescaped "%" would end the command at that place.
    const QString program = dir.filePath("moj program %d/tovo");
    QDir().mkpath(QFileInfo(program).path());
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes VERANT and then each argument on a line of its own into "args" beside
        // itself. It finds that folder from $0, so the file turns up only if the path arrived
        // whole.
        f.write("#!/bin/sh\nout=\"$(dirname \"$0\")/args\"\nprintf '%s\\n' \"VERANT=$VERANT\" "
                "\"$@\" > \"$out\"\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const TransferSchedule& s : kAwkward) {
        SCOPED_TRACE(s.root.toStdString());
        // The single quote in the list of paths would end a plainly single-quoted shell word, and
        // the "%" must be escaped for cron as well.
        const ScheduleProgram p{program, "/srv/a b;/srv/c%'d"};
        const QString line = tovo::cronLine(s, p);
        // Minute, hour, day of month, month, day of week.
        EXPECT_TRUE(line.startsWith(QString("%1 %2 * * %3 ")
                                        .arg(s.time.minute())
                                        .arg(s.time.hour())
                                        .arg(s.workingDaysOnly ? "1-5" : "*")))
            << line.toStdString();
        // The crontab has no room for a schedule beside its line, so root, data set, time and days
        // must all be readable from the line itself.
        expectSame(tovo::scheduleFromCronLine(line), s);
        const QString command = cronCommand(line);
        const QString id = tovo::scheduleId(s.root, s.dataSet);
        // The test's own folder may lie under /tmp, so the check cannot forbid "/tmp/" as such; it
        // looks for the lock's name directly below it.
        EXPECT_FALSE(line.contains("/tmp/" + id)) << line.toStdString();
        // This folder is not created here. The command has to make it and the state folder below
        // it before it can place its lock there.
        const QString home = dir.filePath("domov");
        const QString runtime = dir.filePath("run");
        ASSERT_TRUE(QDir().mkpath(runtime));
        // The folder's permissions are checked further down, and mkpath leaves them to the umask,
        // so they are narrowed to the owner first, as a real runtime folder has them.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const bool withRuntime : {false, true}) {
            SCOPED_TRACE(withRuntime ? "XDG_RUNTIME_DIR" : "HOME");
            // The result of the run before is removed; otherwise a command that started nothing
            // would pass on the old file.
            QFile::remove(dir.filePath("moj program %d/args"));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("HOME", home);
            // The variable is taken out in both passes, since the session that runs the tests may
            // have one of its own and the first pass needs it absent.
            environment.remove("XDG_RUNTIME_DIR");
            if (withRuntime)
                environment.insert("XDG_RUNTIME_DIR", runtime);
            QProcess sh;
            sh.setProcessEnvironment(environment);
            // The command goes to the shell as one argument of its own, so Qt does no splitting or
            // quoting and the shell sees just what cronCommand read from the line.
            sh.start("/bin/sh", {"-c", command});
            ASSERT_TRUE(sh.waitForFinished(30000));
            EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
            QFile args(dir.filePath("moj program %d/args"));
            ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << command.toStdString();
            // Skipping empty parts drops the one after the last line break. The names here have no
            // line breaks, so each line is one argument.
            EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
                      QStringList({"VERANT=/srv/a b;/srv/c%'d", "--run", "--root", s.root,
                                   "--data-set", s.dataSet}));
            const QString lockFolder = withRuntime ? runtime : home + "/.local/state/tovo";
            EXPECT_TRUE(QFileInfo::exists(lockFolder + "/" + id + ".lock"))
                << command.toStdString();
            // The permissions are masked with all the bits of group and others, and nothing may be
            // left: no other user can then enter the folder or put something at the lock's name.
            EXPECT_EQ(QFileInfo(lockFolder).permissions() &
                          (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                      QFile::Permissions())
                << "the user's own folder";
        }
    }
}

// How CommandLineToArgvW splits a command line (its documented rules), to read ours back.
QStringList windowsArgv(const QString& line)
{
    QStringList out;
    QString word;
    bool inWord = false, quoted = false;
    // The loop has no step of its own: a run of backslashes moves `i` by its whole length, and
    // only the other characters reach the ++i at the end.
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (c == '\\') {
            qsizetype n = 0;
            while (i < line.size() && line[i] == '\\')
                ++n, ++i;
            // Backslashes matter only before a quote. Three and a quote (\\\") give one backslash
            // and a literal quote; two and a quote give one backslash, and the quote is left for
            // the next round, where it switches `quoted`.
            if (i < line.size() && line[i] == '"') {
                word += QString(n / 2, '\\');
                if (n % 2) {
                    word += '"';
                    ++i;
                }
            } else {
                word += QString(n, '\\');
            }
            inWord = true;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
        ++i;
    }
    // As in systemdWords, a word still open at the end is added here, and an empty pair of quotes
    // counts as a word.
    if (inWord)
        out << word;
    return out;
}

TEST(ScheduleTexts, WindowsCommandLineQuoting)
{
    // An argument gets quotes only when it has a blank or a quote or is empty. Within them a
    // backslash at the end is doubled, or it would take the closing quote for itself; the two at
    // the start of \\server stand before no quote and stay as they are.
    const struct
    {
        QStringList arguments;
        const char* line;
    } cases[] = {
        {{"--root", "C:\\KARVEN\\"}, "--root C:\\KARVEN\\"},
        {{"--root", "C:\\Moji podatki\\KARVEN\\"}, "--root \"C:\\Moji podatki\\KARVEN\\\\\""},
        {{"a\"b", "c\\\"d"}, "\"a\\\"b\" \"c\\\\\\\"d\""},
        {{""}, "\"\""},
        {{"\\\\server\\share dir\\"}, "\"\\\\server\\share dir\\\\\""},
    };
    for (const auto& c : cases) {
        const QString line = tovo::windowsCommandLine(c.arguments);
        // The text is compared and then also split again: the first pins the form that is written,
        // the second proves that this form means the arguments given.
        EXPECT_EQ(line, QString::fromUtf8(c.line));
        EXPECT_EQ(windowsArgv(line), c.arguments) << line.toStdString();
    }
}

// The elements of a task's XML by their names (the last of each name), with the XML well
// formed.
std::map<QString, QString> taskElements(const QString& xml, QStringList* days = nullptr)
{
    // The keys are full paths such as "Task/Settings/Enabled", so equal names in different
    // branches stay apart. Only elements with text get an entry; asking for another with at()
    // throws and fails the test.
    std::map<QString, QString> values;
    QXmlStreamReader reader(xml);
    // The open elements from the root inwards: a start tag adds its name, an end tag takes it off,
    // and the text between belongs to the joined path.
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path << reader.name().toString();
            // The days are empty elements, such as Monday, and have no text to be stored by. They
            // are gathered by name in document order, when their parent is DaysOfWeek.
            if (days && path.size() >= 2 && path[path.size() - 2] == "DaysOfWeek")
                *days << reader.name().toString();
        } else if (reader.isEndElement()) {
            path.removeLast();
        } else if (reader.isCharacters() && !reader.isWhitespace() && !path.isEmpty()) {
            values[path.join('/')] = reader.text().toString();
        }
    }
    // Malformed XML also ends the loop above, so without this check a text broken off half-way
    // would look like a short but valid one.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
}

TEST(ScheduleTexts, TheWindowsTaskStartsWhenMissedNeverTwiceAsTheUser)
{
    const ScheduleProgram program{"C:\\Program Files\\tovo\\tovo.exe", "C:\\KARVEN\\"};
    const TransferSchedule weekdays =
        schedule("C:\\Moji podatki\\KARVEN\\", "FIRMA24.P", 6, 15, true);
    QStringList days;
    const QString xml = tovo::windowsTaskXml(weekdays, program, "PISARNA\\mojca");
    // The declaration has to agree with the bytes handed to schtasks, which a later test checks to
    // be UTF-16.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
    const std::map<QString, QString> e = taskElements(xml, &days);
    const QString settings = "Task/Settings/";
    // StartWhenAvailable runs a missed transfer once the computer is on again, and IgnoreNew drops
    // a start while the former run is still going, so two runs do not work on the same files.
    EXPECT_EQ(e.at(settings + "StartWhenAvailable"), "true");
    EXPECT_EQ(e.at(settings + "MultipleInstancesPolicy"), "IgnoreNew");
    EXPECT_EQ(e.at(settings + "Enabled"), "true");
    EXPECT_EQ(e.at("Task/Principals/Principal/UserId"), "PISARNA\\mojca");
    // S4U lets the task run while the user is not logged on, without storing a password;
    // LeastPrivilege keeps it from running with raised rights.
    EXPECT_EQ(e.at("Task/Principals/Principal/LogonType"), "S4U");
    EXPECT_EQ(e.at("Task/Principals/Principal/RunLevel"), "LeastPrivilege");
    // The boundary gives the time of day. Its date only has to lie in the past, so that the
    // schedule is in force from the day it is set.
    EXPECT_EQ(e.at("Task/Triggers/CalendarTrigger/StartBoundary"), "2000-01-01T06:15:00");
    EXPECT_EQ(e.at("Task/Triggers/CalendarTrigger/ScheduleByWeek/WeeksInterval"), "1");
    EXPECT_EQ(days, QStringList({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}));
    EXPECT_EQ(e.at("Task/Actions/Exec/Command"), program.path);
    EXPECT_EQ(e.at("Task/Actions/Exec/WorkingDirectory"), "C:\\Program Files\\tovo");
    const QString arguments = e.at("Task/Actions/Exec/Arguments");
    // The root has a blank, so it is quoted and its last backslash doubled; FIRMA24.P needs no
    // quotes.
    EXPECT_EQ(arguments, "--run --root \"C:\\Moji podatki\\KARVEN\\\\\" --data-set FIRMA24.P");
    EXPECT_EQ(windowsArgv(arguments),
              QStringList({"--run", "--root", weekdays.root, "--data-set", "FIRMA24.P"}));
    expectSame(tovo::scheduleFromTaskXml(xml), weekdays);

    // "&", "<" and ">" are markup in XML. The name comes back whole only if they were written as
    // entities; the blank in it also calls for quotes in the command line.
    const TransferSchedule daily = schedule("C:\\KARVEN\\", "A&B <1>.P", 22, 0, false);
    const QString dailyXml = tovo::windowsTaskXml(daily, program, "PISARNA\\mojca");
    const std::map<QString, QString> d = taskElements(dailyXml);
    EXPECT_EQ(d.at("Task/Triggers/CalendarTrigger/ScheduleByDay/DaysInterval"), "1");
    // Counted and not fetched, as at() would throw for a missing key. A daily task must not also
    // carry a weekly trigger.
    EXPECT_EQ(d.count("Task/Triggers/CalendarTrigger/ScheduleByWeek/WeeksInterval"), 0u);
    EXPECT_EQ(windowsArgv(d.at("Task/Actions/Exec/Arguments")),
              QStringList({"--run", "--root", "C:\\KARVEN\\", "--data-set", "A&B <1>.P"}));
    expectSame(tovo::scheduleFromTaskXml(dailyXml), daily);
}

// Every name without a "%" reaches the program as it is: the task's arguments, read back from
// its XML by the rules of CommandLineToArgvW, are the schedule's, and nothing in the command
// or its arguments is left for Task Scheduler to expand.
TEST(ScheduleTexts, TheWindowsTaskHandsEveryOtherNameOverAsItIs)
{
    const ScheduleProgram program{"C:\\Program Files\\tovo\\tovo.exe", "C:\\KARVEN\\"};
    // The rows cover a blank, a network path, quotes next to backslashes, and the characters the
    // Windows command prompt treats as its own. Letters beyond ASCII go through the XML too.
    const TransferSchedule cases[] = {
        schedule("C:\\Moji podatki\\KARVEN\\", "FIRMA24.P", 2, 30, false),
        schedule("\\\\strežnik\\skupna mapa\\", "A&B <1>.P", 6, 0, true),
        schedule("C:\\a\"b\\\"c\\", "ŠOLA \"1\".P", 7, 15, false),
        schedule("D:\\!^&|()[]{};,'`~$#@=+\\", "Č Ž.G", 23, 59, true),
    };
    for (const TransferSchedule& s : cases) {
        SCOPED_TRACE(s.root.toStdString());
        // An empty text means the names are accepted. The check comes first because a name that is
        // refused would not reach the XML at all.
        EXPECT_EQ(tovo::scheduleNamesProblem(s, program, true), QString());
        const std::map<QString, QString> e =
            taskElements(tovo::windowsTaskXml(s, program, "PISARNA\\mojca"));
        const QString arguments = e.at("Task/Actions/Exec/Arguments");
        EXPECT_EQ(windowsArgv(arguments), tovo::scheduledArguments(s)) << arguments.toStdString();
        EXPECT_FALSE(arguments.contains('%'));
        EXPECT_EQ(e.at("Task/Actions/Exec/Command"), program.path);
    }
}

// A stand-in for the scheduler's commands: records each call, answers with the exit code a
// test gives for the call's first words, and can look at files while the call runs.
struct RecordingRunner
{
    // One entry for each call: the program and its arguments joined by blanks. The joining hides
    // where an argument ends, which is enough for comparing whole calls.
    QStringList calls;
    std::map<QString, int> exitCodes; // "program arg1 arg2..." prefix -> exit code
    // Called inside the command, before it returns, for files that exist only as long as the call
    // lasts. It gets the words as a list, so a path with blanks stays one item.
    std::function<void(const QStringList&)> during;

    // The function returned keeps a pointer to this object, so the recorder must outlive every
    // scheduler it is given to, and changes to `exitCodes` or `during` apply from the next call
    // on.
    tovo::CommandRunner runner()
    {
        return [this](const QString& program, const QStringList& args, const QByteArray&) {
            const QString call = (QStringList{program} + args).join(' ');
            calls << call;
            if (during)
                during(QStringList{program} + args);
            tovo::CommandOutcome outcome;
            // The command counts as started, so a failure set here is a refusal by exit code, not
            // a program that cannot be run; those two have different messages.
            outcome.started = true;
            outcome.exitCode = 0;
            // The map is ordered, and a shorter prefix sorts before a longer one that begins with
            // it. When several match, the last one assigned, the longest, decides.
            for (const auto& [prefix, code] : exitCodes)
                if (call.startsWith(prefix))
                    outcome.exitCode = code;
            return outcome;
        };
    }
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A missing file gives this text, so it differs from an empty one and from the text of any
    // unit.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

TEST(Schedulers, SystemdUnitsAreSetChangedRemovedAndARefusalChangesNothing)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Set before the folder is asked for, because systemdUserUnitFolder follows this variable; the
    // units then land in the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString folder = tovo::systemdUserUnitFolder();
    EXPECT_EQ(folder, config.path() + "/systemd/user");
    RecordingRunner systemctl;
    const ScheduleProgram program{"/opt/tovo/tovo", "/srv/KARVEN/"};
    auto scheduler = tovo::systemdScheduler(folder, program, systemctl.runner());
    EXPECT_EQ(scheduler->kind(), "systemd");
    const TransferSchedule first = schedule("/srv/KARVEN/", "FIRMA24.P", 2, 30, false);
    const QString id = tovo::scheduleId(first.root, first.dataSet);

    ASSERT_TRUE(scheduler->setSchedule(first).ok());
    // The order counts: the reload makes systemd read the files just written, enable keeps the
    // timer for later sessions, and restart puts a changed time into force on a timer that is
    // already running.
    EXPECT_EQ(systemctl.calls, QStringList({"systemctl --user daemon-reload",
                                            "systemctl --user enable " + id + ".timer",
                                            "systemctl --user restart " + id + ".timer"}));
    EXPECT_EQ(fileBytes(folder + "/" + id + ".timer"), tovo::systemdTimerText(first).toUtf8());
    EXPECT_EQ(fileBytes(folder + "/" + id + ".service"),
              tovo::systemdServiceText(first, program).toUtf8());
    // The list is read from the unit files; the recorder answers with an exit code only, so
    // nothing in it can come from systemctl's output.
    auto listed = scheduler->schedules();
    ASSERT_TRUE(listed.ok() && listed->size() == 1u);
    expectSame(listed->front(), first);

    // Changed: the same units, the new time.
    const TransferSchedule changed = schedule("/srv/KARVEN/", "FIRMA24.P", 5, 0, true);
    // Root and data set are the same, so the id and the file names are too. The second call
    // overwrites the first schedule, and the list stays at one.
    ASSERT_TRUE(scheduler->setSchedule(changed).ok());
    listed = scheduler->schedules();
    ASSERT_TRUE(listed.ok() && listed->size() == 1u);
    expectSame(listed->front(), changed);

    // The system refuses the next change: the units are as they were.
    systemctl.exitCodes["systemctl --user restart"] = 1;
    // This is the timer of the 05:00 schedule. Only the restart is set to fail, which comes last,
    // so the new text for 09:09 has been reloaded and enabled by then and has to be taken back.
    const QByteArray before = fileBytes(folder + "/" + id + ".timer");
    const platform::Status refused =
        scheduler->setSchedule(schedule("/srv/KARVEN/", "FIRMA24.P", 9, 9, false));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(),
              "Urnika ni bilo mogoče nastaviti: sistem je spremembo zavrnil (izhodna koda 1).");
    EXPECT_EQ(fileBytes(folder + "/" + id + ".timer"), before);
    // A new schedule refused leaves no unit behind.
    const TransferSchedule other = schedule("/srv/KARVEN/", "DRUGA18.G", 3, 0, false);
    // The restart still fails for this second data set. There is no former unit to restore, so
    // taking the change back means deleting the files.
    ASSERT_FALSE(scheduler->setSchedule(other).ok());
    const QString otherId = tovo::scheduleId(other.root, other.dataSet);
    EXPECT_FALSE(QFile::exists(folder + "/" + otherId + ".timer"));
    // Enable had succeeded before the restart failed, so the timer has to be disabled again as
    // well; removing its file alone would leave it enabled.
    EXPECT_TRUE(systemctl.calls.contains("systemctl --user disable " + otherId + ".timer"));
    systemctl.exitCodes.clear();

    // Removed, and a refused removal keeps it.
    systemctl.exitCodes["systemctl --user disable"] = 1;
    // The prefix also matches "disable --now", the first command of a removal. When it is refused
    // the files must stay, or the schedule would vanish from the list while systemd still held it.
    EXPECT_FALSE(scheduler->removeSchedule(first.root, first.dataSet).ok());
    EXPECT_TRUE(QFile::exists(folder + "/" + id + ".timer"));
    systemctl.exitCodes.clear();
    systemctl.calls.clear();
    ASSERT_TRUE(scheduler->removeSchedule(first.root, first.dataSet).ok());
    // The timer is stopped and disabled while its unit file still exists, and the reload comes
    // after the files are gone, so that systemd forgets them.
    EXPECT_EQ(systemctl.calls, QStringList({"systemctl --user disable --now " + id + ".timer",
                                            "systemctl --user daemon-reload"}));
    EXPECT_FALSE(QFile::exists(folder + "/" + id + ".timer"));
    EXPECT_FALSE(QFile::exists(folder + "/" + id + ".service"));
    listed = scheduler->schedules();
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->empty());
    // The environment belongs to the whole test program, so the variable is taken out again for
    // the tests that run after this one.
    qunsetenv("XDG_CONFIG_HOME");
}

// The crontab command is the stand-in of tests/support, which refuses a new table while the
// file "refuse" is in its folder.
class CronTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        crontab = testsupport::writeCrontabStandIn(dir.path());
    }
    QString table() const
    {
        return QString::fromUtf8(testsupport::crontabStandInTable(dir.path()));
    }

    QTemporaryDir dir;
    QString crontab;
};

TEST_F(CronTable, LinesAreSetChangedRemovedAndTheUsersOwnLinesStay)
{
    const ScheduleProgram program{"/opt/tovo/tovo", "/srv/KARVEN/"};
    // The commands are run as real processes here, so the table passes through standard input and
    // output as it would with the system's crontab.
    auto scheduler = tovo::cronScheduler(program, tovo::processRunner(), crontab);
    EXPECT_EQ(scheduler->kind(), "crontab");
    auto listed = scheduler->schedules();
    // A user without a table is no error: the list is empty, and the first schedule can be set.
    ASSERT_TRUE(listed.ok()) << listed.status().message();
    EXPECT_TRUE(listed->empty()) << "no table yet";

    const TransferSchedule first = schedule("/srv/KARVEN/", "FIRMA24.P", 2, 30, false);
    ASSERT_TRUE(scheduler->setSchedule(first).ok());
    EXPECT_EQ(table(), tovo::cronLine(first, program) + "\n");

    // The user's own line stays through every change.
    const QString own = "15 4 * * 0 /usr/local/bin/varnost";
    QFile t(dir.filePath("table"));
    ASSERT_TRUE(t.open(QIODevice::Append));
    t.write((own + "\n").toUtf8());
    t.close();
    const TransferSchedule other = schedule("/srv/KARVEN/", "DRUGA18.G", 3, 0, true);
    ASSERT_TRUE(scheduler->setSchedule(other).ok());
    const TransferSchedule changed = schedule("/srv/KARVEN/", "FIRMA24.P", 6, 45, true);
    ASSERT_TRUE(scheduler->setSchedule(changed).ok());
    // A change takes the old line out and puts the new one at the end. FIRMA24.P was first in the
    // table and now follows DRUGA18.G, while the user's line keeps its place at the top.
    EXPECT_EQ(table(),
              QStringList({own, tovo::cronLine(other, program), tovo::cronLine(changed, program)})
                      .join('\n') +
                  "\n");
    // Three lines are in the table but two are listed: the user's own is not taken for a schedule.
    // The order is that of the table.
    listed = scheduler->schedules();
    ASSERT_TRUE(listed.ok() && listed->size() == 2u);
    expectSame(listed->at(0), other);
    expectSame(listed->at(1), changed);

    // A table the system refuses changes nothing.
    QFile(dir.filePath("refuse")).open(QIODevice::WriteOnly);
    // The file "refuse" is in place by now, so the new table is turned down both for the setting
    // and for the removal below, and the old one must read the same after both.
    const QString before = table();
    const platform::Status refused =
        scheduler->setSchedule(schedule("/srv/KARVEN/", "X.P", 1, 1, false));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(),
              "Urnika ni bilo mogoče nastaviti: sistem je spremembo zavrnil (izhodna koda 1).");
    EXPECT_FALSE(scheduler->removeSchedule(other.root, other.dataSet).ok());
    EXPECT_EQ(table(), before);
    QFile::remove(dir.filePath("refuse"));

    ASSERT_TRUE(scheduler->removeSchedule(other.root, other.dataSet).ok());
    ASSERT_TRUE(scheduler->removeSchedule(changed.root, changed.dataSet).ok());
    EXPECT_EQ(table(), own + "\n");
    // Removing a schedule that is not there counts as done, so a removal can be repeated.
    EXPECT_TRUE(scheduler->removeSchedule(changed.root, changed.dataSet).ok())
        << "none is no failure";
}

TEST_F(CronTable, ATableThatCannotBeReadIsNeverReplaced)
{
    // No program "nic" exists in the folder, so even reading the table fails. Writing one made
    // from nothing would wipe the user's own lines, hence the setting has to end there.
    auto scheduler =
        tovo::cronScheduler({"/opt/tovo/tovo", "/k/"}, tovo::processRunner(), dir.filePath("nic"));
    const platform::Status status = scheduler->setSchedule(schedule("/k/", "F.P", 1, 0, false));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Urnika ni bilo mogoče nastaviti: programa za urnike na tem "
                                "računalniku ni mogoče zagnati.");
}

TEST(Schedulers, TheWindowsTaskIsHandedToSchtasksAsUtf16Xml)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    RecordingRunner schtasks;
    QByteArray handed;
    // The XML goes over in a temporary file whose path follows "/XML". It is gone when the call
    // returns, so its bytes are copied out while the command is supposed to be running.
    schtasks.during = [&](const QStringList& call) {
        const qsizetype xml = call.indexOf("/XML");
        if (call.contains("/Create") && xml > 0)
            handed = fileBytes(call.at(xml + 1));
    };
    const ScheduleProgram program{"C:\\Program Files\\tovo\\tovo.exe", "C:\\KARVEN\\"};
    auto scheduler = tovo::taskScheduler(temp.path(), program, "PISARNA\\mojca", schtasks.runner());
    const TransferSchedule s = schedule("C:\\KARVEN\\", "FIRMA24.P", 2, 30, false);
    // The backslashes put the task into a folder "tovo" of the Task Scheduler library, apart from
    // the tasks of others.
    const QString name = "\\tovo\\" + tovo::scheduleId(s.root, s.dataSet);
    ASSERT_TRUE(scheduler->setSchedule(s).ok());
    ASSERT_EQ(schtasks.calls.size(), 1);
    EXPECT_TRUE(schtasks.calls[0].startsWith("schtasks /Create /TN " + name + " /XML "));
    // /F replaces a task of the same name without asking. With no one to answer the question,
    // changing a schedule would otherwise stall.
    EXPECT_TRUE(schtasks.calls[0].endsWith(" /F"));
    // These two bytes are the mark of little-endian UTF-16, in agreement with the encoding the XML
    // declares.
    ASSERT_TRUE(handed.startsWith("\xFF\xFE"));
    // The mark's two bytes are skipped and the rest halved, as fromUtf16 counts units of two bytes
    // and not bytes.
    const QString xml = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(handed.constData() + 2), (handed.size() - 2) / 2);
    EXPECT_EQ(xml, tovo::windowsTaskXml(s, program, "PISARNA\\mojca"));
    EXPECT_TRUE(QDir(temp.path()).isEmpty()) << "the file is removed after the call";

    schtasks.exitCodes["schtasks /Create"] = 1;
    const platform::Status refused = scheduler->setSchedule(s);
    EXPECT_EQ(refused.message(),
              "Urnika ni bilo mogoče nastaviti: sistem je spremembo zavrnil (izhodna koda 1).");
    schtasks.calls.clear();
    ASSERT_TRUE(scheduler->removeSchedule(s.root, s.dataSet).ok());
    // The query comes first to learn whether the task exists. The recorder answers 0, so it does,
    // and the delete follows.
    EXPECT_EQ(schtasks.calls,
              QStringList({"schtasks /Query /TN " + name, "schtasks /Delete /TN " + name + " /F"}));
}

// A name with a control character would add lines to the scheduler's table or cut the
// command: every scheduler refuses it before it hands anything on, and says which name.
TEST(Schedulers, NamesWithControlCharactersAreRefusedAndNothingIsHanded)
{
    const QString dataSetProblem =
        "Urnika ni bilo mogoče nastaviti: ime mape podatkov vsebuje kontrolni znak (na primer "
        "prelom vrstice), ki ga urnik ne more prenesti. Mapo preimenujte ali prenos zaženite "
        "ročno.";
    const QString rootProblem =
        "Urnika ni bilo mogoče nastaviti: pot do podatkov vsebuje kontrolni znak (na primer "
        "prelom vrstice), ki ga urnik ne more prenesti. Mapo preimenujte ali prenos zaženite "
        "ročno.";
    // Besides the line break there are a tab, an escape character, DEL, and two from beyond ASCII:
    // U+0085 and the line separator U+2028. The first row shows the danger: written into a
    // crontab, its second half would be a line of its own, run every minute.
    const struct
    {
        QString root;
        QString dataSet;
        QString message;
    } cases[] = {
        {"/srv/KARVEN/", "FIRMA\n* * * * * rm -rf ~", dataSetProblem},
        {"/srv/KARVEN/", "FIRMA\r24.P", dataSetProblem},
        {"/srv/KARVEN/", "FIRMA\t24.P", dataSetProblem},
        {"/srv/KARVEN/", "\x1b[31mFIRMA", dataSetProblem},
        {"/srv/KARVEN/", "FIRMA\x7f", dataSetProblem},
        {"/srv/KARVEN/", QString("FIRMA") + QChar(0x85), dataSetProblem},
        {"/srv/KARVEN/", QString("FIRMA") + QChar(0x2028) + "24.P", dataSetProblem},
        {"/srv/KAR\nVEN/", "FIRMA24.P", rootProblem},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSet.toStdString() + " in " + c.root.toStdString());
        RecordingRunner commands;
        const ScheduleProgram program{"/opt/tovo/tovo", "/srv/KARVEN/"};
        // All three share one recorder and one folder, so the two checks after the loop cover them
        // together: no command was run and no file was left.
        std::unique_ptr<tovo::Scheduler> schedulers[] = {
            tovo::systemdScheduler(folder.path(), program, commands.runner()),
            tovo::cronScheduler(program, commands.runner()),
            tovo::taskScheduler(folder.path(), program, "PISARNA\\mojca", commands.runner()),
        };
        for (const auto& scheduler : schedulers) {
            SCOPED_TRACE(scheduler->kind().toStdString());
            const platform::Status status =
                scheduler->setSchedule({c.root, c.dataSet, QTime(2, 30), false});
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(QString::fromStdString(status.message()), c.message);
        }
        EXPECT_EQ(commands.calls, QStringList());
        EXPECT_TRUE(QDir(folder.path()).isEmpty());
    }
    RecordingRunner commands;
    // The program's path is part of every scheduled line too, so it is checked like the names and
    // has its own words in the message.
    const platform::Status program =
        tovo::cronScheduler({"/opt/to\nvo/tovo", "/srv/KARVEN/"}, commands.runner())
            ->setSchedule({"/srv/KARVEN/", "FIRMA24.P", QTime(2, 30), false});
    EXPECT_EQ(program.message(),
              "Urnika ni bilo mogoče nastaviti: pot do programa vsebuje kontrolni znak (na primer "
              "prelom vrstice), ki ga urnik ne more prenesti. Mapo preimenujte ali prenos "
              "zaženite ročno.");
    // The list in VERANT is written into the crontab line as well; a break in it would split the
    // line just the same.
    const platform::Status verant =
        tovo::cronScheduler({"/opt/tovo/tovo", "/srv/A/;\n/srv/B/"}, commands.runner())
            ->setSchedule({"/srv/KARVEN/", "FIRMA24.P", QTime(2, 30), false});
    EXPECT_EQ(verant.message(),
              "Urnika ni bilo mogoče nastaviti: seznam poti VERANT vsebuje kontrolni znak (na "
              "primer prelom vrstice), ki ga urnik ne more prenesti. Mapo preimenujte ali prenos "
              "zaženite ročno.");
    EXPECT_EQ(commands.calls, QStringList());
}

// Task Scheduler reads %NAME% in a task's command and arguments as an environment variable,
// and no escape keeps a "%" from it: a name with one is refused for Windows schedules only.
TEST(Schedulers, APercentIsRefusedForWindowsTasksOnly)
{
    const QString rootProblem =
        "Urnika ni bilo mogoče nastaviti: pot do podatkov vsebuje znak »%«, ki ga Razporejevalnik "
        "opravil v sistemu Windows bere kot začetek imena spremenljivke. Mapo preimenujte ali "
        "prenos zaženite ročno.";
    const QString dataSetProblem =
        "Urnika ni bilo mogoče nastaviti: ime mape podatkov vsebuje znak »%«, ki ga "
        "Razporejevalnik opravil v sistemu Windows bere kot začetek imena spremenljivke. Mapo "
        "preimenujte ali prenos zaženite ročno.";
    const QString programProblem =
        "Urnika ni bilo mogoče nastaviti: pot do programa vsebuje znak »%«, ki ga "
        "Razporejevalnik opravil v sistemu Windows bere kot začetek imena spremenljivke. Mapo "
        "preimenujte ali prenos zaženite ročno.";
    // One row each for the root, the data set and the program's path. A single "%" as in "100%.P"
    // is refused like a full %NAME%.
    const struct
    {
        QString program;
        QString root;
        QString dataSet;
        QString message;
    } cases[] = {
        {"C:\\tovo\\tovo.exe", "C:\\%USERPROFILE%\\KARVEN\\", "FIRMA24.P", rootProblem},
        {"C:\\tovo\\tovo.exe", "C:\\KARVEN\\", "100%.P", dataSetProblem},
        {"C:\\tovo %A%\\tovo.exe", "C:\\KARVEN\\", "FIRMA24.P", programProblem},
    };
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        RecordingRunner commands;
        const TransferSchedule s{c.root, c.dataSet, QTime(2, 30), false};
        // VERANT has a "%" in every row, yet no message speaks of it, because the Windows task
        // does not carry it.
        const ScheduleProgram program{c.program, "C:\\KARVEN 100%\\"};
        const platform::Status refused =
            tovo::taskScheduler(temp.path(), program, "PISARNA\\mojca", commands.runner())
                ->setSchedule(s);
        EXPECT_EQ(QString::fromStdString(refused.message()), c.message);
        EXPECT_EQ(commands.calls, QStringList());
        RecordingRunner crontab;
        // The same names pass for the crontab, where a "%" can be escaped with a backslash.
        EXPECT_TRUE(tovo::cronScheduler(program, crontab.runner())->setSchedule(s).ok());
        // The present table is read first and the new one then handed over on standard input,
        // which is what "-" stands for. The recorder returns no text, so the table read is empty.
        EXPECT_EQ(crontab.calls, QStringList({"crontab -l", "crontab -"}));
    }
    RecordingRunner schtasks;
    EXPECT_TRUE(tovo::taskScheduler(temp.path(), {"C:\\tovo\\tovo.exe", "C:\\KARVEN 100%\\"},
                                    "PISARNA\\mojca", schtasks.runner())
                    ->setSchedule({"C:\\KARVEN\\", "FIRMA24.P", QTime(2, 30), false})
                    .ok())
        << "a task is handed no VERANT";
    // One call means the task was really created, and not passed over with a good status.
    EXPECT_EQ(schtasks.calls.size(), 1);
}

} // namespace
