// Qt's own texts in Slovenian once the programs' start-up has installed them: the buttons of
// message boxes, the folder dialog and the context menus of the edit fields; the system's
// failures as a message box shows them; and the program's own texts in its one vocabulary
// (tovo/gui/README.md, "Besede").

#include "SourceTexts.h"
#include "desktop/SlovenianTexts.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The translation has to be in place before a test makes its widgets, because Qt looks up a
// button's, action's or label's text as it creates them. SetUpTestSuite runs once, ahead of the
// first test here, and needs the application object to exist already.
class SlovenianTexts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(desktop::useSlovenianQtTexts(*qApp, QStringLiteral(TOVO_BINARY_DIR)))
            << "Qt's Slovenian catalogue qt_sl.qm (qt6-translations-l10n) is missing";
    }
};

// Qt puts an action's shortcut after a tab in its text, so only the part before the tab is kept:
// "&Razveljavi\tCtrl+Z" gives "&Razveljavi". Separators have no caption and are left out.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
        }
    }
    return texts;
}

TEST_F(SlovenianTexts, MessageBoxButtons)
{
    struct Case
    {
        QMessageBox::StandardButton button;
        const char* text;
    };
    // The ampersand marks the mnemonic and is part of what text() returns, so it must match too.
    for (const Case& c : {Case{QMessageBox::Ok, "V redu"}, Case{QMessageBox::Yes, "&Da"},
                          Case{QMessageBox::No, "&Ne"}, Case{QMessageBox::Cancel, "Prekliči"}}) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("tovo"), QStringLiteral("Besedilo"),
                        c.button);
        // ASSERT ends the test here, before the next line would use a null button.
        ASSERT_NE(box.button(c.button), nullptr);
        EXPECT_EQ(box.button(c.button)->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(SlovenianTexts, ContextMenusOfTheEditFieldsAndTheProgressList)
{
    QLineEdit field(QStringLiteral("16.12.2026"));
    // The caller owns the menu. Declared after the field, it is destroyed first.
    const std::unique_ptr<QMenu> fieldMenu(field.createStandardContextMenu());
    const QStringList fieldTexts = actionTexts(*fieldMenu);
    EXPECT_TRUE(fieldTexts.contains(QStringLiteral("&Razveljavi")))
        << fieldTexts.join('|').toStdString();
    EXPECT_TRUE(fieldTexts.contains(QStringLiteral("Izberi vse")))
        << fieldTexts.join('|').toStdString();

    QPlainTextEdit list(QStringLiteral("Stiskanje podatkov"));
    // A read-only list offers no undo, cut or paste, so copying and selecting are what is left to
    // check.
    list.setReadOnly(true);
    const std::unique_ptr<QMenu> listMenu(list.createStandardContextMenu());
    const QStringList listTexts = actionTexts(*listMenu);
    EXPECT_TRUE(listTexts.contains(QStringLiteral("S&kopiraj")))
        << listTexts.join('|').toStdString();
    EXPECT_TRUE(listTexts.contains(QStringLiteral("Izberi vse")))
        << listTexts.join('|').toStdString();
    // Qt falls back to the English source text where a translation is absent, so a leftover
    // "&Copy" or "Select All" shows up here.
    for (const QString& text : fieldTexts + listTexts) {
        EXPECT_FALSE(text.contains(QStringLiteral("Select")) ||
                     text.contains(QStringLiteral("Copy")))
            << text.toStdString();
    }
}

// The settings dialog's folder dialog, as Qt draws it where the desktop has none of its own.
TEST_F(SlovenianTexts, FolderDialog)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFileDialog dialog(nullptr, QStringLiteral("Izhodna mapa"), folder.path());
    // Directory mode changes the name label and the accept button from their wording for files, so
    // it must be set before the texts are read.
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog is built from widgets that findChildren can reach; a native one would not
    // expose its captions this way.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        labels.append(label->text());
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("Išči v:"))) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Mapa:"))) << labels.join('|').toStdString();
    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        buttons.append(button->text());
    }
    EXPECT_TRUE(buttons.contains(QStringLiteral("Iz&berite"))) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Prekliči"))) << buttons.join('|').toStdString();
}

// What the system says of a failed read, write or folder is told in the clerk's words: none
// of the system's English reaches the box, though it is kept as the failure's detail.
TEST_F(SlovenianTexts, SystemFailuresInAMessageBox)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string base = folder.path().toStdString() + "/";
    {
        QFile file(QString::fromStdString(base + "PRENOS"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where a folder is expected
    }
    const platform::Status failures[] = {
        platform::readFile(base + "TOVO.INI").status(),
        platform::writeFileAtomically(base + "none/ZGODOVINA.JSONL", "{}"),
        platform::writeFileAtomically(base + "PRENOS/FIRMA.zip", "PK"),
        platform::readFile(base + "PRENOS/TOVO.INI").status(),
    };
    for (const platform::Status& failure : failures) {
        ASSERT_FALSE(failure.ok());
        EXPECT_FALSE(failure.detail().empty()) << failure.message();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("tovo"),
                        QString::fromStdString(failure.message()), QMessageBox::Ok);
        const QString shown = box.text();
        EXPECT_TRUE(shown.contains(QString::fromStdString(base))) << "names where it failed";
        EXPECT_FALSE(shown.contains(QString::fromStdString(failure.detail())))
            << shown.toStdString();
        for (const char* english :
             {"No such", "Not a directory", "denied", "Unable", "cannot", "file or", "The system"})
            EXPECT_FALSE(shown.contains(QLatin1String(english))) << shown.toStdString();
    }
}

// The program's own texts and the words they no longer use. A text the domain fixes word for
// word (in double quotes in the documents beside the shared fixtures) keeps its words.

using sourcetext::formTextsOf;
using sourcetext::Language;
using sourcetext::literalsOf;
using sourcetext::SourceText;

struct RetiredWord
{
    const char* name;
    const char* pattern;
    bool serverSideOnly; // only where the folder can be nothing but the server's
};

const RetiredWord kRetiredWords[] = {
    {"prepis (prenos, kopirati)", "prepis", false},
    {"e-mail (e-pošta)", "e-mail", false},
    {"elektronska pošta (e-pošta)", "elektronsk", false},
    {"verzija (različica)", "verzij", false},
    {"ti (vi)",
     "\\b(vnesi|izberi|počakaj|pritisni|klikni|zaženi|preberi|pošlji|tvoj[aeo]?|imaš|moraš|"
     "želiš)\\b",
     false},
    // A sentence opening with a verb that is also the third person ("ponovi"): only when it
    // is a sentence of a message, not a button's caption ("Poskusi znova").
    {"ti (vi)",
     "(^|[.!?]\\s+|\\\\[rn])(ponovi|preveri|poskusi|zapri|odpri|shrani|izbriši|nastavi|"
     "namesti|obvesti|sporoči|popravi|uporabi)\\b[^.!?]*[.!?]",
     false},
    {"izhodna mapa (mapa servisa na strežniku)", "izhodn\\w* map", true},
};

// The fixed texts (one per line of `path`, "#" opening a comment), the longest first.
QStringList fixedTexts(const QString& path)
{
    QStringList texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.startsWith(u'#') && line.trimmed().size() >= 2)
            texts << line;
    }
    texts.removeDuplicates();
    std::sort(texts.begin(), texts.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return texts;
}

// "path:line: word: text" for every retired word in `texts` outside a fixed text.
QStringList retiredWordsIn(const QString& path, const std::vector<SourceText>& texts,
                           const QStringList& fixed)
{
    const bool serverSide = path.startsWith(QLatin1String("tovo/delivery/")) ||
                            path.startsWith(QLatin1String("tovo/net/"));
    QStringList found;
    for (const SourceText& t : texts) {
        QString rest = t.text;
        for (const QString& kept : fixed) {
            // A caption of a word or two ("e-mail") is kept only as the whole text; a longer
            // fixed text also where it is part of a longer message.
            if (kept.split(u' ', Qt::SkipEmptyParts).size() >= 3)
                rest.replace(kept, QString(QChar(0)));
            else if (rest.trimmed() == kept.trimmed())
                rest.clear();
        }
        for (const RetiredWord& word : kRetiredWords) {
            if (word.serverSideOnly && !serverSide)
                continue;
            const QRegularExpression pattern(QString::fromUtf8(word.pattern),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);
            if (rest.contains(pattern))
                found << QStringLiteral("%1:%2: %3: %4")
                             .arg(path)
                             .arg(t.line)
                             .arg(QString::fromUtf8(word.name), t.text);
        }
    }
    return found;
}

QStringList retiredWordsInFile(const QString& path, const QString& content,
                               const QStringList& fixed)
{
    if (path.endsWith(QLatin1String(".ui")))
        return retiredWordsIn(path, formTextsOf(content), fixed);
    const Language language =
        path.endsWith(QLatin1String("make-msi")) ? Language::Python : Language::C;
    return retiredWordsIn(path, literalsOf(content, language), fixed);
}

const QString kFixedTexts = QStringLiteral(TOVO_SOURCE_DIR "/tests/desktop/fixed-texts.txt");

// The check itself: a retired word is found in a literal, a joined literal, a form and the
// package script, and passed over in a comment, a fixed text and a word of another meaning.
TEST(ProjectTexts, TheCheckFindsARetiredWord)
{
    const QStringList fixed = fixedTexts(kFixedTexts);
    ASSERT_GT(fixed.size(), 100) << "no fixed texts in " << kFixedTexts.toStdString();
    const struct
    {
        const char* path;
        const char* source;
        int found;
    } cases[] = {
        {"tovo/gui/A.cpp", "m_label->setText(QStringLiteral(\"Nova verzija je tu.\"));", 1},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Arhiv je poslan po \"\n    \"elektronski pošti.\")",
         1},
        {"tovo/gui/A.cpp", "// prepis in a comment\nconst int n = 1'000; /* verzija */", 0},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Prepis podatkov je uspešno končan.\")", 0},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Prepis podatkov ni bil uspešen! Prepis ponovite.\")",
         1},
        {"tovo/delivery/A.cpp",
         "QStringLiteral(\"Izhodna mapa ne obstaja!\\rPrepis podatkov ni bil uspešen.\")", 0},
        {"tovo/delivery/A.cpp", "QStringLiteral(\"Arhiv ostaja v izhodni mapi.\")", 1},
        {"tovo/prepare/A.cpp", "QStringLiteral(\"Arhiv ostaja v izhodni mapi.\")", 0},
        {"tovo/cli/A.cpp", "QStringLiteral(\"Izhodna koda 0: prenos je uspel.\")", 0},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Počakaj, da se prenos konča.\")", 1},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Počakajte, da se prenos konča.\")", 0},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Arhiv ni poslan.\\rPonovi prenos.\")", 1},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Preveri nastavitve!\")", 1},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Arhiv ni poslan.\\rPonovite prenos.\")", 0},
        {"tovo/gui/A.cpp", "QStringLiteral(\"Z --history: preveri, ali je prenos nov.\")", 0},
        {"tovo/gui/A.ui", "<string>Poskusi znova</string>", 0},
        {"tovo/prepare/A.cpp",
         "QStringLiteral(\"V arhivski datoteki so napake.\\rPonovi arhiviranje.\")", 0},
        {"tovo/gui/A.cpp", "const char c = '\"'; QStringLiteral(\"Obvestilo po e-mailu\")", 1},
        {"tovo/gui/A.ui", "<property><string>Naslov e-mail</string></property>", 1},
        {"tovo/gui/A.ui", "<property><string>e-mail</string></property>", 0},
        {"installer/make-msi", "# verzija\nMESSAGE = \"Namescena je novejsa verzija\"", 1},
    };
    for (const auto& c : cases) {
        const QStringList found =
            retiredWordsInFile(QString::fromLatin1(c.path), QString::fromUtf8(c.source), fixed);
        EXPECT_EQ(found.size(), c.found) << c.source << "\n" << found.join('\n').toStdString();
    }
}

// No text of the program's own uses a retired word: the windows, the console, the e-mails,
// the mail helper, the package.
TEST(ProjectTexts, UseTheProgramsWordsOnly)
{
    const QStringList fixed = fixedTexts(kFixedTexts);
    ASSERT_GT(fixed.size(), 100) << "no fixed texts in " << kFixedTexts.toStdString();
    const QDir source(QStringLiteral(TOVO_SOURCE_DIR));
    QStringList found;
    int files = 0;
    for (const char* folder : {"tovo", "mailhelper", "desktop", "platform", "installer"}) {
        QDirIterator it(source.filePath(QLatin1String(folder)), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = source.relativeFilePath(it.next());
            static const QRegularExpression kind(
                QStringLiteral("(\\.(cpp|h|ui|in|rc)|/make-msi)$"));
            if (!path.contains(kind))
                continue;
            QFile file(source.filePath(path));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            found << retiredWordsInFile(path, QString::fromUtf8(file.readAll()), fixed);
            ++files;
        }
    }
    EXPECT_GT(files, 200);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

// The manual's page of messages explains them in the same words. Its headings are the
// messages themselves, checked where the program has them.
TEST(ProjectTexts, TheMessagesPageUsesTheProgramsWords)
{
    const QStringList fixed = fixedTexts(kFixedTexts);
    QFile file(QStringLiteral(TOVO_SOURCE_DIR "/docs/help/sporocila.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    std::vector<SourceText> prose; // paragraphs, each at the line it opens
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    bool open = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("### "))) {
            open = false;
        } else if (open) {
            prose.back().text += u' ' + line;
        } else {
            prose.push_back({static_cast<int>(i) + 1, line, QString(), 0, 0});
            open = true;
        }
    }
    EXPECT_GT(prose.size(), 150u);
    const QStringList found =
        retiredWordsIn(QStringLiteral("docs/help/sporocila.md"), prose, fixed);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

} // namespace
