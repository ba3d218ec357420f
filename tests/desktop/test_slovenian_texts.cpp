// Qt's own texts in Slovenian once the programs' start-up has installed them: the buttons of
// message boxes, the folder dialog and the context menus of the edit fields; and the system's
// failures as a message box shows them.

#include "desktop/SlovenianTexts.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class SlovenianTexts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(desktop::useSlovenianQtTexts(*qApp, QStringLiteral(TOVO_BINARY_DIR)))
            << "Qt's Slovenian catalogue qt_sl.qm (qt6-translations-l10n) is missing";
    }
};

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
    for (const Case& c : {Case{QMessageBox::Ok, "V redu"}, Case{QMessageBox::Yes, "&Da"},
                          Case{QMessageBox::No, "&Ne"}, Case{QMessageBox::Cancel, "Prekliči"}}) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("tovo"), QStringLiteral("Besedilo"),
                        c.button);
        ASSERT_NE(box.button(c.button), nullptr);
        EXPECT_EQ(box.button(c.button)->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(SlovenianTexts, ContextMenusOfTheEditFieldsAndTheProgressList)
{
    QLineEdit field(QStringLiteral("16.12.2026"));
    const std::unique_ptr<QMenu> fieldMenu(field.createStandardContextMenu());
    const QStringList fieldTexts = actionTexts(*fieldMenu);
    EXPECT_TRUE(fieldTexts.contains(QStringLiteral("&Razveljavi")))
        << fieldTexts.join('|').toStdString();
    EXPECT_TRUE(fieldTexts.contains(QStringLiteral("Izberi vse")))
        << fieldTexts.join('|').toStdString();

    QPlainTextEdit list(QStringLiteral("Stiskanje podatkov"));
    list.setReadOnly(true);
    const std::unique_ptr<QMenu> listMenu(list.createStandardContextMenu());
    const QStringList listTexts = actionTexts(*listMenu);
    EXPECT_TRUE(listTexts.contains(QStringLiteral("S&kopiraj")))
        << listTexts.join('|').toStdString();
    EXPECT_TRUE(listTexts.contains(QStringLiteral("Izberi vse")))
        << listTexts.join('|').toStdString();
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
    dialog.setFileMode(QFileDialog::Directory);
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

} // namespace
