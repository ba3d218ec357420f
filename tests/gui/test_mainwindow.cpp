// The main window: its controls, and what the operator's clicks and keys in it do.

#include "form_widgets.h"
#include "installation_fixture.h"
#include "platform/IniFile.h"
#include "recorded_boxes.h"
#include "tovo/app/DataSets.h"
#include "tovo/gui/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {

using programtest::control;
using programtest::Installation;
using programtest::RecordedBoxes;

// Two roots: acc with two data sets, data with one.
Installation& withTwoRoots(Installation& inst)
{
    // The folders lie under the installation's own path, and "FIRMA20.P" and "FIRMA19.P" are what
    // the window lists first because acc comes first in VERANT.
    inst.makeFolders(QStringLiteral("acc"), {"FIRMA19.P", "FIRMA20.P"});
    inst.makeFolders(QStringLiteral("data"), {"DRUGA18.G"});
    // Roots are separated by a semicolon, which is passed in with the first path: the value
    // becomes <base>/acc;<base>/data.
    inst.setEnvironment("VERANT",
                        inst.path(QStringLiteral("acc;")) + inst.path(QStringLiteral("data")));
    // Handing the same installation back lets Window prepare the roots and take the inputs in one
    // initializer expression.
    return inst;
}

// A main window over the two roots, with its message boxes recorded instead of shown. Making it
// prepares folders and environment; start() then has to succeed before a test clicks or reads the
// list. Files that a test adds itself may still be written between the two.
struct Window
{
    explicit Window(Installation& inst) : form(withTwoRoots(inst).inputs(), &boxes) {}
    bool start()
    {
        // The form is shown even after a failed start, but the wait is then skipped and false
        // returned. Exposure is needed for visibility checks and for clicks at real positions.
        const bool started = form.start();
        form.show();
        return started && QTest::qWaitForWindowExposed(&form);
    }
    QStringList listItems() const { return programtest::listTexts(form, "dataSetList"); }
    // Waits until the list shows `items` (a root's data sets are listed on a thread of their
    // own); false when it does not within a generous time.
    bool listShows(const QStringList& items)
    {
        // qWaitFor keeps processing events between its looks, so a result from the listing's
        // thread can reach the list meanwhile. The comparison covers the order and the padding of
        // the names too.
        return QTest::qWaitFor([&] { return listItems() == items; }, 30000);
    }
    void clickRow(int row)
    {
        QListWidget* list = control<QListWidget>(form, "dataSetList");
        // The rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the list around it. The row must exist.
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Declared before the form on purpose: members are built in this order and destroyed in
    // reverse, so the recorder whose address the form receives outlives it.
    RecordedBoxes boxes;
    tovo::MainWindow form;
};

std::string iniValue(const Installation& inst, const char* key)
{
    // The file is opened anew at each call, so a test sees what the window has written by then.
    // The default "<missing>" tells an absent key from one with an empty value.
    return platform::IniFile(inst.path(QStringLiteral("prog/tovo.ini")).toStdString())
        .readString("Setup", key, "<missing>");
}

TEST(MainWindow, HasEveryControlInItsPlace)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    // Hidden controls share places with visible ones: the progress log has the rectangle of the
    // data-set list, and both progress bars start at y 143 like the schedule button. Changing the
    // layout of one therefore concerns the other. A null text means that the caption is not
    // checked, while "" demands an empty one.
    const struct
    {
        const char* name;
        const char* className;
        QRect geometry; // empty: only place checked
        bool visible;
        const char* text;
    } cases[] = {
        {"dataSetList", "QListWidget", {8, 8, 217, 208}, true, nullptr},
        {"lastTransferLabel", "QLabel", {8, 217, 217, 13}, true, nullptr},
        {"noticeLabel", "QLabel", {8, 216, 217, 0}, false, ""},
        {"rootCombo", "QComboBox", {8, 231, 217, 21}, true, nullptr},
        {"startButton", "QPushButton", {231, 8, 75, 25}, true, "Začni"},
        {"quitButton", "QPushButton", {231, 34, 75, 25}, true, "Izhod"},
        {"settingsButton", "QPushButton", {231, 59, 75, 25}, true, "Nastavitve"},
        {"helpButton", "QPushButton", {231, 86, 75, 25}, true, "Pomoč"},
        {"historyButton", "QPushButton", {231, 112, 75, 25}, true, "Zgodovina"},
        {"scheduleButton", "QPushButton", {231, 143, 75, 25}, true, "Urnik"},
        {"fileProgressBar", "QProgressBar", {231, 143, 33, 109}, false, nullptr},
        {"totalProgressBar", "QProgressBar", {270, 143, 34, 109}, false, nullptr},
        {"progressLog", "QPlainTextEdit", {8, 8, 217, 208}, false, nullptr},
        {"outputFolderEdit", "QLineEdit", {}, false, nullptr},
        {"makerNameLabel", "QLabel", {8, 254, 0, 0}, true, nullptr},
        {"websiteCaption", "QLabel", {8, 267, 0, 0}, true, "WWW:"},
        {"websiteLink", "QLabel", {44, 265, 81, 17}, true, nullptr},
        {"emailCaption", "QLabel", {127, 267, 0, 0}, true, "E-mail:"},
        {"emailLink", "QLabel", {158, 265, 106, 17}, true, nullptr},
        {"versionLabel", "QLabel", {}, true, "V3.0.23"},
    };
    for (const auto& c : cases) {
        QWidget* widget = w.form.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        // inherits() compares class names along the base classes, so a control may be a subclass
        // of the class named in the table.
        EXPECT_TRUE(widget->inherits(c.className)) << c.name;
        EXPECT_EQ(widget->isVisible(), c.visible) << c.name;
        if (!c.geometry.isNull() && c.geometry.width() > 0) {
            EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        } else if (!c.geometry.isNull()) {
            EXPECT_EQ(widget->pos(), c.geometry.topLeft()) << c.name;
        }
        if (c.text) {
            // Read as a Qt property, the caption comes from labels and buttons alike without a
            // cast to either class.
            const QString text = widget->property("text").toString();
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
        }
    }
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Priprava podatkov za prenos"));
    EXPECT_EQ(w.form.size(), QSize(311, 281));
    // Equal minimum and maximum sizes are what keep the operator from resizing the window.
    EXPECT_EQ(w.form.minimumSize(), w.form.maximumSize());
    ASSERT_NE(w.form.screen(), nullptr);
    // Centred, give or take the rounding of an odd width or height.
    const QPoint offCentre =
        w.form.geometry().center() - w.form.screen()->availableGeometry().center();
    EXPECT_LE(std::abs(offCentre.x()), 1);
    EXPECT_LE(std::abs(offCentre.y()), 1);
    EXPECT_TRUE(control<QPlainTextEdit>(w.form, "progressLog")->isReadOnly());
    EXPECT_EQ(control<QProgressBar>(w.form, "fileProgressBar")->orientation(), Qt::Vertical);
    EXPECT_EQ(control<QProgressBar>(w.form, "totalProgressBar")->orientation(), Qt::Vertical);
    EXPECT_GE(control<QLineEdit>(w.form, "outputFolderEdit")->y(), 281) << "below the visible area";
    // QRect::right() is left + width - 1, hence the + 1: the label must end at x 304. Only this
    // edge is fixed, since the width of the text depends on the font.
    EXPECT_EQ(control<QLabel>(w.form, "versionLabel")->geometry().right() + 1, 304);
    EXPECT_EQ(control<QLabel>(w.form, "versionLabel")->y(), 267);
    // pixelSize() gives -1 for a font set in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(control<QLabel>(w.form, "versionLabel")->font().pixelSize(), 9);
    EXPECT_TRUE(control<QLabel>(w.form, "versionLabel")->alignment() & Qt::AlignRight);
    const QListWidget* list = control<QListWidget>(w.form, "dataSetList");
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 13);
    // The progress list lies over the data-set list.
    EXPECT_GT(w.form.children().indexOf(control<QPlainTextEdit>(w.form, "progressLog")),
              w.form.children().indexOf(list));
    for (QLabel* link :
         {control<QLabel>(w.form, "websiteLink"), control<QLabel>(w.form, "emailLink")}) {
        // With this property the label opens its link itself. The text format is fixed to rich
        // text, so Qt does not have to guess it from the content.
        EXPECT_TRUE(link->openExternalLinks()) << link->objectName().toStdString();
        EXPECT_EQ(link->textFormat(), Qt::RichText);
    }
}

TEST(MainWindow, MakerTextsComeFromTheInstallationSettings)
{
    // The link keeps the address complete, while its visible text loses the scheme and the closing
    // slash. A longer path stays in both, as the case "bare host with a path" shows.
    const QString site =
        QStringLiteral("<a href=\"https://www.example.invalid/\">www.example.invalid</a>");
    const QString mail =
        QStringLiteral("<a href=\"mailto:info@example.invalid\">info@example.invalid</a>");
    const struct
    {
        const char* name;
        const char* install; // nullptr: no install.ini
        QString label3, link1, link2;
    } cases[] = {
        {"all three",
         "MakerName=Program za prenos podatkov: Izdelovalec <d.o.o.> & co\r\n"
         "MakerWebsite=https://www.example.invalid/\r\nMakerEmail=info@example.invalid\r\n",
         "Program za prenos podatkov: Izdelovalec <d.o.o.> & co", site, mail},
        {"empty keys", "MakerName=\r\nMakerWebsite=\r\nMakerEmail=\r\n", "", "", ""},
        {"no keys", "AnsiCodePage=1250\r\n", "", "", ""},
        {"no file", nullptr, "", "", ""},
        {"bare host with a path", "MakerWebsite=www.example.invalid/podpora\r\n", "",
         "<a href=\"https://www.example.invalid/podpora\">www.example.invalid/podpora</a>", ""},
        {"no link for other schemes",
         "MakerWebsite=file:///etc/passwd\r\nMakerEmail=javascript:alert(1)\r\n", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        // The file is written before the window is made. A null pointer writes none, which keeps
        // "no file" apart from "no keys".
        if (c.install) {
            inst.writeFile(QStringLiteral("prog/install.ini"),
                           QByteArray("[Install]\r\n") + c.install);
        }
        Window w(inst);
        ASSERT_TRUE(w.start());
        EXPECT_EQ(control<QLabel>(w.form, "makerNameLabel")->text(), c.label3);
        // Plain text makes the brackets and the ampersand of "<d.o.o.> & co" appear as typed
        // instead of being read as markup.
        EXPECT_EQ(control<QLabel>(w.form, "makerNameLabel")->textFormat(), Qt::PlainText);
        EXPECT_EQ(control<QLabel>(w.form, "websiteLink")->text(), c.link1);
        EXPECT_EQ(control<QLabel>(w.form, "emailLink")->text(), c.link2);
    }
}

TEST(MainWindow, TabOrderFollowsTheButtonsNumbers)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    const QStringList expected{"dataSetList", "rootCombo",      "startButton",
                               "quitButton",  "settingsButton", "helpButton"};
    QWidget* widget = control<QListWidget>(w.form, "dataSetList");
    QStringList chain;
    // Six names are collected and then the walk stops; controls further along the chain are not
    // compared.
    for (int k = 0; k < expected.size(); ++k) {
        chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
        // The chain holds every widget of the window, so those that take no focus or are hidden
        // are passed over, and so is the editor inside the combo box, which would count as a stop
        // of its own. The chain is a ring: the loop ends at the visible list at the latest.
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible() ||
               widget == control<QComboBox>(w.form, "rootCombo")->lineEdit()) {
            widget = widget->nextInFocusChain();
        }
    }
    EXPECT_EQ(chain, expected);
}

TEST(MainWindow, ClickingADataSetStoresRootAndDataSet)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    // The list opens with the data sets of the first root, the higher number first. The last entry
    // is padded with four blanks to ten characters, and the blanks are part of the name.
    ASSERT_EQ(w.listItems(), (QStringList{"FIRMA20.P", "FIRMA19.P", "SKUPNO    "}));
    // Starting the window alone must not create the settings file; a click on a data set does.
    EXPECT_FALSE(inst.exists(QStringLiteral("prog/tovo.ini")));

    // Row 0 is clicked twice in a row: a click on the data set that is already current must store
    // it again.
    const struct
    {
        int row;
        const char* dataSet;
    } clicks[] = {{1, "FIRMA19.P"}, {0, "FIRMA20.P"}, {0, "FIRMA20.P"}, {2, "SKUPNO    "}};
    for (const auto& c : clicks) {
        // The file is reset before each click, so a value left by the previous click cannot
        // satisfy the checks. The foreign section put in here must survive the writing.
        inst.writeFile(QStringLiteral("prog/tovo.ini"), "[Other]\r\nKey=1\r\n");
        w.clickRow(c.row);
        EXPECT_EQ(w.form.session().dataSet, QString::fromUtf8(c.dataSet));
        EXPECT_EQ(iniValue(inst, "Skupno"), w.form.session().root.toStdString());
        const QByteArray file = inst.readFile(QStringLiteral("prog/tovo.ini"));
        // The raw bytes are searched because the blanks at the end of "SKUPNO    " count: the line
        // break must follow directly after them.
        EXPECT_TRUE(file.contains("Userdir=" + QByteArray(c.dataSet) + "\r\n"))
            << file.toStdString();
        EXPECT_TRUE(file.startsWith("[Other]\r\nKey=1\r\n")) << "other lines stay";
    }
    EXPECT_TRUE(w.boxes.errors.isEmpty());
}

TEST(MainWindow, AKeyboardMoveInTheListStoresTheDataSet)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    control<QListWidget>(w.form, "dataSetList")->setFocus();
    // The list starts at row 0, so one step down reaches FIRMA19.P in row 1. Moving by key has to
    // store the choice just as a click does.
    QTest::keyClick(control<QListWidget>(w.form, "dataSetList"), Qt::Key_Down);
    EXPECT_EQ(w.form.session().dataSet, QStringLiteral("FIRMA19.P"));
    EXPECT_EQ(iniValue(inst, "Userdir"), "FIRMA19.P");
}

TEST(MainWindow, ChoosingARootListsItsDataSetsAndWritesNothing)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    // The window holds a root in upper case with a closing slash, so the expected value is built
    // in the same form.
    const QString data = inst.path(QStringLiteral("data/")).toUpper();

    QComboBox* combo = control<QComboBox>(w.form, "rootCombo");
    combo->setFocus();
    // The first root again: listed anew, without a selection.
    QTest::keyClick(combo, Qt::Key_Down);
    // The selector starts without a current item, so the first step down lands on index 0, the
    // root already listed, and the second on index 1.
    ASSERT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(w.listShows({"FIRMA20.P", "FIRMA19.P", "SKUPNO    "}))
        << w.listItems().join(',').toStdString();
    EXPECT_TRUE(control<QListWidget>(w.form, "dataSetList")->selectedItems().isEmpty());

    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(w.listShows({"DRUGA18.G", "SKUPNO    "})) << w.listItems().join(',').toStdString();
    EXPECT_EQ(w.form.dataSetNames(), w.listItems());
    EXPECT_TRUE(control<QListWidget>(w.form, "dataSetList")->selectedItems().isEmpty());
    EXPECT_EQ(w.form.listedRoot(), data);
    // Choosing a root changes the session's root at once but leaves its data set and the file
    // alone. Until the next click the session therefore pairs the new root with the earlier data
    // set.
    EXPECT_EQ(w.form.session().root, data);
    EXPECT_EQ(w.form.session().dataSet, QStringLiteral("FIRMA20.P"))
        << "kept until a data set is clicked";
    EXPECT_FALSE(inst.exists(QStringLiteral("prog/tovo.ini")));

    // The click is what writes, and it stores the root and the data set together.
    w.clickRow(0);
    EXPECT_EQ(iniValue(inst, "Skupno"), data.toStdString());
    EXPECT_EQ(iniValue(inst, "Userdir"), "DRUGA18.G");
}

TEST(MainWindow, LeavingTheRootSelectorKeepsTheChosenDataSet)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    ASSERT_EQ(control<QListWidget>(w.form, "dataSetList")->currentRow(), 0);

    // At start the selector shows the first root as text with no item selected; leaving
    // it lets the framework select that item, which must not count as choosing a root.
    control<QComboBox>(w.form, "rootCombo")->setFocus();
    // Events are processed after each change of focus, so that anything the selector does on
    // entering or leaving has happened before the checks.
    QApplication::processEvents();
    control<QPushButton>(w.form, "helpButton")->setFocus();
    QApplication::processEvents();

    EXPECT_EQ(control<QListWidget>(w.form, "dataSetList")->currentRow(), 0);
    // The selection is counted as well as the current row, because listing a root anew clears it,
    // as the test before this one shows.
    EXPECT_EQ(control<QListWidget>(w.form, "dataSetList")->selectedItems().size(), 1);
    EXPECT_EQ(w.form.session().dataSet, QStringLiteral("FIRMA20.P"));
}

TEST(MainWindow, ATypedRootIsListedAsItStands)
{
    Installation inst;
    Window w(inst);
    // This folder is not among the roots in VERANT, so it can be reached only by typing its path.
    inst.makeFolders(QStringLiteral("typed"), {"TIPKAN21.P"});
    ASSERT_TRUE(w.start());
    QLineEdit* edit = control<QComboBox>(w.form, "rootCombo")->lineEdit();
    edit->clear();
    // Neither Enter nor a change of focus follows the typing, which leaves the pause as the only
    // thing that can start the listing.
    QTest::keyClicks(edit, inst.path(QStringLiteral("typed")));
    // Taken after a pause in typing.
    EXPECT_TRUE(w.listShows({"TIPKAN21.P", "SKUPNO    "})) << w.listItems().join(',').toStdString();
    EXPECT_EQ(w.form.listedRoot(), inst.path(QStringLiteral("typed/")).toUpper());
    EXPECT_EQ(w.form.session().root, w.form.listedRoot());
    EXPECT_TRUE(control<QListWidget>(w.form, "dataSetList")->selectedItems().isEmpty());
    EXPECT_FALSE(inst.exists(QStringLiteral("prog/tovo.ini")));
}

// A typed root is looked for when the operator presses Enter, leaves the field or pauses,
// not at every key: each look at a network drive that is gone can take long.
TEST(MainWindow, ATypedRootIsLookedForOnceTheTypingEnds)
{
    Installation inst;
    Window w(inst);
    inst.makeFolders(QStringLiteral("typed"), {"TIPKAN21.P"});
    ASSERT_TRUE(w.start());
    QStringList looked; // the roots listed, on the listing's thread
    QMutex lookedLock;
    // The lister is replaced after start(), so the listing made at start is not recorded and the
    // record begins empty. The real function still does the work, and the list shows true data
    // sets.
    w.form.setDataSetLister([&](const QString& root) {
        const QMutexLocker locked(&lookedLock);
        looked.append(root);
        return tovo::listDataSets(root);
    });
    // Returns a copy taken under the lock, as the listing's thread may be appending at the same
    // moment.
    const auto lookedFor = [&] {
        const QMutexLocker locked(&lookedLock);
        return looked;
    };
    const QString typed = inst.path(QStringLiteral("typed"));

    QLineEdit* edit = control<QComboBox>(w.form, "rootCombo")->lineEdit();
    // The editor needs the focus now, so that moving to the help button later really counts as
    // leaving the field.
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, typed);
    EXPECT_TRUE(lookedFor().isEmpty()) << "no look while the operator types";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(w.listShows({"TIPKAN21.P", "SKUPNO    "}));
    // A single entry with the full path shows that Enter caused one look and that no shorter,
    // half-typed path was tried.
    EXPECT_EQ(lookedFor(), QStringList{typed.toUpper() + QLatin1Char('/')});

    // Typed and left: looked for at once.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Deleting the final "d" and typing it again leaves the same path in the field. The operator
    // has edited it nonetheless, so leaving the field must look again.
    QTest::keyClicks(edit, QStringLiteral("d"));
    EXPECT_EQ(lookedFor().size(), 1);
    control<QPushButton>(w.form, "helpButton")->setFocus();
    // The second look happens on the listing's thread, so it is waited for rather than read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lookedFor().size() == 2; }, 30000));
    EXPECT_TRUE(w.listShows({"TIPKAN21.P", "SKUPNO    "}));
}

// A root whose folder does not answer (a disconnected network drive) holds its listing, not
// the window: the window goes on answering, and a root chosen meanwhile is shown even when
// the first listing ends later.
TEST(MainWindow, ARootThatDoesNotAnswerLeavesTheWindowResponsive)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    // Already in upper case with a closing slash, the form in which the lister receives a root;
    // otherwise the comparison in the lister below would not match.
    const QString silent = QStringLiteral("/SILENT/");
    std::promise<void> answer;
    // A shared future can be copied into the lister and waited on from another thread. The wait
    // ends when the test sets the promise.
    std::shared_future<void> answered = answer.get_future().share();
    w.form.setDataSetLister([answered, silent](const QString& root) {
        if (root == silent)
            answered.wait(); // the folder answers only when the test says so
        return tovo::listDataSets(root);
    });

    QLineEdit* edit = control<QComboBox>(w.form, "rootCombo")->lineEdit();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, silent);
    QTest::keyClick(edit, Qt::Key_Return);
    // Checked without waiting: pressing Enter has to empty the list itself, before the listing
    // brings anything.
    EXPECT_TRUE(w.listItems().isEmpty()) << "the earlier root's list went at once";

    // The window answers while the listing waits: a command runs and reports.
    QTest::mouseClick(control<QPushButton>(w.form, "helpButton"), Qt::LeftButton);
    // This installation has no manual, so the help button answers with one recorded message, which
    // proves that the window's own thread is not blocked.
    EXPECT_EQ(w.boxes.messages.size(), 1) << "help answered while the folder is silent";

    // Another root is chosen meanwhile and shown, and the silent one, answering at last,
    // does not take its place.
    edit->selectAll();
    // The earlier text is selected as a whole, so the first key replaces it and only the new path
    // remains.
    QTest::keyClicks(edit, inst.path(QStringLiteral("data")));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(w.listShows({"DRUGA18.G", "SKUPNO    "}));
    // The spy is set up before the folder is let go, so the end of its listing cannot pass
    // unnoticed. Only after that signal does an unchanged list prove that the late result was
    // dropped.
    QSignalSpy ended(&w.form, &tovo::MainWindow::listingEnded);
    answer.set_value();
    EXPECT_TRUE(ended.wait(30000)) << "the silent folder's listing ends once it answers";
    EXPECT_EQ(w.listItems(), (QStringList{"DRUGA18.G", "SKUPNO    "}));
    EXPECT_EQ(w.form.listedRoot(), inst.path(QStringLiteral("data/")).toUpper());
}

TEST(MainWindow, AProgramSettingsFileThatCannotBeWrittenIsReported)
{
    Installation inst;
    Window w(inst);
    // A folder of that name makes opening the file for writing fail under every account, which
    // withdrawn write permission would not do for an administrator.
    QDir().mkpath(inst.path(QStringLiteral("prog/tovo.ini"))); // a folder in the file's place
    ASSERT_TRUE(w.start());
    w.clickRow(1);
    // The failed writing must not undo the choice: the session keeps the clicked data set, and the
    // operator gets exactly one message with the full path of the file.
    EXPECT_EQ(w.form.session().dataSet, QStringLiteral("FIRMA19.P"))
        << "the choice in memory stays";
    EXPECT_EQ(w.boxes.errors, QStringList{QStringLiteral("Unable to write to ") +
                                          inst.programFolder() + QStringLiteral("tovo.ini")});
}

// Receives addresses in place of the desktop. Qt calls the handler's slot by its name, so the
// class needs Q_OBJECT, and being defined in a .cpp file it needs the .moc include at the end.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

// Clicks "Pomoč" and returns the files it asked the system to open.
QList<QUrl> clickHelp(Window& w)
{
    UrlRecorder recorder;
    // While the handler is set, file addresses go to the recorder and no browser opens during the
    // test. The click is delivered synchronously, so the addresses are there when it returns.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    QTest::mouseClick(control<QPushButton>(w.form, "helpButton"), Qt::LeftButton);
    // The handler must be taken away before the function ends, because the recorder is a local
    // object and Qt would be left with a pointer to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    return recorder.urls;
}

// Copies the manual's pages, as the build made them beside the program, into `folder`.
bool copyBuiltManual(const QString& folder)
{
    const QString built = QStringLiteral(TOVO_BINARY_DIR "/tovo/help");
    // Without a start page there is no manual to copy, and false lets the caller say so instead of
    // testing an empty folder.
    if (!QFileInfo(built + QStringLiteral("/index.html")).isFile())
        return false;
    QDirIterator files(built, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // Cutting off the length of the source folder leaves the relative path with its leading
        // slash: <built>/a/b.html becomes <folder>/a/b.html.
        const QString target = folder + source.mid(built.size());
        // QFile::copy neither makes folders nor replaces an existing file. The folder is therefore
        // made first, and a target that already exists gives false.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// "Pomoč" opens the manual's start page beside the program with the desktop's browser; a
// compiled help file alone is Windows' and leaves the clerk told that there is no help.
TEST(MainWindow, HelpOpensTheManualsStartPageBesideTheProgram)
{
    const QString missing = QStringLiteral(
        "Pomoč ni na voljo: datoteke s pomočjo (help/index.html) ni v mapi programa.");
    struct Case
    {
        const char* name;
        bool pages;    // the built manual's pages in prog/help
        bool compiled; // a tovo.chm in prog
        bool opened;   // the start page asked for, without a message
    };
    // The second and third cases differ only in the pages: a help file beside them changes
    // nothing, and on its own it counts as no help at all.
    for (const Case& c : {Case{"the built pages", true, false, true},
                          Case{"the pages and a help file", true, true, true},
                          Case{"a compiled help file alone", false, true, false},
                          Case{"no manual", false, false, false}}) {
        SCOPED_TRACE(c.name);
        Installation inst;
        if (c.pages)
            ASSERT_TRUE(copyBuiltManual(inst.path(QStringLiteral("prog/help"))))
                << "the build made no manual in " TOVO_BINARY_DIR "/tovo/help";
        if (c.compiled)
            inst.writeFile(QStringLiteral("prog/tovo.chm"), QByteArray("ITSF"));
        Window w(inst);
        ASSERT_TRUE(w.start());
        const QList<QUrl> opened = clickHelp(w);
        if (c.opened) {
            // first() may not be called on an empty list, so the test stops here if nothing was
            // opened.
            ASSERT_EQ(opened.size(), 1);
            const QString page = opened.first().toLocalFile();
            EXPECT_EQ(page, inst.programFolder() + QStringLiteral("help/index.html"));
            // The address alone would also fit some other page of that name, so the title in the
            // file is checked too.
            EXPECT_TRUE(inst.readFile(QStringLiteral("prog/help/index.html"))
                            .contains("<title>Program tovo</title>"))
                << "not the manual's start page: " << page.toStdString();
            EXPECT_TRUE(w.boxes.messages.isEmpty());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(w.boxes.messages, QStringList{missing});
        }
    }
}

TEST(MainWindow, ExitEndsTheMessageLoop)
{
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.start());
    // The click is put off until the event loop runs: a quit requested before exec() would have no
    // effect and the loop would then go on.
    QTimer::singleShot(0, control<QPushButton>(w.form, "quitButton"), [&w] {
        QTest::mouseClick(control<QPushButton>(w.form, "quitButton"), Qt::LeftButton);
    });
    // A guard so that a broken exit fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    // The guard ends the loop with 7, which the comparison with 0 below tells from an exit through
    // the button.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(30000);
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace

#include "test_mainwindow.moc"
