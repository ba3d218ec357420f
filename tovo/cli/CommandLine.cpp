/*
 * Turns the argument list into a ParsedCommandLine by declaring the options to a fresh
 * QCommandLineParser, letting it split the arguments, and then reading the values into a
 * CommandLine. Checks run in stages, and the first stage that fails or answers ends the work: the
 * parser's own refusals, help, version, single values, and last the combinations of options. A
 * refusal travels as a text, where an empty string means that all is well, and parseCommandLine
 * turns a text that is not empty into the Unusable answer. Nothing here prints or exits, so the
 * same parse serves both the choice between window and console and the console run itself. The
 * Slovenian parser texts must be installed before the parse whose refusal is to be shown.
 */
#include "tovo/cli/CommandLine.h"

#include "tovo/core/DateValue.h"
#include "tovo/core/InstallSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>

#include <functional>

namespace tovo {

namespace {

// Option names without their dashes, as QCommandLineParser takes them. describeOptions declares an
// option and the reading functions ask for it through the same constant, so the two cannot drift
// apart.
const QString kListDataSets = QStringLiteral("list-data-sets");
const QString kRoot = QStringLiteral("root");
const QString kRun = QStringLiteral("run");
const QString kDataSet = QStringLiteral("data-set");
const QString kEndDate = QStringLiteral("end-date");
const QString kRetries = QStringLiteral("retries");
const QString kRetryWait = QStringLiteral("retry-wait");
const QString kLockWait = QStringLiteral("lock-wait");
const QString kReport = QStringLiteral("report");
const QString kProxy = QStringLiteral("proxy");
const QString kHistory = QStringLiteral("history");
const QString kSince = QStringLiteral("since");
const QString kJson = QStringLiteral("json");
const QString kOverdue = QStringLiteral("overdue");
const QString kUpdate = QStringLiteral("update");
const QString kYes = QStringLiteral("yes");
const QString kQuiet = QStringLiteral("quiet");
const QString kVerbose = QStringLiteral("verbose");
const QString kSchedule = QStringLiteral("schedule");
const QString kTime = QStringLiteral("time");
const QString kWorkingDays = QStringLiteral("working-days");

// The commands in the order in which they win when a command line names several.
const struct
{
    // A reference to one of the constants above, not a copy of it.
    const QString& option;
    Command command;
} kCommandOptions[] = {
    {kListDataSets, Command::ListDataSets}, {kRun, Command::Run},
    {kHistory, Command::History},           {kUpdate, Command::Update},
    {kSchedule, Command::Schedule},
};

// A whole number from `lowest` to `highest`; nothing for any other text.
std::function<std::optional<int>(const QString&)> numberIn(int lowest, int highest)
{
    // Both bounds are included. With numberIn(1, 100), "1" and "100" are accepted, while "0",
    // "101", "2.5" and "abc" give nothing.
    return [lowest, highest](const QString& text) -> std::optional<int> {
        bool ok = false;
        // toInt gives 0 for text it cannot read and for a number too large for int, so `ok` has to
        // be tested as well: where 0 is allowed, as for --retry-wait, "abc" would otherwise pass
        // as 0.
        const int value = text.toInt(&ok);
        if (!ok || value < lowest || value > highest)
            return std::nullopt;
        return value;
    };
}

// A date as the program writes it (dd.mm.yyyy).
std::optional<QDate> date(const QString& text)
{
    // Gives parseProgramDate the exact signature that readOption's `read` expects. It is used for
    // --since, which has no earliest date, unlike --end-date.
    return parseProgramDate(text);
}

// The value of `option` when it is set, read by `read`; the reason it cannot be used
// ("--option: "value" " + `refusal`), or an empty text.
template <class T>
QString readOption(const QCommandLineParser& parser, const QString& option,
                   const std::function<std::optional<T>(const QString&)>& read,
                   const QString& refusal, std::optional<T>& into)
{
    // An option that is not set is no error: `into` stays as it was, so an empty optional later
    // tells the command that nothing was typed.
    if (!parser.isSet(option))
        return {};
    // When an option is given several times, QCommandLineParser::value returns the last one, so
    // `--retries 3 --retries 7` reads 7 and the 3 is not checked.
    into = read(parser.value(option));
    if (into)
        return {};
    // For `--retries 0` this gives: --retries: "0" ni celo število od 1 do 100. The refusal is
    // appended with its own numbers already filled in.
    return QStringLiteral("--%1: \"%2\" ").arg(option, parser.value(option)) + refusal;
}

// The values of --schedule and the options that only it takes; the reason they cannot be used,
// or an empty text.
QString readScheduleValues(const QCommandLineParser& parser, CommandLine& line)
{
    // --time is checked before --schedule is looked at, so a malformed time is reported as such
    // even when --schedule is missing.
    if (parser.isSet(kTime)) {
        const QString text = parser.value(kTime).trimmed();
        // "H" takes an hour of one or two digits, so both "7:05" and "07:05" are read as five past
        // seven. "24:00" is no valid time and is refused.
        const QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
        // Five characters is the longest form, HH:MM; anything longer after trimming is refused,
        // whatever fromString made of it.
        if (!time.isValid() || text.size() > 5)
            return QStringLiteral("--time: \"%1\" ni čas v obliki HH:MM (od 00:00 do 23:59).")
                .arg(parser.value(kTime));
        line.time = time;
    }
    line.workingDays = parser.isSet(kWorkingDays);
    // Without --schedule the two options that belong to it are refused rather than silently
    // ignored. Without them there is nothing left to check, and scheduleAction stays empty.
    if (!parser.isSet(kSchedule)) {
        if (line.time || line.workingDays)
            return QStringLiteral("--time in --working-days veljata samo z --schedule set.");
        return {};
    }
    // The action has to match exactly, case included: "Set" is refused like any unknown word.
    const QString action = parser.value(kSchedule);
    if (action == QLatin1String("set"))
        line.scheduleAction = ScheduleAction::Set;
    else if (action == QLatin1String("list"))
        line.scheduleAction = ScheduleAction::List;
    else if (action == QLatin1String("remove"))
        line.scheduleAction = ScheduleAction::Remove;
    else
        return QStringLiteral("--schedule: \"%1\" ni set, list ali remove.").arg(action);
    // scheduleAction holds a value from here on, because the last branch above has returned.
    // `--schedule list --time 06:30` ends here.
    if (*line.scheduleAction != ScheduleAction::Set && (line.time || line.workingDays))
        return QStringLiteral("--time in --working-days veljata samo z --schedule set.");
    // The data set has to be typed: `--schedule set --time 06:30` is refused, with no recourse to
    // a remembered one. The test reads line.dataSet, which readValues must have filled before it
    // calls this function.
    if (*line.scheduleAction == ScheduleAction::Set && (!line.dataSet || !line.time))
        return QStringLiteral("--schedule set potrebuje --data-set PODATKI in --time HH:MM.");
    if (*line.scheduleAction == ScheduleAction::Remove && !line.dataSet)
        return QStringLiteral("--schedule remove potrebuje --data-set PODATKI.");
    return {};
}

// Reads the typed values of the options that are set; the reason of the first that is not
// usable, or an empty text.
QString readValues(const QCommandLineParser& parser, CommandLine& line)
{
    // The root and the data set are taken as typed; whether they exist is not checked during
    // parsing.
    if (parser.isSet(kRoot))
        line.root = parser.value(kRoot);
    if (parser.isSet(kDataSet))
        line.dataSet = parser.value(kDataSet);
    const QString notADate = QStringLiteral("ni datum v obliki dd.mm.yyyy.");
    // An end date before 1900 would filter out every document.
    const std::function<std::optional<QDate>(const QString&)> endDate =
        [](const QString& text) -> std::optional<QDate> {
        // The local `date` hides the function of the same name inside this lambda. A date that
        // parses but is too early gives nothing, just like text that is no date, so 31.12.1899
        // gets the same refusal as "abc".
        const std::optional<QDate> date = parseProgramDate(text);
        return date && isUsableEndDate(*date) ? date : std::nullopt;
    };
    // The braced list is evaluated in full, from left to right, before the loop starts. All five
    // options are therefore read, and the loop picks the first refusal in list order: with
    // `--since x --retries 0` the person is told about --retries. T is spelled out in the calls
    // because it could not be deduced from a plain function pointer such as &date.
    for (const QString& problem :
         {readOption<int>(parser, kRetries, numberIn(1, kMostTries),
                          QStringLiteral("ni celo število od 1 do %1.").arg(kMostTries),
                          line.retries),
          readOption<int>(
              parser, kRetryWait, numberIn(0, kLongestFirstWait),
              QStringLiteral("ni celo število sekund od 0 do %1.").arg(kLongestFirstWait),
              line.retryWait),
          readOption<int>(
              parser, kLockWait, numberIn(0, kLongestLockWait),
              QStringLiteral("ni celo število sekund od 0 do %1.").arg(kLongestLockWait),
              line.lockWait),
          readOption<QDate>(parser, kEndDate, endDate,
                            QStringLiteral("ni datum v obliki dd.mm.yyyy od 01.01.1900 naprej."),
                            line.endDate),
          readOption<QDate>(parser, kSince, &date, notADate, line.since)}) {
        if (!problem.isEmpty())
            return problem;
    }
    if (parser.isSet(kProxy)) {
        // The value is not repeated: a login written into it must not reach a log.
        const platform::Result<ProxySetting> proxy =
            parseProxyValue(parser.value(kProxy), "Vrednost --proxy");
        if (!proxy)
            return QString::fromStdString(proxy.status().message());
        line.proxy = parser.value(kProxy).trimmed();
    }
    // value() is empty for an option that is not set, which is how CommandLine marks "no report";
    // `--report ""` therefore counts as no report too.
    line.reportPath = parser.value(kReport);
    line.json = parser.isSet(kJson);
    line.overdue = parser.isSet(kOverdue);
    line.yes = parser.isSet(kYes);
    // Words that are no option are collected, not refused, so a line with nothing but such a word
    // still counts as usable and names no command.
    line.positional = parser.positionalArguments();
    // Checked before either is applied, since otherwise the later assignment would win and -q
    // would be lost without a word. With neither set, verbosity keeps its default, Normal.
    if (parser.isSet(kQuiet) && parser.isSet(kVerbose))
        return QStringLiteral("-q in -v ne veljata skupaj.");
    if (parser.isSet(kQuiet))
        line.verbosity = Verbosity::Quiet;
    if (parser.isSet(kVerbose))
        line.verbosity = Verbosity::Verbose;
    // Has to come after --data-set has been stored above, because `set` and `remove` are checked
    // against line.dataSet.
    return readScheduleValues(parser, line);
}

} // namespace

namespace {

// The parser's own words (the headings of the help, its refusals) in Slovenian, as every other
// text of the console is.
class ParserTexts final : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // QTranslator counts as empty until a translation file has been loaded. None is loaded here,
    // as the texts come from the table in translate().
    bool isEmpty() const override { return false; }
    // Called by Qt for each text looked up through the installed translators, whatever class asks.
    // A null string means "not translated here", and Qt then goes on to the next translator or to
    // the source text, so other classes' texts pass through untouched.
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        // The left column must equal Qt's source text character for character, since it is
        // compared with qstrcmp; a text that differs simply appears in English. The right column
        // must keep %1, because Qt inserts the option's name after the lookup.
        static const struct
        {
            const char* source;
            const char* slovenian;
        } texts[] = {
            {"Usage: %1", "Uporaba: %1"},
            {"Options:", "Možnosti:"},
            {"Arguments:", "Argumenti:"},
            {"[options]", "[možnosti]"},
            {"Unknown option '%1'.", "Neznana možnost '%1'."},
            {"Unknown options: %1.", "Neznane možnosti: %1."},
            {"Missing value after '%1'.", "Za '%1' manjka vrednost."},
            {"Unexpected value after '%1'.", "Za '%1' ne sme biti vrednosti."},
        };
        for (const auto& text : texts)
            if (qstrcmp(source, text.source) == 0)
                return QString::fromUtf8(text.slovenian);
        return {};
    }
};

} // namespace

void useSlovenianParserTexts(QCoreApplication& app)
{
    // The application object becomes the translator's parent and deletes it, so the bare `new`
    // needs no matching delete.
    QCoreApplication::installTranslator(new ParserTexts(&app));
}

// An option declared with a value name takes a value, and the parser itself refuses it when the
// value is missing; one without a value name is a flag and is refused when given a value
// (`--json=x`). An option has to be declared here before the reading functions can see it, as the
// parser treats an undeclared name as not set.
void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Priprava podatkov za prenos: pripravi podatke programa KARVEN za prenos "
                       "in jih dostavi."));
    // Declared as an ordinary option, so the parser attaches no action of its own to it.
    // parseCommandLine asks for "help", and isSet answers for all names of an option, so -h and -?
    // count too.
    parser.addOption({{QStringLiteral("?"), QStringLiteral("h"), QStringLiteral("help"),
                       QStringLiteral("help-all")},
                      QStringLiteral("Izpiše ta opis možnosti in konča.")});
    // Capital V, because the small -v is --verbose; option names are case sensitive.
    parser.addOption({{QStringLiteral("V"), QStringLiteral("version")},
                      QStringLiteral("Izpiše različico programa in konča.")});
    parser.addOption({{QStringLiteral("q"), kQuiet},
                      QStringLiteral("Z --run izpiše samo napake in končno sporočilo.")});
    parser.addOption({{QStringLiteral("v"), kVerbose},
                      QStringLiteral("Z --run izpiše poleg poteka še vsako fazo prenosa "
                                     "(na standardni izhod za napake).")});
    parser.addOption({kSchedule,
                      QStringLiteral("Urnik samodejnih prenosov kot v oknu (\"Urnik\"): set "
                                     "nastavi ali spremeni urnik podatkov --data-set ob --time, "
                                     "list izpiše urnike, remove odstrani urnik podatkov."),
                      QStringLiteral("DEJANJE")});
    parser.addOption(
        {kTime, QStringLiteral("Čas prenosa po urniku (HH:MM)."), QStringLiteral("HH:MM")});
    parser.addOption(
        {kWorkingDays, QStringLiteral("Urnik samo ob delavnikih (od ponedeljka do petka).")});
    parser.addOption(
        {kListDataSets, QStringLiteral("Izpiše podatke namestitve, po enega v vrstici, "
                                       "kot jih kaže okno, in konča.")});
    parser.addOption({kRoot,
                      QStringLiteral("Namestitev (mapa) za --list-data-sets, --run in --history "
                                     "(privzeto: prva mapa iz VERANT, za --run pa tista, ki je "
                                     "zapomnjena v tovo.ini)."),
                      QStringLiteral("MAPA")});
    // The exit codes are spelled out inside this text, so a change to what a run returns has to be
    // carried over here by hand.
    parser.addOption(
        {kRun, QStringLiteral("En prenos brez okna (za prenose po urniku): namestitev in podatki, "
                              "zapomnjeni v tovo.ini, ali --root in --data-set. Potek gre na "
                              "standardni izhod, sporočila na standardni izhod za napake. Izhodna "
                              "koda: 0 dostavljeno (preneseno na strežnik ali predano poštnemu "
                              "programu), 1 ni preneseno, 2 neuporabna ukazna vrstica, 3 arhiv "
                              "je poškodovan ali nepopoln (ponovite prenos), 4 arhiv je narejen, "
                              "a e-pošta ni prišla do poštnega programa, 5 dostavljeno, a "
                              "obvestilo po e-pošti ni bilo poslano, 6 ni dostavljeno, ker "
                              "sta povezava ali strežnik odpovedala ob vsakem poskusu (napaka, ki "
                              "lahko mine: ponovite pozneje), 7 ni preneseno, ker je prenos "
                              "istih podatkov ali iste delovne mape že potekal (v oknu ali po "
                              "urniku) in se ni končal v času --lock-wait, 8 prekinjeno (Ctrl+C, "
                              "SIGTERM ali zaprto okno konzole, preden je arhiv dobil končno "
                              "ime na strežniku).")});
    parser.addOption({kDataSet,
                      QStringLiteral("Podatki za --run, ime mape, kot ga izpiše --list-data-sets "
                                     "(privzeto: zapomnjeni v tovo.ini)."),
                      QStringLiteral("PODATKI")});
    parser.addOption({kEndDate,
                      QStringLiteral("Končni datum za --run, kadar ga nastavitve zahtevajo, "
                                     "dd.mm.yyyy (privzeto: današnji)."),
                      QStringLiteral("DATUM")});
    // The default of 5 tries, like the 15 seconds of --retry-wait, is plain text here, while the
    // default of --lock-wait is filled in from its constant.
    parser.addOption({kRetries,
                      QStringLiteral("Število poskusov omrežnih zahtev za --run, kadar povezava "
                                     "ali strežnik odpove na način, ki lahko mine (privzeto 5; "
                                     "1: brez ponovitve)."),
                      QStringLiteral("N")});
    parser.addOption({kRetryWait,
                      QStringLiteral("Sekunde pred drugim poskusom (privzeto 15); vsako naslednje "
                                     "čakanje je za polovico daljše, največ 5 minut, vsi poskusi "
                                     "v 30 minutah. Vsako čakanje je najavljeno na standardnem "
                                     "izhodu za napake."),
                      QStringLiteral("SEKUNDE")});
    parser.addOption({kLockWait,
                      QStringLiteral("Sekunde, ki jih --run počaka, da se konča prenos istih "
                                     "podatkov ali iste delovne mape, ki že poteka (privzeto %1; "
                                     "0: ne čaka). Čakanje je najavljeno na standardnem izhodu "
                                     "za napake; če drugi prenos tedaj še poteka, je izhodna "
                                     "koda 7.")
                          .arg(kDefaultLockWait),
                      QStringLiteral("SEKUNDE")});
    parser.addOption({kProxy,
                      QStringLiteral("Posredniški strežnik (proxy) za --run namesto nastavitve "
                                     "Proxy v install.ini: none (neposredne povezave), system "
                                     "(sistemske nastavitve) ali naslov http://strežnik:vrata, "
                                     "socks5h://strežnik:vrata ali socks5://strežnik:vrata, brez "
                                     "uporabniškega imena in gesla (ti dve sta ProxyUser in "
                                     "ProxyPassword v install.ini)."),
                      QStringLiteral("PROXY")});
    parser.addOption({kReport,
                      QStringLiteral("Zapis o prenosu (kot ga hrani zgodovina prenosov) zapiše "
                                     "tudi v DATOTEKO kot en dokument JSON, za razporejevalnik "
                                     "ali nadzorni sistem."),
                      QStringLiteral("DATOTEKA")});
    parser.addOption(
        {kHistory, QStringLiteral("Izpiše zgodovino prenosov podatkov (izbranih kot za --run, z "
                                  "--root in --data-set), najnovejši prenos prvi: kot tabelo ali "
                                  "z --json kot tabelo JSON zapisov.")});
    parser.addOption({kSince,
                      QStringLiteral("Samo prenosi za --history, začeti na DATUM ali pozneje "
                                     "(dd.mm.yyyy)."),
                      QStringLiteral("DATUM")});
    parser.addOption({kJson, QStringLiteral("--history izpiše tabelo JSON.")});
    parser.addOption(
        {kOverdue,
         QStringLiteral("Z --history: preveri, ali je zadnji uspešen prenos starejši, kot dovoli "
                        "OpozoriloDni v TOVO.INI podatkov (ali OverdueDays v install.ini). "
                        "Izhodna koda 0: prenos je dovolj nov ali je opozorilo izklopljeno; 1: "
                        "prenos zamuja (razlog na standardnem izhodu); 2: neuporabna ukazna "
                        "vrstica.")});
    parser.addOption(
        {kUpdate,
         QStringLiteral(
             "Brez okna vpraša strežnik za nadgradnje, ali obstaja novejša različica. Izhodna "
             "koda 0: novejše različice ni; 3: preverjanje ni bilo mogoče (razlog na standardnem "
             "izhodu za napake); 4: novejša različica obstaja. Z --yes se program nadgradi: 5, "
             "ko je nova različica nameščena in zagnana (z /afterupgrade --version), 1, ko je bila "
             "nadgradnja opuščena in je program ostal, kakršen je bil; 6: program je v mapi, "
             "v katero ni mogoče pisati, in novejšo različico (paket MSI) mora namestiti "
             "skrbnik (tudi z --yes se nič ne prenese); 2: neuporabna ukazna vrstica.")});
    parser.addOption(
        {kYes, QStringLiteral("Z --update: nadgradi program, kadar obstaja novejša različica.")});
}

// The order of the steps decides which answer wins. An unknown option beats --help, --help beats
// --version, and both beat a bad value: `--help --retries 0` prints the help, while `--help
// --nonsense` is Unusable.
ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describeOptions(parser);
    ParsedCommandLine parsed;
    // parse() reports failure through its result; process() would print the message and end the
    // program, which must not happen while the start is still deciding between window and console.
    if (!parser.parse(arguments)) {
        parsed.answer = ParsedCommandLine::Answer::Unusable;
        parsed.text = parser.errorText();
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.answer = ParsedCommandLine::Answer::Help;
        parsed.text = helpText();
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.answer = ParsedCommandLine::Answer::Version;
        parsed.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                      QCoreApplication::applicationVersion();
        return parsed;
    }
    // The break makes the first entry of the table win, wherever the options stand on the line:
    // `--history --run` is a Run. When no entry matches, the command keeps its default, Window.
    for (const auto& entry : kCommandOptions) {
        if (parser.isSet(entry.option)) {
            parsed.line.command = entry.command;
            break;
        }
    }
    // On a refusal parsed.line may be partly filled, since values before and after the bad one can
    // already be stored; callers have to look at `answer` before they use it.
    if (const QString problem = readValues(parser, parsed.line); !problem.isEmpty()) {
        parsed.answer = ParsedCommandLine::Answer::Unusable;
        parsed.text = problem;
    } else if (parsed.line.overdue &&
               (parsed.line.command != Command::History || parsed.line.json || parsed.line.since)) {
        // The check answers by its exit code; a list asked for beside it would be lost.
        parsed.answer = ParsedCommandLine::Answer::Unusable;
        parsed.text = QStringLiteral("--overdue velja samo z --history, brez --json in --since.");
    } else if (parsed.line.verbosity != Verbosity::Normal && parsed.line.command != Command::Run) {
        // Only a run has a progress to make shorter or longer; a script that asks -v for the
        // version is told where it is.
        parsed.answer = ParsedCommandLine::Answer::Unusable;
        parsed.text =
            QStringLiteral("-q in -v veljata samo z --run (različica: -V ali --version).");
    }
    return parsed;
}

bool wantsCommandLineMode(const QStringList& arguments)
{
    // A full parse whose texts are thrown away; the console run parses again to get them. `--run`
    // and `--retries 0` give true, the second because it is Unusable. No arguments at all, or
    // `--root X` alone, give false, since the line is usable and its command is still Window.
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    // A line that cannot be used (a monitoring tool that forgot --history, a mistyped option)
    // is answered on its console, not by a window nobody sees, with or without a display.
    return parsed.answer != ParsedCommandLine::Answer::Command ||
           parsed.line.command != Command::Window;
}

} // namespace tovo
