// Qt's own texts in Slovenian once the programs' start-up has installed them: the buttons of
// message boxes, the folder dialog and the context menus of the edit fields.

#include "desktop/SlovenianTexts.h"

#include <QAction>
#include <QApplication>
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

} // namespace
