/*
 * Checks the settings dialog from the outside, through the object names of its controls, and then
 * the settings command that loads, shows and saves a data set's TOVO.INI. The dialog tests build a
 * record, open a dialog on it, act on the controls and read the result from the widgets or through
 * readInto(). The command tests pass runSettingsCommand() a callback that plays the operator and
 * returns the dialog's result code, then compare the record, the output folder and the bytes on
 * disk. The folder chooser and the date error report are static hooks shared by all dialogs, so a
 * test that replaces one has to reset it.
 */
#include "desktop/FormFonts.h"
#include "platform/IniFile.h"
#include "recorded_boxes.h"
#include "tovo/core/DateValue.h"
#include "tovo/gui/DateEdit.h"
#include "tovo/gui/SettingsCommand.h"
#include "tovo/gui/SettingsDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <functional>

using tovo::TransferSettings;

namespace {

// A global environment is set up once before the first test, so every dialog here is measured in
// the same fonts. Places and sizes in the table below depend on that. googletest takes ownership
// of the object and deletes it.
class StandInFontsEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        desktop::useStandInFonts(desktop::standInFontFolders(QStringLiteral(TOVO_BINARY_DIR)));
    }
};

// Finds a control by object name at any depth. A widget of another class than T counts as not
// found. A miss fails the test but still returns null, since a function with a result can't use
// ASSERT; callers that dereference the result rely on the name being right.
template <class T = QWidget> T* child(const QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Asks isHidden() and not isVisible(), because most tests never show the dialog and isVisible()
// would then be false for every control. isHidden() tells whether the control itself was hidden,
// whatever the state of the window around it.
bool shown(const QWidget& dialog, const char* name)
{
    return !child(dialog, name)->isHidden();
}

// QAbstractButton is the common base of check boxes and radio buttons, so one helper serves both.
bool isChecked(const QWidget& dialog, const char* name)
{
    return child<QAbstractButton>(dialog, name)->isChecked();
}

// One row for each control of the form. The places are those of the laid-out dialog, so moving a
// control means changing its row too.
struct ControlCase
{
    const char* name;
    const char* text; // button or label text; nullptr for fields
    QRect geometry;   // relative to the parent; width 0 for labels of automatic size
    // Object name of the direct parent; a control moved into or out of a panel fails here even if
    // it looks the same on the screen.
    const char* parent;
};

// googletest finds this overload by the argument's type and uses it in test output, which would
// otherwise show the raw bytes of the struct.
void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

// The dialog as drawn, in the fonts the program registers where the design fonts are
// missing (every caption fits them, so nothing moves).
const auto* const kStandInFonts = ::testing::AddGlobalTestEnvironment(new StandInFontsEnvironment);

class ControlTest : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P(ControlTest, PlaceSizeAndText)
{
    const ControlCase& c = GetParam();
    // Built on a default record and never shown: place, size and text have to be right from
    // construction.
    tovo::SettingsDialog dialog(TransferSettings{}, nullptr);
    QWidget* widget = child(dialog, c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent)) << c.name;
    EXPECT_EQ(widget->pos(), c.geometry.topLeft()) << c.name;
    // Zero width skips the size check only, while the place was already compared above.
    // startDateEdit uses this too, although it is not a label.
    if (c.geometry.width() > 0) {
        EXPECT_EQ(widget->size(), c.geometry.size()) << c.name;
    }
    if (c.text) {
        const QString expected = QString::fromUtf8(c.text);
        // Labels and buttons have no common base with a text(), hence the two branches. A row with
        // a text must name one or the other, because the second cast is not checked.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), expected);
        } else {
            EXPECT_EQ(qobject_cast<QAbstractButton*>(widget)->text(), expected);
        }
    }
}

// Places inside a panel count from the panel's corner: transferCodeEdit at (6, 17) in ftpPanel at
// (16, 248) lies at (22, 265) in the dialog.
INSTANTIATE_TEST_SUITE_P(
    SettingsDialogControls, ControlTest,
    ::testing::Values(
        ControlCase{"outputFolderLabel", "Izhodna mapa", {24, 16, 0, 0}, "SettingsDialog"},
        ControlCase{"outputFolderEdit", nullptr, {22, 40, 299, 21}, "SettingsDialog"},
        ControlCase{"copyWholeRadio", "Kopiraj vse podatke", {20, 80, 137, 17}, "SettingsDialog"},
        ControlCase{"copyFromDateRadio",
                    "Kopiraj vse podatke, novejše od datuma ",
                    {20, 100, 225, 17},
                    "SettingsDialog"},
        ControlCase{"startDateEdit", nullptr, {256, 97, 0, 0}, "SettingsDialog"},
        ControlCase{"askEndDateCheck",
                    "Vprašaj za končni mejni datum ",
                    {22, 119, 189, 17},
                    "SettingsDialog"},
        ControlCase{"tablesLabel", "Prepis podatkov", {24, 144, 0, 0}, "SettingsDialog"},
        ControlCase{"invoicesCheck", "računi", {22, 169, 97, 17}, "SettingsDialog"},
        ControlCase{"costsCheck", "stroški", {22, 185, 97, 17}, "SettingsDialog"},
        ControlCase{"costCentresCheck", "stroškovna mesta", {22, 201, 112, 17}, "SettingsDialog"},
        ControlCase{"travelOrdersCheck", "potni nalogi", {140, 169, 97, 17}, "SettingsDialog"},
        ControlCase{
            "deliveryNotesCheck", "dobavnice / predračuni", {140, 185, 141, 17}, "SettingsDialog"},
        ControlCase{"bankAccountsCheck", "žiro računi", {140, 201, 141, 17}, "SettingsDialog"},
        ControlCase{"materialsCheck", "materiali", {287, 169, 97, 17}, "SettingsDialog"},
        ControlCase{
            "commonSettingsCheck", "skupne nastavitve", {287, 185, 114, 17}, "SettingsDialog"},
        ControlCase{
            "ftpUploadCheck", "pošlji na FTP strežnik", {22, 230, 139, 17}, "SettingsDialog"},
        ControlCase{"notifyCheck",
                    "pošlji obvestilo po elektronski pošti",
                    {167, 230, 227, 17},
                    "SettingsDialog"},
        ControlCase{"ftpPanel", nullptr, {16, 248, 403, 48}, "SettingsDialog"},
        ControlCase{"transferCodeLabel", "Koda za prenos", {6, 1, 0, 0}, "ftpPanel"},
        ControlCase{"transferCodeEdit", nullptr, {6, 17, 297, 21}, "ftpPanel"},
        ControlCase{"archiveIdLabel", "ID", {318, 1, 0, 0}, "ftpPanel"},
        ControlCase{"archiveIdEdit", nullptr, {317, 17, 24, 21}, "ftpPanel"},
        ControlCase{"mailArchiveCheck",
                    "pošlji po elektronski pošti",
                    {24, 303, 169, 17},
                    "SettingsDialog"},
        ControlCase{"emailPanel", nullptr, {16, 327, 315, 73}, "SettingsDialog"},
        // Drawn two pixels above the panel's edge, which would cut its text; it comes inside.
        ControlCase{"emailLabel", "e-mail", {8, 0, 0, 0}, "emailPanel"},
        ControlCase{"emailEdit", nullptr, {6, 15, 297, 21}, "emailPanel"},
        ControlCase{"outlookCheck", "uporabi outlook", {6, 42, 137, 17}, "emailPanel"},
        ControlCase{
            "overdueLabel", "Opozori, če ni uspešnega prenosa", {24, 409, 0, 0}, "SettingsDialog"},
        ControlCase{"overdueDaysSpin", nullptr, {214, 405, 57, 21}, "SettingsDialog"},
        ControlCase{"overdueDaysLabel", "dni", {277, 409, 40, 13}, "SettingsDialog"},
        ControlCase{"okButton", "V redu", {344, 16, 75, 25}, "SettingsDialog"},
        ControlCase{"cancelButton", "Preklic", {344, 48, 75, 25}, "SettingsDialog"}));

// Pins the outer size, the title, the font and the order in which Tab visits the controls. That
// order is not the one seen on the form: mailArchiveCheck follows the output folder directly.
TEST(SettingsDialogForm, WindowAndTabOrder)
{
    tovo::SettingsDialog dialog(TransferSettings{}, nullptr);
    EXPECT_EQ(dialog.size(), QSize(433, 436));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nastavitve"));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("MS Sans Serif"));

    // Hidden controls such as materialsCheck are listed too, as the walk below does not look at
    // visibility. outputFolderBrowse is absent, so it must not accept focus by Tab.
    const QStringList expected = QStringList{
        "outputFolderEdit",   "mailArchiveCheck", "emailEdit",           "outlookCheck",
        "okButton",           "cancelButton",     "copyWholeRadio",      "copyFromDateRadio",
        "startDateEdit",      "invoicesCheck",    "costsCheck",          "travelOrdersCheck",
        "deliveryNotesCheck", "materialsCheck",   "commonSettingsCheck", "costCentresCheck",
        "bankAccountsCheck",  "ftpUploadCheck",   "transferCodeEdit",    "archiveIdEdit",
        "notifyCheck",        "askEndDateCheck",  "overdueDaysSpin"};
    QStringList order;
    QWidget* start = child(dialog, "outputFolderEdit");
    QWidget* w = start;
    // The focus chain is a ring through all widgets, including panels and labels, so the walk
    // keeps those that take Tab and ends on coming back to the start. The limit of 100 names stops
    // it if the ring never returns there.
    do {
        // A spin box's own text field takes the focus for it.
        if ((w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QAbstractSpinBox*>(w->parentWidget())) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != start && order.size() < 100);
    EXPECT_EQ(order, expected);
    for (const char* name :
         {"outputFolderEdit", "archiveIdEdit", "emailEdit", "transferCodeEdit"}) {
        // Checks the class as well as the name, since a date field must be the project's DateEdit
        // and not a plain text field.
        EXPECT_TRUE(qobject_cast<QLineEdit*>(child(dialog, name))) << name;
    }
    EXPECT_TRUE(qobject_cast<tovo::DateEdit*>(child(dialog, "startDateEdit")));
    for (const char* name : {"okButton", "cancelButton"}) {
        // In a QDialog, Enter presses a default or auto-default button. With both off, Enter typed
        // in a field can't confirm or cancel the form.
        auto* button = child<QPushButton>(dialog, name);
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << name;
    }
}

// Three options have controls that the operator never sees. They must stay hidden even when the
// record sets them, and still carry the record's value so that it can be read back.
TEST(SettingsDialogForm, HiddenControlsStayHiddenWhateverTheRecord)
{
    TransferSettings s;
    // mailArchive and notifyAfterUpload are set as well, which brings up the e-mail panel:
    // outlookCheck has to be hidden by itself and not just along with its panel.
    s.materials = s.commonSettings = s.outlook = s.mailArchive = s.notifyAfterUpload = true;
    tovo::SettingsDialog dialog(s, nullptr);
    for (const char* name : {"materialsCheck", "commonSettingsCheck", "outlookCheck"}) {
        EXPECT_FALSE(shown(dialog, name)) << name;
    }
    EXPECT_TRUE(isChecked(dialog, "materialsCheck"));
    EXPECT_TRUE(isChecked(dialog, "outlookCheck"));
}

// A record, what the operator does, and which controls show afterwards.
struct VisibilityCase
{
    const char* name;
    // Changes a default record before the dialog is built on it.
    std::function<void(TransferSettings&)> record;
    // Acts on the finished dialog; left empty where the record alone decides the outcome.
    std::function<void(tovo::SettingsDialog&)> act;
    // Given by position in the cases, so the order here must not change without reordering every
    // row.
    bool emailPanel, ftpPanel, startDate, askEndDate, copyWhole, copyFromDate;
};

void PrintTo(const VisibilityCase& c, std::ostream* os)
{
    *os << c.name;
}

class VisibilityTest : public ::testing::TestWithParam<VisibilityCase>
{
};

// Covers both ways to a state: taken from the record at construction and reached by clicks
// afterwards. The expected values are the same kind in both, so a control that follows only one of
// the ways is caught.
TEST_P(VisibilityTest, DependentControlsFollowTheOptions)
{
    const VisibilityCase& c = GetParam();
    TransferSettings s;
    c.record(s);
    tovo::SettingsDialog dialog(s, nullptr);
    // Calling an empty std::function throws, so the cases without an action skip it.
    if (c.act) {
        c.act(dialog);
    }
    EXPECT_EQ(shown(dialog, "emailPanel"), c.emailPanel) << c.name;
    EXPECT_EQ(shown(dialog, "ftpPanel"), c.ftpPanel) << c.name;
    EXPECT_EQ(shown(dialog, "startDateEdit"), c.startDate) << c.name;
    EXPECT_EQ(shown(dialog, "askEndDateCheck"), c.askEndDate) << c.name;
    EXPECT_EQ(isChecked(dialog, "copyWholeRadio"), c.copyWhole) << c.name;
    EXPECT_EQ(isChecked(dialog, "copyFromDateRadio"), c.copyFromDate) << c.name;
}

// Works on a dialog that is not shown, where a simulated mouse click would depend on the window.
// It toggles the button and sends its signals just as a user's click would.
void click(tovo::SettingsDialog& d, const char* name)
{
    child<QAbstractButton>(d, name)->click();
}

// The six values follow the struct: "mail only" with true, false, true, true, false, true expects
// the e-mail panel, no FTP panel, the start date, the end-date question, "copy all" off and "from
// date" on.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisibilityTest,
    // A record that does not copy everything copies from the start date, and the dialog
    // shows it so: the second radio button and the date, whether Kopiraj2 is set or not.
    ::testing::Values(
        VisibilityCase{"nothing set", [](auto&) {}, {}, false, false, true, true, false, true},
        VisibilityCase{"message only",
                       [](auto& s) { s.notifyAfterUpload = true; },
                       {},
                       true,
                       false,
                       true,
                       true,
                       false,
                       true},
        VisibilityCase{"mail only",
                       [](auto& s) { s.mailArchive = true; },
                       {},
                       true,
                       false,
                       true,
                       true,
                       false,
                       true},
        VisibilityCase{"message unchecked", [](auto& s) { s.notifyAfterUpload = true; },
                       [](tovo::SettingsDialog& d) { click(d, "notifyCheck"); }, false, false, true,
                       true, false, true},
        VisibilityCase{"mail checked", [](auto&) {},
                       [](tovo::SettingsDialog& d) { click(d, "mailArchiveCheck"); }, true, false,
                       true, true, false, true},
        VisibilityCase{"copy all",
                       [](auto& s) { s.copyWhole = true; },
                       {},
                       false,
                       false,
                       false,
                       false,
                       true,
                       false},
        VisibilityCase{"copy all, then from date", [](auto& s) { s.copyWhole = true; },
                       [](tovo::SettingsDialog& d) { click(d, "copyFromDateRadio"); }, false, false,
                       true, true, false, true},
        VisibilityCase{"from date, then all", [](auto& s) { s.copyWhole = true; },
                       [](tovo::SettingsDialog& d) {
                           // The record begins with "copy all", so this click first moves away
                           // from it; without it the next one would change nothing and prove
                           // nothing.
                           click(d, "copyFromDateRadio");
                           click(d, "copyWholeRadio");
                       },
                       false, false, false, false, true, false},
        // A run with both set copies everything: so does the dialog.
        VisibilityCase{"both in record",
                       [](auto& s) { s.copyWhole = s.copyFromStartDate = true; },
                       {},
                       false,
                       false,
                       false,
                       false,
                       true,
                       false},
        VisibilityCase{
            "ftp", [](auto& s) { s.ftpUpload = true; }, {}, false, true, true, true, false, true},
        VisibilityCase{"ftp checked", [](auto&) {},
                       [](tovo::SettingsDialog& d) { click(d, "ftpUploadCheck"); }, false, true,
                       true, true, false, true},
        VisibilityCase{"ftp unchecked", [](auto& s) { s.ftpUpload = true; },
                       [](tovo::SettingsDialog& d) { click(d, "ftpUploadCheck"); }, false, false,
                       true, true, false, true}));

// Switching an option off hides its fields but must not empty them: the address and the code have
// to be there again when the option is switched back on.
TEST(SettingsDialogForm, HiddenValuesAreKeptAndReadBack)
{
    TransferSettings s;
    s.notifyAfterUpload = true;
    s.email = QStringLiteral("racun@example.com");
    s.transferCode = QStringLiteral("KODA");
    s.archiveId = QStringLiteral("7");
    s.taxNumber = QStringLiteral("99999999");
    tovo::SettingsDialog dialog(s, nullptr);
    click(dialog, "notifyCheck");
    ASSERT_FALSE(shown(dialog, "emailPanel"));
    // FTP was off in the record, so the code and the ID were loaded into a hidden panel and are
    // first seen now.
    click(dialog, "ftpUploadCheck");
    EXPECT_EQ(child<QLineEdit>(dialog, "transferCodeEdit")->text(), QStringLiteral("KODA"));
    EXPECT_EQ(child<QLineEdit>(dialog, "archiveIdEdit")->text(), QStringLiteral("7"));

    // Starts with a tax number of its own, different from the one the dialog was built on, to show
    // that readInto() fills only the fields that have a control and leaves the others to the
    // caller.
    TransferSettings back;
    back.taxNumber = QStringLiteral("keep");
    dialog.readInto(back);
    EXPECT_EQ(back.email, QStringLiteral("racun@example.com"));
    EXPECT_FALSE(back.notifyAfterUpload);
    EXPECT_TRUE(back.ftpUpload);
    EXPECT_EQ(back.transferCode, QStringLiteral("KODA"));
    EXPECT_EQ(back.taxNumber, QStringLiteral("keep")) << "DS is not on the dialog";
}

// Sets each control to something other than the record holds, so a field that readInto() forgets
// keeps its old value and is found out.
TEST(SettingsDialogForm, EveryControlIsReadIntoItsField)
{
    TransferSettings s;
    s.startDate = QDate(2024, 3, 5);
    s.copyFromStartDate = true;
    tovo::SettingsDialog dialog(s, nullptr);
    child<QLineEdit>(dialog, "outputFolderEdit")->setText(QStringLiteral("/izhod"));
    child<QLineEdit>(dialog, "emailEdit")->setText(QStringLiteral("a@b.si"));
    child<QLineEdit>(dialog, "transferCodeEdit")->setText(QStringLiteral("S1"));
    child<QLineEdit>(dialog, "archiveIdEdit")->setText(QStringLiteral("Q"));
    // Ties a control's name to a member of the record through a pointer to member, so one table
    // drives the showing, the flipping and the reading back. A new check box needs just one more
    // row.
    struct Box
    {
        const char* name;
        bool TransferSettings::*field;
    };
    const Box boxes[] = {{"mailArchiveCheck", &TransferSettings::mailArchive},
                         {"notifyCheck", &TransferSettings::notifyAfterUpload},
                         {"outlookCheck", &TransferSettings::outlook},
                         {"invoicesCheck", &TransferSettings::invoices},
                         {"costsCheck", &TransferSettings::costs},
                         {"travelOrdersCheck", &TransferSettings::travelOrders},
                         {"deliveryNotesCheck", &TransferSettings::deliveryNotes},
                         {"materialsCheck", &TransferSettings::materials},
                         {"commonSettingsCheck", &TransferSettings::commonSettings},
                         {"costCentresCheck", &TransferSettings::costCentres},
                         {"bankAccountsCheck", &TransferSettings::bankAccounts},
                         {"askEndDateCheck", &TransferSettings::askEndDate},
                         {"ftpUploadCheck", &TransferSettings::ftpUpload}};
    // Every box flipped from what the record gave it.
    for (const Box& box : boxes) {
        // Verifies that the dialog showed the record's value before that value is turned round.
        EXPECT_EQ(isChecked(dialog, box.name), s.*box.field) << box.name;
        child<QAbstractButton>(dialog, box.name)->setChecked(!(s.*box.field));
    }
    // A copy of the first record and not an empty one: for a box that was not read, the field
    // would still equal s and fail the comparison with its opposite.
    TransferSettings back = s;
    dialog.readInto(back);
    for (const Box& box : boxes) {
        EXPECT_EQ(back.*box.field, !(s.*box.field)) << box.name;
    }
    EXPECT_EQ(back.outputFolder, QStringLiteral("/izhod"));
    EXPECT_EQ(back.email, QStringLiteral("a@b.si"));
    EXPECT_EQ(back.transferCode, QStringLiteral("S1"));
    EXPECT_EQ(back.archiveId, QStringLiteral("Q"));
    // The date was never touched, so it must come through the date field's text and back
    // unchanged, 5 March 2024.
    EXPECT_EQ(back.startDate, s.startDate);
    // The two radio buttons exclude each other and can't both be flipped like the boxes, so they
    // are left out of the table and checked as the record set them.
    EXPECT_FALSE(back.copyWhole);
    EXPECT_TRUE(back.copyFromStartDate);
}

// A null date in the record shows as an empty field, and an empty field reads back as a null date.
TEST(SettingsDialogForm, ZeroStartDateShowsNoDate)
{
    TransferSettings s;
    s.copyFromStartDate = true;
    tovo::SettingsDialog dialog(s, nullptr);
    EXPECT_EQ(child<QLineEdit>(dialog, "startDateEdit")->text(), QString());
    TransferSettings back;
    // Any date that is not null will do: it proves that readInto() writes the null over an earlier
    // value instead of skipping an empty field.
    back.startDate = tovo::dayZero().addDays(123);
    dialog.readInto(back);
    EXPECT_TRUE(back.startDate.isNull());
}

// What the record holds, the keys typed after it and the text expected in the field at the end.
struct IdCase
{
    const char* stored;
    const char* typed;
    const char* shown;
};

// Quotes both parts, so an empty one is still visible in the test's name: "AB" + "".
void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << '"' << c.stored << "\" + \"" << c.typed << '"';
}

class IdFieldTest : public ::testing::TestWithParam<IdCase>
{
};

TEST_P(IdFieldTest, OneUpperCaseCharacter)
{
    TransferSettings s;
    s.archiveId = QString::fromUtf8(GetParam().stored);
    tovo::SettingsDialog dialog(s, nullptr);
    auto* id = child<QLineEdit>(dialog, "archiveIdEdit");
    // Puts the cursor behind the stored text with nothing selected. Typed over a selection, the
    // first key would replace the stored value instead of being added to it.
    id->end(false);
    // Character by character, as a keyboard with Slovenian letters sends them.
    for (QChar ch : QString::fromUtf8(GetParam().typed)) {
        // The letter travels as the event's text, which is what a line edit inserts, so "č" needs
        // no key code of its own.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(id, &press);
    }
    EXPECT_EQ(id->text(), QString::fromUtf8(GetParam().shown));
}

// The limit and the upper case apply to typing only. "ab" gives "A" since the second key finds the
// field full, while a stored "AB" stays two characters long and refuses "c", and a stored "x"
// stays small.
INSTANTIATE_TEST_SUITE_P(Typing, IdFieldTest,
                         ::testing::Values(IdCase{"", "a", "A"}, IdCase{"", "ab", "A"},
                                           IdCase{"", "č", "Č"}, IdCase{"", "7x", "7"},
                                           IdCase{"AB", "", "AB"}, IdCase{"AB", "c", "AB"},
                                           IdCase{"x", "", "x"}));

// The line breaks are part of the hint, and so is the blank at the end of its first line.
TEST(SettingsDialogForm, IdHintHasThreeLines)
{
    tovo::SettingsDialog dialog(TransferSettings{}, nullptr);
    const QStringList lines = child(dialog, "archiveIdEdit")->toolTip().split(QLatin1Char('\n'));
    // Stops here on another count, because the lines are taken by index below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0],
              QStringLiteral("V primeru, da ISTEMU računovodskemu servisu pošiljamo podatke "));
    EXPECT_EQ(lines[1], QStringLiteral(
                            "od različnih uporabnikov v KARVENU, ki imajo ENAKO davčno številko,"));
    EXPECT_EQ(
        lines[2],
        QStringLiteral("v polje ID vnesemo enolično določeno identifikacijo uporabnika (n.pr. 1)"));
}

// QDialog itself closes on Escape, so the form has to hold that key back. The keys are sent to the
// dialog and not to a field, and "Preklic" must still close it with Rejected.
TEST(SettingsDialogForm, EnterAndEscDoNotClose)
{
    tovo::SettingsDialog dialog(TransferSettings{}, nullptr);
    dialog.show();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dialog, key);
        EXPECT_TRUE(dialog.isVisible()) << key;
    }
    click(dialog, "cancelButton");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// "V redu" is refused while the start date can't be read, and accepted on the same dialog once it
// is corrected.
TEST(SettingsDialogForm, InvalidStartDateKeepsTheDialogOpen)
{
    TransferSettings s;
    s.copyFromStartDate = true;
    // A way of delivery is set, so the date alone can keep the dialog open and the question about
    // settings that deliver nothing plays no part.
    s.mailArchive = true;
    tovo::SettingsDialog dialog(s, nullptr);
    // Replaces the report of a bad date with one that does nothing, so the test does not depend on
    // a message being answered. The hook is static and holds for every date field until it is
    // reset below.
    tovo::DateEdit::setErrorReport([](QWidget*, const QString&) {});
    dialog.show();
    // Day and month without a year are not a date; "5.3.24" further down is.
    child<QLineEdit>(dialog, "startDateEdit")->setText(QStringLiteral("5.3."));
    click(dialog, "okButton");
    EXPECT_TRUE(dialog.isVisible());
    child<QLineEdit>(dialog, "startDateEdit")->setText(QStringLiteral("5.3.24"));
    click(dialog, "okButton");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Lets events still queued be handled while the silent report is in place; only then is the
    // usual one put back.
    QApplication::processEvents();
    tovo::DateEdit::setErrorReport({});
}

// The paths are functions of the temporary folder, because the cases are created before any test
// runs and its path is not known by then.
struct BrowseCase
{
    const char* name;
    std::function<QString(const QTemporaryDir&)> field;
    // Folder in which the chooser is expected to open.
    std::function<QString(const QTemporaryDir&)> start;
    // What the chooser returns; empty stands for an operator who cancelled.
    QString chosen;
    std::function<QString(const QTemporaryDir&)> after;
};

void PrintTo(const BrowseCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrowseTest : public ::testing::TestWithParam<BrowseCase>
{
};

// Replaces the system's folder chooser with a function that notes how it was called and answers at
// once.
TEST_P(BrowseTest, BrowseButtonStartsAtTheFieldAndTakesTheChoice)
{
    const BrowseCase& c = GetParam();
    QTemporaryDir dir;
    TransferSettings s;
    s.outputFolder = c.field(dir);
    tovo::SettingsDialog dialog(s, nullptr);
    QString caption, start;
    tovo::SettingsDialog::setFolderChooser([&](QWidget*, const QString& cap, const QString& from) {
        caption = cap;
        start = from;
        return c.chosen;
    });
    child<QToolButton>(dialog, "outputFolderBrowse")->click();
    // The lambda refers to locals of this test, so it has to be taken out before they go, or the
    // next click on a browse button would call it with dead references.
    tovo::SettingsDialog::setFolderChooser({});
    EXPECT_EQ(caption, QStringLiteral("Izhodna mapa"));
    EXPECT_EQ(start, c.start(dir)) << c.name;
    EXPECT_EQ(dialog.outputFolder(), c.after(dir)) << c.name;
}

// An existing folder is where the chooser opens, while an empty or a missing one opens it at the
// root. A choice replaces the field, written with the system's own separators; a cancelled chooser
// leaves the text as it was, even when that folder does not exist.
INSTANTIATE_TEST_SUITE_P(
    Folders, BrowseTest,
    ::testing::Values(
        BrowseCase{"existing", [](auto& d) { return d.path(); }, [](auto& d) { return d.path(); },
                   QStringLiteral("/izbrana"),
                   [](auto&) { return QDir::toNativeSeparators(QStringLiteral("/izbrana")); }},
        BrowseCase{"empty", [](auto&) { return QString(); }, [](auto&) { return QDir::rootPath(); },
                   QString(), [](auto&) { return QString(); }},
        BrowseCase{"missing", [](auto& d) { return d.filePath(QStringLiteral("ni")); },
                   [](auto&) { return QDir::rootPath(); }, QString(),
                   [](auto& d) { return d.filePath(QStringLiteral("ni")); }}));

// The settings command on a data-set folder in a temporary root.
class SettingsCommandTest : public ::testing::Test
{
protected:
    // Runs before each test, on a new temporary folder, so no test sees another's TOVO.INI. Only
    // the folder FIRMA is made, not the file in it.
    void SetUp() override
    {
        // The closing slash belongs to the root, as the data set's name is added straight after
        // it.
        root = dir.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("FIRMA")));
        iniPath = tovo::transferSettingsPath(root, QStringLiteral("FIRMA"));
    }

    // Opening for writing empties the file first, so the bytes given are the whole content
    // afterwards. The file is closed as the function returns, before the command reads it. A
    // failed ASSERT leaves only this helper and not the calling test.
    void writeIni(const QByteArray& bytes)
    {
        QFile file(iniPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that can't be opened reads as empty, so this does not tell a missing file from an
    // empty one; where that matters, the test asks QFile::exists() first.
    QByteArray iniBytes() const
    {
        QFile file(iniPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Removes the folder and everything in it when the test ends. The two paths below are derived
    // from it in SetUp().
    QTemporaryDir dir;
    QString root;
    QString iniPath;
};

// Follows one value all the way: from the file to the dialog, from the changed field to the
// caller's record and output folder, and back to the file.
TEST_F(SettingsCommandTest, ConfirmedDialogIsCopiedAndSaved)
{
    writeIni("[Setup]\r\nEmail=prej@example.com\r\nDest=/prej\r\nMail=1\r\n");
    TransferSettings s;
    QString output = QStringLiteral("/okno");
    QString caption, shownEmail;
    // The callback is given the finished dialog in place of an operator and answers with the
    // result code. What it learns is copied into locals, since the checks come after the command
    // has returned.
    const auto result = tovo::runSettingsCommand(
        nullptr, root, QStringLiteral("FIRMA"), s, output, [&](tovo::SettingsDialog& d) {
            caption = d.windowTitle();
            shownEmail = child<QLineEdit>(d, "emailEdit")->text();
            child<QLineEdit>(d, "emailEdit")->setText(QStringLiteral("novo@example.com"));
            child<QLineEdit>(d, "outputFolderEdit")->setText(QStringLiteral("/novo"));
            click(d, "okButton");
            return d.result();
        });
    EXPECT_TRUE(result.confirmed);
    EXPECT_TRUE(result.saved.ok()) << result.saved.message();
    EXPECT_EQ(caption, QStringLiteral("Nastavitve za uporabnika FIRMA"));
    EXPECT_EQ(shownEmail, QStringLiteral("prej@example.com"));
    EXPECT_EQ(s.email, QStringLiteral("novo@example.com"));
    // The record began without mail and nobody touched that box, so this value can only have come
    // from Mail=1 in the file.
    EXPECT_TRUE(s.mailArchive);
    EXPECT_EQ(output, QStringLiteral("/novo"));
    // A fresh record loaded from disk shows that the values were saved and not merely kept in
    // memory.
    TransferSettings stored;
    EXPECT_TRUE(tovo::loadForRun(stored, iniPath).ok());
    EXPECT_EQ(stored.email, QStringLiteral("novo@example.com"));
    EXPECT_EQ(stored.outputFolder, QStringLiteral("/novo"));
    EXPECT_TRUE(stored.mailArchive);
}

// With no file to load, the caller's record is what the operator sees, and a confirmation turns it
// into a new TOVO.INI.
TEST_F(SettingsCommandTest, WithoutAFileTheRecordIsShownAndConfirmingCreatesIt)
{
    TransferSettings s;
    s.email = QStringLiteral("druga@example.com");
    s.ftpUpload = true;
    QString output;
    QString shownEmail;
    bool panel2 = false;
    const auto result = tovo::runSettingsCommand(
        nullptr, root, QStringLiteral("FIRMA"), s, output, [&](tovo::SettingsDialog& d) {
            shownEmail = child<QLineEdit>(d, "emailEdit")->text();
            panel2 = shown(d, "ftpPanel");
            // The command goes by the returned code, so "V redu" need not be clicked.
            return int(QDialog::Accepted);
        });
    EXPECT_TRUE(result.confirmed);
    EXPECT_EQ(shownEmail, QStringLiteral("druga@example.com"));
    EXPECT_TRUE(panel2);
    ASSERT_TRUE(QFile::exists(iniPath));
    EXPECT_TRUE(iniBytes().contains("Email=druga@example.com\r\n"));
}

// Changes nearly everything on the form and then cancels. Nothing of that may reach the record,
// the file or the output folder.
TEST_F(SettingsCommandTest, CancelLeavesRecordFileAndOutputFolder)
{
    const QByteArray original = "[Setup]\r\nEmail=prej@example.com\r\nKopiraj1=1\r\nFTP=1\r\n";
    writeIni(original);
    TransferSettings s;
    s.mailArchive = true; // taken over by the load, as the file lacks it
    QString output = QStringLiteral("/okno");
    const auto result = tovo::runSettingsCommand(
        nullptr, root, QStringLiteral("FIRMA"), s, output, [](tovo::SettingsDialog& d) {
            for (const char* name :
                 {"outputFolderEdit", "emailEdit", "transferCodeEdit", "archiveIdEdit"}) {
                child<QLineEdit>(d, name)->setText(QStringLiteral("Z"));
            }
            // Toggles every check box, hidden ones included, so a box that wrote straight into the
            // record would show up below.
            for (QCheckBox* box : d.findChildren<QCheckBox*>()) {
                box->toggle();
            }
            click(d, "copyFromDateRadio");
            click(d, "cancelButton");
            return d.result();
        });
    EXPECT_FALSE(result.confirmed);
    // Saving nothing counts as success: `saved` reports a failure only, and `confirmed` tells
    // which way the dialog ended.
    EXPECT_TRUE(result.saved.ok());
    EXPECT_EQ(iniBytes(), original);
    EXPECT_EQ(output, QStringLiteral("/okno"));
    // The record holds what the file says and not the "Z" typed above: loading happens before the
    // dialog and stands even when it is cancelled.
    EXPECT_EQ(s.email, QStringLiteral("prej@example.com"));
    EXPECT_TRUE(s.copyWhole);
    EXPECT_FALSE(s.copyFromStartDate);
    EXPECT_TRUE(s.ftpUpload);
    EXPECT_TRUE(s.mailArchive);
    // Not named in the file and switched over in the dialog, so this is the record's value from
    // before.
    EXPECT_TRUE(s.invoices);
}

// A TOVO.INI too large for settings is not shown as empty settings that a confirmation would
// save over it: no dialog, the message names the file, and the file stays as it is.
TEST_F(SettingsCommandTest, AFileTooLargeIsNamedAndNoDialogIsShown)
{
    // Filled with as many line breaks as the limit has bytes, so together with the lines before
    // them the file is over it, though its settings are perfectly readable.
    const QByteArray original =
        "[Setup]\r\nEmail=prej@example.com\r\n" + QByteArray(platform::kMaxIniFileBytes, '\n');
    writeIni(original);
    TransferSettings s;
    s.email = QStringLiteral("okno@example.com");
    QString output = QStringLiteral("/okno");
    bool shown = false;
    const auto result = tovo::runSettingsCommand(nullptr, root, QStringLiteral("FIRMA"), s, output,
                                                 [&](tovo::SettingsDialog&) {
                                                     shown = true;
                                                     return int(QDialog::Accepted);
                                                 });
    EXPECT_FALSE(shown);
    EXPECT_FALSE(result.confirmed);
    // Unlike a cancelled dialog, which is also unconfirmed, this case must carry a failure for the
    // caller to show.
    ASSERT_FALSE(result.saved.ok());
    EXPECT_EQ(result.saved.message(), platform::tooLargeMessage(iniPath.toStdString()));
    // Compared inside EXPECT_TRUE so that a failure does not print the whole oversized content.
    EXPECT_TRUE(iniBytes() == original);
    // The record and the output folder stay the caller's own; not even the address that can be
    // read from the file is taken over.
    EXPECT_EQ(s.email, QStringLiteral("okno@example.com"));
    EXPECT_EQ(output, QStringLiteral("/okno"));
}

// SetUp() makes no folder "NI", so the file has nowhere to be written. The operator's confirmation
// and the failed save are told apart: `confirmed` is true while `saved` carries the message.
TEST_F(SettingsCommandTest, UnwritableFileReportsAndKeepsTheConfirmedValues)
{
    TransferSettings s;
    QString output = QStringLiteral("/okno");
    const auto result = tovo::runSettingsCommand(
        nullptr, root, QStringLiteral("NI"), s, output, [](tovo::SettingsDialog& d) {
            child<QLineEdit>(d, "outputFolderEdit")->setText(QStringLiteral("/novo"));
            child<QLineEdit>(d, "emailEdit")->setText(QStringLiteral("x@y.si"));
            return int(QDialog::Accepted);
        });
    EXPECT_TRUE(result.confirmed);
    ASSERT_FALSE(result.saved.ok());
    EXPECT_EQ(QString::fromStdString(result.saved.message()),
              QStringLiteral("Unable to write to ") +
                  tovo::transferSettingsPath(root, QStringLiteral("NI")));
    // The values confirmed are still handed to the caller, although they did not reach the disk.
    EXPECT_EQ(output, QStringLiteral("/novo"));
    EXPECT_EQ(s.email, QStringLiteral("x@y.si"));
}

} // namespace

namespace {

// "Opozori, če ni uspešnega prenosa ... dni": the data set's own period, or the installation's
// shown and left to the installation until the operator changes it.
TEST_F(SettingsCommandTest, OverdueDaysFieldShowsAndKeepsTheDataSetsOwnPeriod)
{
    // installDays is the installation's period given to the command, and the file's line takes
    // precedence over it. An explicit 0 counts as the data set's own choice: with OpozoriloDni=0
    // and 7 for the installation, the field shows 0.
    const struct
    {
        const char* name;
        QByteArray file;
        int installDays;
        int shown;
        std::optional<int> typed; // none: left as shown
        const char* stored;       // the line in TOVO.INI; nullptr: none
    } cases[] = {
        {"the installation's, left alone", "", 7, 7, std::nullopt, nullptr},
        {"the installation's, changed", "", 7, 7, 14, "OpozoriloDni=14\r\n"},
        {"the installation's, turned off", "", 7, 7, 0, "OpozoriloDni=0\r\n"},
        {"the data set's own", "OpozoriloDni=30\r\n", 7, 30, std::nullopt, "OpozoriloDni=30\r\n"},
        {"the data set's own off", "OpozoriloDni=0\r\n", 7, 0, std::nullopt, "OpozoriloDni=0\r\n"},
        {"none anywhere", "", 0, 0, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mail=1 gives the data set a way of delivery, so confirming brings up no question in any
        // of the cases.
        writeIni("[Setup]\r\nKopiraj1=1\r\nMail=1\r\n" + c.file);
        TransferSettings s;
        QString output;
        // No case expects -1, so a callback that never ran can't pass for a shown period.
        int shownDays = -1;
        QString special;
        const auto result = tovo::runSettingsCommand(
            nullptr, root, QStringLiteral("FIRMA"), s, output,
            [&](tovo::SettingsDialog& d) {
                auto* spin = child<QSpinBox>(d, "overdueDaysSpin");
                shownDays = spin->value();
                special = spin->specialValueText();
                if (c.typed) {
                    // Selected first, so that the digits replace the number: 14 typed beside a
                    // shown 7 would give another value.
                    spin->selectAll();
                    QTest::keyClicks(spin, QString::number(*c.typed));
                }
                click(d, "okButton");
                return d.result();
            },
            c.installDays);
        ASSERT_TRUE(result.confirmed && result.saved.ok());
        EXPECT_EQ(shownDays, c.shown);
        EXPECT_EQ(special, QStringLiteral("–")) << "0 reads as no warning";
        const QByteArray bytes = iniBytes();
        if (c.stored) {
            EXPECT_TRUE(bytes.contains(c.stored)) << bytes.constData();
        } else {
            // A period that was only shown must not be written. Once in the file it would be the
            // data set's own, and a later change of the installation's period would no longer
            // reach it.
            EXPECT_FALSE(bytes.contains("OpozoriloDni")) << bytes.constData();
        }
    }
}

} // namespace

namespace {

// A data set without TOVO.INI: the dialog says so at its top, and where the transfer code
// comes from; a data set with its file shows no such line.
TEST_F(SettingsCommandTest, ANewDataSetIsToldItHasNoSettingsYet)
{
    // Both rounds use the same folder, and the file is removed first and written only for the
    // second, so its presence is the sole difference between them.
    for (const bool hasFile : {false, true}) {
        SCOPED_TRACE(hasFile ? "with TOVO.INI" : "without TOVO.INI");
        QFile::remove(iniPath);
        if (hasFile)
            writeIni("[Setup]\r\nKopiraj1=1\r\nMail=1\r\n");
        TransferSettings s;
        QString output;
        QString note;
        bool noteInside = false;
        int okTop = -1;
        (void)tovo::runSettingsCommand(
            nullptr, root, QStringLiteral("FIRMA"), s, output, [&](tovo::SettingsDialog& d) {
                // Searched directly and not through child(), because a missing label is the right
                // result for a data set with a file and child() would report it as a failure.
                auto* label = d.findChild<QLabel*>("newDataSetNote");
                note = label ? label->text() : QString();
                // The label's geometry counts from its parent, so this holds when the note lies
                // wholly within the dialog's area and is not cut off at an edge.
                noteInside = label && d.rect().contains(label->geometry());
                // 16 is the button's place in the table of controls above. Equal to it means that
                // the form was not moved, and greater means that room was made for the note.
                okTop = child<QPushButton>(d, "okButton")->y();
                return int(QDialog::Rejected);
            });
        if (hasFile) {
            EXPECT_TRUE(note.isEmpty());
            EXPECT_EQ(okTop, 16) << "the form keeps its places";
        } else {
            EXPECT_TRUE(note.startsWith("Ti podatki še nimajo nastavitev za prenos."))
                << note.toStdString();
            EXPECT_TRUE(note.contains("Kodo za prenos vam da vaš računovodski servis."));
            EXPECT_TRUE(noteInside);
            EXPECT_GT(okTop, 16) << "the controls move below the note";
        }
    }
}

// "V redu" on settings that deliver nothing asks whether to keep them: No keeps the dialog
// open and writes nothing, Yes saves them. A way of delivery asks nothing.
TEST_F(SettingsCommandTest, ConfirmingSettingsThatDeliverNothingAsks)
{
    // Covers the two ways to deliver nothing, which have different questions, and the two ways to
    // deliver something, which have none.
    const struct
    {
        const char* name;
        QByteArray file;
        const char* asked; // the start of the question; nullptr: none
    } cases[] = {
        {"nothing chosen", "Kopiraj1=1\r\nFTP=0\r\nMail=0\r\n",
         "Izbrali niste ne pošiljanja na strežnik FTP ne pošiljanja po e-pošti."},
        {"FTP without a transfer code", "Kopiraj1=1\r\nFTP=1\r\nMail=0\r\n",
         "Izbrali ste pošiljanje na strežnik FTP, koda za prenos pa ni vpisana."},
        {"FTP with a transfer code", "Kopiraj1=1\r\nFTP=1\r\nservis=KODA\r\n", nullptr},
        {"mail", "Kopiraj1=1\r\nMail=1\r\n", nullptr},
    };
    for (const auto& c : cases) {
        // Each case is played with both answers, even where no question is expected, so the answer
        // prepared there must have no effect.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (yes ? ", yes" : ", no"));
            // Written anew each time, as a confirmed round may have saved its own version of the
            // file.
            writeIni("[Setup]\r\n" + c.file);
            const QByteArray before = iniBytes();
            programtest::RecordedBoxes boxes;
            boxes.answerYes = yes;
            TransferSettings s;
            QString output;
            bool openAfterOk = false;
            const auto result = tovo::runSettingsCommand(
                nullptr, root, QStringLiteral("FIRMA"), s, output,
                [&](tovo::SettingsDialog& d) {
                    // Shown for real, because here isVisible() is what tells whether "V redu"
                    // closed the dialog.
                    d.show();
                    click(d, "okButton");
                    openAfterOk = d.isVisible();
                    // After No the form is still open and has no result yet, so it is cancelled to
                    // end the command. After Yes it is closed already, and a cancel would turn its
                    // result round.
                    if (openAfterOk)
                        click(d, "cancelButton");
                    return d.result();
                },
                0, &boxes);
            if (!c.asked) {
                EXPECT_TRUE(boxes.questions.isEmpty());
                EXPECT_TRUE(result.confirmed);
                continue;
            }
            ASSERT_EQ(boxes.questions.size(), 1);
            // Skips the title in front of the "|" and keeps the text of the question.
            const QString question = boxes.questions.first().section('|', 1);
            EXPECT_TRUE(question.startsWith(QString::fromUtf8(c.asked))) << question.toStdString();
            EXPECT_TRUE(question.contains("Arhiv s podatki bo ostal v izhodni mapi"));
            // Yes closes the dialog and confirms; No does neither, and the file must then be byte
            // for byte as before.
            EXPECT_EQ(openAfterOk, !yes);
            EXPECT_EQ(result.confirmed, yes);
            if (!yes)
                EXPECT_TRUE(iniBytes() == before) << "No writes nothing";
        }
    }
}

// Kopiraj1=0 without Kopiraj2: the run copies from Datumod, and the dialog shows that choice
// and that date.
TEST_F(SettingsCommandTest, TheDialogShowsTheStartDateTheRunUses)
{
    writeIni("[Setup]\r\nKopiraj1=0\r\nDatumod=15.03.2024\r\nMail=1\r\n");
    // Loaded the way a run loads it, to serve as the measure: the dialog must show the choice and
    // the date that this record would use.
    TransferSettings forRun;
    ASSERT_TRUE(tovo::loadForRun(forRun, iniPath).ok());
    ASSERT_TRUE(tovo::copiesFromStartDate(forRun));

    TransferSettings s;
    QString output;
    // Start with the opposite of what is expected, so the checks below fail if the callback is
    // never called.
    bool fromDate = false, wholeChecked = true, dateShown = false;
    QDate shownDate;
    (void)tovo::runSettingsCommand(
        nullptr, root, QStringLiteral("FIRMA"), s, output, [&](tovo::SettingsDialog& d) {
            d.show();
            fromDate = isChecked(d, "copyFromDateRadio");
            wholeChecked = isChecked(d, "copyWholeRadio");
            dateShown = shown(d, "startDateEdit");
            shownDate = child<tovo::DateEdit>(d, "startDateEdit")->date();
            return int(QDialog::Rejected);
        });
    // Kopiraj2 is missing from the file, so the second radio button is checked because "copy all"
    // is off and not because the record names it.
    EXPECT_TRUE(fromDate);
    EXPECT_FALSE(wholeChecked);
    EXPECT_TRUE(dateShown);
    // Compared with the run's record first and then with the date written in the file, which
    // guards against both being wrong in the same way.
    EXPECT_EQ(shownDate, forRun.startDate);
    EXPECT_EQ(shownDate, QDate(2024, 3, 15));
}

// A new data set whose record copies from a start date it lacks shows the date a load gives a
// file without one (1 January of this year) and stores it on "V redu"; "Preklic" leaves the
// record without it.
TEST_F(SettingsCommandTest, ANewDataSetStartsFromTheFirstOfTheYear)
{
    // Worked out from today's date, so the test holds in any year.
    const QDate firstOfYear = QDate(QDate::currentDate().year(), 1, 1);
    ASSERT_EQ(tovo::defaultStartDate(), firstOfYear);
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "V redu" : "Preklic");
        QFile::remove(iniPath);
        TransferSettings s;
        // The record has a way of delivery but no start date, and by default it does not copy
        // everything, so the date is needed.
        s.mailArchive = true;
        QString output;
        QDate shownDate;
        const auto result = tovo::runSettingsCommand(
            nullptr, root, QStringLiteral("FIRMA"), s, output, [&](tovo::SettingsDialog& d) {
                shownDate = child<tovo::DateEdit>(d, "startDateEdit")->date();
                return int(confirm ? QDialog::Accepted : QDialog::Rejected);
            });
        // The date is shown in both rounds, since it is filled in before the operator has decided
        // anything.
        EXPECT_EQ(shownDate, firstOfYear);
        EXPECT_EQ(result.confirmed, confirm);
        // After a cancel the caller's record must still have a null date: the one proposed was for
        // the dialog alone.
        EXPECT_EQ(s.startDate, confirm ? firstOfYear : QDate());
        if (confirm) {
            TransferSettings stored;
            ASSERT_TRUE(tovo::loadForRun(stored, iniPath).ok());
            EXPECT_EQ(stored.startDate, firstOfYear);
            // The stored file must also make a run copy from that date, and not merely contain it.
            EXPECT_TRUE(tovo::copiesFromStartDate(stored));
        }
    }
}

} // namespace
