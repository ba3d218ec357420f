// The manual's page of messages (docs/help/sporocila.md) lists every message the clerk can
// see, no more and no fewer: a message put into the program without an entry on the page, or
// an entry whose text the program no longer has, fails here with the text named.

#include "SourceTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

namespace {

using sourcetext::Language;
using sourcetext::SourceText;

// A placeholder the program fills in (%1 ... %9) reads as "…", on the page as in the code.
QString withMarkers(QString text)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    return text.replace(placeholder, QStringLiteral("…")).trimmed();
}

// What the clerk can see, as the page names it. A box, the progress list and the console
// show each line of a text as a line, so each line of a literal is taken on its own, and it
// is a message when it
//  - opens with a capital letter and ends a sentence (".", "!" or "?"), with two words or
//    more: a caption, a title or a label is none;
//  - is no progress line: one that ends in "..." says what the program is doing right now;
//  - is no English text of Qt's command line that we translate: one of plain ASCII letters
//    with an English word ("Unknown option '%1'.") is not shown;
//  - is no description of a command-line option (the arguments of addOption and
//    setApplicationDescription): `tovo --help` explains itself.
// A message the code puts together from literals and names is read whole (joinedLiteralsOf);
// a part that the code ends with a cause of its own (" ni mogoče zapisati: " + cause) is no
// sentence and is left out, as are the causes themselves ("datoteka ne obstaja").
QStringList messagesOf(const SourceText& text)
{
    static const QRegularExpression optionDescription(
        QStringLiteral("\\b(addOption|setApplicationDescription)\\s*\\("));
    static const QRegularExpression sentence(QStringLiteral("^\\p{Lu}\\S*\\s+\\S.*[.!?]$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression english(QStringLiteral("^[\\x{0}-\\x{7f}]*$"));
    static const QRegularExpression englishWord(
        QStringLiteral("\\b(the|of|is|are|after|before|options?|value|unknown|missing|"
                       "unexpected|not|cannot|failed|error|and|or|with|for)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    if (text.statement.contains(optionDescription))
        return found;
    for (const QString& line : text.text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString message = withMarkers(line);
        if (message.contains(sentence) && !message.endsWith(QStringLiteral("...")) &&
            !message.endsWith(QStringLiteral("…")) &&
            !(QString(message).remove(u'…').contains(english) && message.contains(englishWord)))
            found.append(message);
    }
    return found;
}

// A C++ literal as the program holds it: its escapes resolved.
QString unescaped(const QString& literal)
{
    QString text;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] != u'\\' || i + 1 == literal.size()) {
            text += literal[i];
            continue;
        }
        const QChar next = literal[++i];
        text += next == u'n'   ? QChar(u'\n')
                : next == u'r' ? QChar(u'\r')
                : next == u't' ? QChar(u'\t')
                               : next;
    }
    return text;
}

// The literals of a C++ source with the parts of one message joined: a literal, a name or
// cause added with "+", and the literal after it ("Arhivske datoteke " + name + " ni mogoče
// zapisati.") read as one text with "…" for what the code adds.
std::vector<SourceText> joinedLiteralsOf(const QString& source)
{
    static const QRegularExpression addedBetween(QStringLiteral(
        "^\\)?\\s*\\+(?:[^;\"{}+]|\\+\\+)*\\+\\s*"
        "(?:QStringLiteral|QLatin1String|QString::fromUtf8|std::string)?\\s*\\(?\\s*$"));
    std::vector<SourceText> joined;
    for (SourceText text : sourcetext::literalsOf(source, Language::C)) {
        text.text = unescaped(text.text);
        if (!joined.empty() &&
            source.mid(joined.back().end, text.start - joined.back().end).contains(addedBetween)) {
            joined.back().text += QStringLiteral("…") + text.text;
            joined.back().end = text.end;
        } else {
            joined.push_back(text);
        }
    }
    return joined;
}

// The messages of one source file, each with "path:line" where it is written.
void addMessagesOf(const QString& path, const QString& content,
                   std::map<QString, QString>& messages)
{
    const bool form = path.endsWith(QLatin1String(".ui"));
    for (const SourceText& text :
         form ? sourcetext::formTextsOf(content) : joinedLiteralsOf(content)) {
        for (const QString& message : messagesOf(text))
            messages.emplace(message, QStringLiteral("%1:%2").arg(path).arg(text.line));
    }
}

// Every message of the programs' sources, whichever file of these folders holds it.
std::map<QString, QString> programMessages(const QDir& source)
{
    std::map<QString, QString> messages;
    for (const char* folder : {"tovo", "mailhelper", "desktop", "platform", "xbase"}) {
        QDirIterator it(source.filePath(QLatin1String(folder)), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = source.relativeFilePath(it.next());
            static const QRegularExpression kind(QStringLiteral("\\.(cpp|h|ui)$"));
            if (!path.contains(kind))
                continue;
            QFile file(source.filePath(path));
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << path.toStdString();
                continue;
            }
            addMessagesOf(path, QString::fromUtf8(file.readAll()), messages);
        }
    }
    return messages;
}

struct PageEntry
{
    int line = 0;
    QString message;
    bool explained = false; // some text follows it before the next heading
};

// The entries of the page: each message is a level-3 heading holding its exact text.
std::vector<PageEntry> pageEntries(const QString& page)
{
    std::vector<PageEntry> entries;
    static const QRegularExpression markdownEscape(
        QStringLiteral("\\\\([\\\\`*_{}\\[\\]()#+.!-])"));
    bool belowEntry = false; // no other heading since the last entry's
    const QStringList lines = page.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1String("### "))) {
            QString message = line.mid(4);
            message.replace(markdownEscape, QStringLiteral("\\1"));
            entries.push_back({static_cast<int>(i) + 1, withMarkers(message), false});
            belowEntry = true;
        } else if (line.startsWith(u'#')) {
            belowEntry = false;
        } else if (!line.isEmpty() && belowEntry) {
            entries.back().explained = true;
        }
    }
    return entries;
}

// "path:line: text" for each message without an entry, "sporocila.md:line: text" for each
// entry that is no message of the program's, and each entry listed twice.
QStringList differences(const std::map<QString, QString>& messages,
                        const std::vector<PageEntry>& entries)
{
    QStringList found;
    std::map<QString, int> listed;
    for (const PageEntry& entry : entries) {
        if (!listed.emplace(entry.message, entry.line).second)
            found << QStringLiteral("sporocila.md:%1: listed twice: %2")
                         .arg(entry.line)
                         .arg(entry.message);
        else if (messages.count(entry.message) == 0)
            found << QStringLiteral("sporocila.md:%1: no such message in the program: %2")
                         .arg(entry.line)
                         .arg(entry.message);
    }
    for (const auto& [message, where] : messages) {
        if (listed.count(message) == 0)
            found << QStringLiteral("%1: no entry on the page: %2").arg(where, message);
    }
    return found;
}

const QString kPage = QStringLiteral(TOVO_SOURCE_DIR "/docs/help/sporocila.md");

QString pageText()
{
    QFile file(kPage);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The rule itself: what it takes for a message and what it leaves.
TEST(MessagesPage, TheRuleTellsAMessageFromOtherTexts)
{
    const struct
    {
        const char* path;
        const char* source;
        std::vector<const char*> messages;
    } cases[] = {
        {"tovo/gui/A.cpp", "box(QStringLiteral(\"Prenos je končan.\"));", {"Prenos je končan."}},
        {"tovo/prepare/A.cpp",
         "const QString kDamaged = QStringLiteral(\"V arhivski datoteki so napake.\\rPonovi "
         "arhiviranje.\");",
         {"Ponovi arhiviranje.", "V arhivski datoteki so napake."}},
        {"tovo/gui/A.cpp",
         "QStringLiteral(\"Izhodna mapa ne obstaja!\\r\"\n\"Prepis podatkov \"\n"
         "\"ni bil uspešen.\")",
         {"Izhodna mapa ne obstaja!", "Prepis podatkov ni bil uspešen."}},
        {"tovo/gui/A.cpp",
         "QStringLiteral(\"Datoteke \\\"%1\\\" ni na strežniku (%2).\")",
         {"Datoteke \"…\" ni na strežniku (…)."}},
        {"tovo/gui/A.cpp",
         "QStringLiteral(\"Ali naj nadgradim program?\")",
         {"Ali naj nadgradim program?"}},
        {"tovo/gui/A.cpp", "line(QStringLiteral(\"Prijava na strežnik...\"));", {}},
        {"tovo/gui/A.cpp", "line(QStringLiteral(\"Prenašam datoteko %1 ...\"));", {}},
        {"tovo/gui/A.cpp", "setTitle(QStringLiteral(\"Prenos ni uspel\"));", {}},
        {"tovo/gui/A.cpp", "label(QStringLiteral(\"Začni\")); label(\"Konec.\");", {}},
        {"tovo/gui/A.cpp", "// Prenos je končan.\n/* Prenos ni uspel. */", {}},
        {"tovo/cli/A.cpp",
         "{\"Unknown option '%1'.\", \"Neznana možnost '%1'.\"},",
         {"Neznana možnost '…'."}},
        {"tovo/cli/A.cpp",
         "parser.addOption({{QStringLiteral(\"v\")}, QStringLiteral(\"Izpiše različico in "
         "konča.\")});\nfail(QStringLiteral(\"Za '%1' manjka vrednost.\"));",
         {"Za '…' manjka vrednost."}},
        {"tovo/prepare/A.cpp",
         "return \"Arhivske datoteke \" + name + \" ni mogoče zapisati.\";",
         {"Arhivske datoteke … ni mogoče zapisati."}},
        {"platform/A.cpp",
         "return Status(\"Datoteke \" + quoted(path) + \" ni mogoče kopirati v \" + quoted(to) "
         "+ \": \" + cause);\nreturn Status(std::string(\"Mape \") + path + std::string(\" ni "
         "mogoče ustvariti.\"));",
         {"Mape … ni mogoče ustvariti."}},
        {"tovo/core/A.cpp",
         "return \"Vrednost \" + key + \"=\" + value + \" ni veljavna.\";",
         {"Vrednost …=… ni veljavna."}},
        {"tovo/core/A.cpp", "x = \"a\"; if (n) return \"Vrednost \"; f(\" ni prava.\");", {}},
        {"tovo/gui/A.ui",
         "<widget><property name=\"text\"><string>Kodo za prenos vam da &quot;servis&quot;."
         "</string></property></widget><string>Koda za prenos</string>",
         {"Kodo za prenos vam da \"servis\"."}},
    };
    for (const auto& c : cases) {
        std::map<QString, QString> found;
        addMessagesOf(QString::fromLatin1(c.path), QString::fromUtf8(c.source), found);
        QStringList expected;
        for (const char* message : c.messages)
            expected << QString::fromUtf8(message);
        QStringList got;
        for (const auto& [message, where] : found)
            got << message;
        expected.sort();
        EXPECT_EQ(got.join(u'|').toStdString(), expected.join(u'|').toStdString()) << c.source;
    }
}

// The comparison names each text that is on one side only, and each entry listed twice.
TEST(MessagesPage, TheComparisonNamesWhatIsOnOneSideOnly)
{
    const std::map<QString, QString> messages{
        {QStringLiteral("Prenos je končan."), QStringLiteral("tovo/app/A.cpp:3")},
        {QStringLiteral("Datoteke … ni na strežniku."), QStringLiteral("tovo/gui/B.cpp:9")},
    };
    const std::vector<PageEntry> entries = pageEntries(QStringLiteral(
        "# Sporočila in kaj storiti\n\n## Prenos\n\n### Prenos je končan.\n\nVse je v redu.\n\n"
        "### Datoteke %1 ni na strežniku.\n\nPokličite servis.\n\n### Prenos je bil uspešen.\n\n"
        "Ni več.\n\n### Prenos je končan.\n\nŠe enkrat.\n"));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].message, QStringLiteral("Datoteke … ni na strežniku."));
    EXPECT_TRUE(differences(messages, {entries[0], entries[1]}).isEmpty());
    const QStringList found = differences(messages, entries);
    EXPECT_EQ(found,
              QStringList({QStringLiteral("sporocila.md:13: no such message in the program: "
                                          "Prenos je bil uspešen."),
                           QStringLiteral("sporocila.md:17: listed twice: Prenos je končan.")}));
    const QStringList missing = differences(messages, {entries[1]});
    EXPECT_EQ(missing, QStringList(QStringLiteral(
                           "tovo/app/A.cpp:3: no entry on the page: Prenos je končan.")));
}

// Each entry says what the message means and what to do: some text below its heading.
TEST(MessagesPage, EveryEntryIsExplained)
{
    const QString page = pageText();
    ASSERT_FALSE(page.isEmpty()) << "cannot read " << kPage.toStdString();
    EXPECT_TRUE(page.startsWith(QStringLiteral("# Sporočila in kaj storiti\n")));
    const std::vector<PageEntry> entries = pageEntries(page);
    EXPECT_GT(entries.size(), 100u);
    QStringList bare;
    for (const PageEntry& entry : entries) {
        if (!entry.explained)
            bare << QStringLiteral("sporocila.md:%1: %2").arg(entry.line).arg(entry.message);
    }
    EXPECT_TRUE(bare.isEmpty()) << bare.join(u'\n').toStdString();
}

TEST(MessagesPage, ListsEveryMessageOfTheProgramsAndNoOther)
{
    const QString page = pageText();
    ASSERT_FALSE(page.isEmpty()) << "cannot read " << kPage.toStdString();
    const std::map<QString, QString> messages =
        programMessages(QDir(QStringLiteral(TOVO_SOURCE_DIR)));
    EXPECT_GT(messages.size(), 100u);
    const QStringList found = differences(messages, pageEntries(page));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

} // namespace
