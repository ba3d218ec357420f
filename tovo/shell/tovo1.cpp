#include "tovo/shell/tovo1.h"

#include "desktop/CaptionFit.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tovo/prepare/ProgramFormats.h"
#include "tovo/shell/DataSets.h"
#include "tovo/shell/StartupChoice.h"
#include "tovo/shell/UpdateCheck.h"
#include "ui_tovo1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>

namespace {

const QString kSettingsSection = QStringLiteral("Setup");
const QString kVerantMissing = QStringLiteral("Environment spremenljivka VERANT ni definirana.\r"
                                              "Izvajanje programa ni možno.");

// A link of the maker's texts: `href` shown as `shown`, both escaped; empty without an href.
QString linkHtml(const QString& href, const QString& shown)
{
    if (href.isEmpty()) {
        return QString();
    }
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), shown.toHtmlEscaped());
}

// The maker's web address as a link: a bare host gets "https://"; any scheme but http and
// https gives no link, since the system would hand it to whatever program claims it.
QUrl websiteUrl(const QString& address)
{
    QString text = address.trimmed();
    if (text.isEmpty()) {
        return QUrl();
    }
    if (!text.contains(QLatin1String("://"))) {
        text.prepend(QLatin1String("https://"));
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return QUrl();
    }
    return url;
}

// Rows of the data-set list are 13 pixels high, as the operators know them.
class FixedRowHeight final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

} // namespace

TForm1::TForm1(tovo::StartupInputs inputs, tovo::MessageBoxes* boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TForm1>()), m_inputs(std::move(inputs)),
      m_boxes(boxes ? boxes : &m_defaultBoxes)
{
    m_ui->setupUi(this);
    setFixedSize(311, 281);

    // The small print at the bottom uses Arial with a character height of 9 pixels.
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(9);
    for (QLabel* label : {m_ui->Label3, m_ui->Label1, m_ui->HTMLabel1, m_ui->Label2,
                          m_ui->HTMLabel2, m_ui->Label4, m_ui->Label5}) {
        label->setFont(small);
    }
    m_ui->HTMLabel1->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->HTMLabel2->setAttribute(Qt::WA_TranslucentBackground);
    // The captions take the room their text needs; a wider "WWW:" or "E-mail:" pushes its
    // link aside.
    desktop::fitCaptions(this);

    m_ui->ListBox1->setItemDelegate(new FixedRowHeight(m_ui->ListBox1));
    m_ui->Memo1->hide();
    m_ui->DirectoryEdit1->hide();
    m_ui->ProgressBar1->hide();
    m_ui->ProgressBar2->hide();

    // Keys: the window has no key handler of its own. The table engine reports the progress
    // of a filtered copy through a callback, so no key code needs to be intercepted here.

    // Leaving the root selector's text field makes the framework select the item that the
    // text names and report it as activated; that is no choice of the operator's and must
    // not clear the chosen data set (the next click on "Začni" would find none).
    m_ui->ComboBox1->installEventFilter(this);
    connect(m_ui->ComboBox1, &QComboBox::activated, this, [this] {
        if (!m_rootFieldLosingFocus) {
            ComboBox1Change();
        }
    });
    // Typing a root is a change as well (only the operator's own edits, not the program's).
    connect(m_ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox1Change);
    // A keyboard move selects a row and makes it current; a mouse click reports itself.
    connect(m_ui->ListBox1, &QListWidget::currentRowChanged, this, &TForm1::onListRowChanged);
    connect(m_ui->ListBox1, &QListWidget::itemClicked, this, &TForm1::ListBox1Click);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(m_ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(m_ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    // Every change of the selection, the program's own included, shows its last transfer.
    connect(m_ui->ListBox1, &QListWidget::itemSelectionChanged, this, &TForm1::showLastTransfer);

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }
}

TForm1::~TForm1() = default;

void TForm1::showMakerTexts()
{
    // The maker's name and addresses belong to the installation, never to the program.
    m_ui->Label3->setTextFormat(Qt::PlainText);
    m_ui->Label3->setText(startup.install.makerName());
    const QUrl website = websiteUrl(startup.install.makerWebsite());
    QString shown = website.host() + website.path();
    if (shown.endsWith(QLatin1Char('/'))) {
        shown.chop(1);
    }
    m_ui->HTMLabel1->setText(website.isEmpty() ? QString() : linkHtml(website.toString(), shown));
    const QString email = startup.install.makerEmail().trimmed();
    m_ui->HTMLabel2->setText(email.isEmpty() || email.contains(QLatin1Char(':'))
                                 ? QString()
                                 : linkHtml(QStringLiteral("mailto:") + email, email));
}

void TForm1::setUpdateCheck(std::unique_ptr<tovo::UpdateCheck> check)
{
    m_updateCheck = std::move(check);
}

bool TForm1::FormCreate()
{
    startup.programFolder = tovo::addBackslash(m_inputs.programFolder);

    // 1. The update check; start-up goes on whatever it found.
    if (!m_updateCheck) {
        m_updateCheck = std::make_unique<tovo::UpdateCheck>(startup.programFolder);
        // The new version is installed only between runs and with no dialog open.
        m_updateCheck->setBusy(
            [this] { return runInProgress() || QApplication::activeModalWidget() != nullptr; });
    }
    m_updateCheck->runStartupStep(*m_boxes);

    // The installation's settings and code pages, before any file of the operator is read.
    if (const QString problem = tovo::loadInstallation(startup); !problem.isEmpty()) {
        showError(problem);
    }

    // 2., 3. The mail helper.
    startup.helperPath = tovo::mailHelperPath(startup.programFolder);
    startup.useMailHelper = tovo::mailHelperWanted(m_inputs.readEnvironment("VRN_EXTMAIL"));

    // 4. The date separator once more, in case anything above followed the system.
    tovo::programFormats().dateSeparator = QLatin1Char('.');

    showMakerTexts();

    // 5. The version in the corner.
    startup.versionLabel = tovo::versionLabelFor(m_inputs.fileVersion);
    m_ui->Label4->setText(startup.versionLabel);
    placeVersionLabel();
    // The maker's name may be longer than the form was drawn for: the form grows.
    desktop::fitCaptions(this);

    // 6. The work folder; a failure shows when a run needs it.
    startup.workFolder =
        startup.programFolder + QStringLiteral("TEMP") + QLatin1Char(platform::kPathSeparator);
    (void)platform::createFolders(startup.workFolder.toStdString());

    // 7. The table engine of this program needs neither a machine collation switch nor a
    // folder of user-defined functions: it compares bytes and has no such functions.

    // 8. The choice remembered from last time.
    const platform::IniFile programSettings(programSettingsPath().toStdString());
    m_session.root = tovo::upperCase(QString::fromStdString(
        programSettings.readString(kSettingsSection.toStdString(), "Skupno")));
    m_session.dataSet = tovo::upperCase(QString::fromStdString(
        programSettings.readString(kSettingsSection.toStdString(), "Userdir")));

    // 9. Without installation roots there is nothing to transfer.
    const QString verantAsSet = m_inputs.readEnvironment("VERANT");
    const QString verant = tovo::upperCase(verantAsSet);
    if (verant.isEmpty()) {
        showMessage(kVerantMissing);
        return false;
    }

    // 10.-12. The roots; the first one is listed until the remembered one is found.
    listedRoot = tovo::addBackslash(tovo::splitList(verant, QLatin1Char(';')).value(0));
    startup.roots = tovo::rootsOf(verant);
    m_ui->ComboBox1->addItems(startup.roots);
    m_ui->ComboBox1->setCurrentIndex(-1);
    m_ui->ComboBox1->setEditText(listedRoot);

    // 13.-15. and 17.-19.: the remembered choice where its folders still exist, otherwise
    // the first root and its first data set (shared with the headless run). Step 16 creates
    // a folder only, which no listing can see, so it may come after the listing.
    const tovo::StartupChoice choice =
        tovo::chooseAtStartup(startup.roots, listedRoot, m_session.root, m_session.dataSet);
    listedRoot = choice.listedRoot;
    m_session.root = choice.root;
    m_session.dataSet = choice.dataSet;
    if (choice.rootIndex >= 0) {
        m_ui->ComboBox1->setCurrentIndex(choice.rootIndex);
        m_ui->ComboBox1->setEditText(choice.rootText);
    }

    // 16. The default output folder, under the first root as VERANT spells it.
    if (m_settings.outputFolder.isEmpty()) {
        m_settings.outputFolder =
            tovo::addBackslash(tovo::splitList(verantAsSet, QLatin1Char(';')).value(0)) +
            QStringLiteral("PRENOS");
        (void)platform::createFolders(m_settings.outputFolder.toStdString());
    }

    dataSetList = choice.dataSetList;
    showDataSetList();
    if (choice.selectedRow >= 0) {
        m_filling = true; // restoring the choice writes nothing
        m_ui->ListBox1->setCurrentRow(choice.selectedRow);
        m_filling = false;
    }

    // 20.
    setOutputFolder(m_settings.outputFolder);
    return true;
}

QString TForm1::outputFolder() const
{
    return m_ui->DirectoryEdit1->text();
}

void TForm1::setOutputFolder(const QString& folder)
{
    m_ui->DirectoryEdit1->setText(folder);
}

void TForm1::showMessage(const QString& text)
{
    m_boxes->message(isVisible() ? this : nullptr, text);
}

void TForm1::showError(const QString& text)
{
    m_boxes->error(isVisible() ? this : nullptr, text);
}

QString TForm1::programSettingsPath() const
{
    return startup.programFolder + QStringLiteral("tovo.ini");
}

void TForm1::ComboBox1Change()
{
    // A typed root that names no item is taken as it stands, so that an operator can list
    // a root VERANT does not name; an empty root would list nothing useful.
    const QString root = tovo::upperCase(tovo::addBackslash(rootText()));
    listedRoot = root;
    m_session.root = root;
    tovo::ListDataSets(root, dataSetList);
    showDataSetList();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->ComboBox1 && event->type() == QEvent::FocusOut) {
        // Its text field reports the end of editing while the selector handles this event,
        // right after this filter; the flag covers exactly that.
        m_rootFieldLosingFocus = true;
        QTimer::singleShot(0, this, [this] { m_rootFieldLosingFocus = false; });
    }
    return QWidget::eventFilter(watched, event);
}

QString TForm1::rootText() const
{
    return m_ui->ComboBox1->currentText();
}

std::optional<QString> TForm1::selectedDataSet() const
{
    const QList<QListWidgetItem*> selected = m_ui->ListBox1->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return selected.first()->text();
}

void TForm1::ListBox1Click()
{
    const std::optional<QString> selected = selectedDataSet();
    if (!selected) {
        return;
    }
    m_session.dataSet = *selected;
    platform::IniFile programSettings(programSettingsPath().toStdString());
    platform::Status written = programSettings.writeString(kSettingsSection.toStdString(), "Skupno",
                                                           m_session.root.toStdString());
    if (written) {
        written = programSettings.writeString(kSettingsSection.toStdString(), "Userdir",
                                              m_session.dataSet.toStdString());
    }
    if (!written) {
        showError(QString::fromStdString(written.message()));
    }
}

void TForm1::Button3Click()
{
    // The program ends when the message loop next runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void TForm1::Button4Click()
{
    // The help file opens with the system's viewer of its kind.
    const QString help = QString::fromStdString(
        platform::resolvePath((startup.programFolder + QStringLiteral("tovo.chm")).toStdString()));
    if (!QFileInfo(help).isFile()) {
        m_boxes->message(this, QStringLiteral("Pomoč ni na voljo: datoteke s pomočjo (tovo.chm) "
                                              "ni v mapi programa."));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help))) {
        m_boxes->message(this, QStringLiteral("Pomoči ni mogoče odpreti: na tem računalniku ni "
                                              "programa za ogled datoteke tovo.chm."));
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    dataSetList.clear();
    QWidget::closeEvent(event);
}

void TForm1::showDataSetList()
{
    m_filling = true;
    m_ui->ListBox1->clear();
    m_ui->ListBox1->addItems(dataSetList);
    m_ui->ListBox1->setCurrentRow(-1);
    m_filling = false;
}

void TForm1::onListRowChanged()
{
    // A mouse press makes a row current before it selects it: the click reports that one.
    const QListWidgetItem* current = m_ui->ListBox1->currentItem();
    if (!m_filling && current && current->isSelected()) {
        ListBox1Click();
    }
}

void TForm1::placeVersionLabel()
{
    // Right-aligned with its right edge at 304, as the version grows to the left.
    m_ui->Label4->adjustSize();
    m_ui->Label4->move(304 - m_ui->Label4->width(), 267);
}
