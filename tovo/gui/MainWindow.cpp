#include "tovo/gui/MainWindow.h"

#include "desktop/CaptionFit.h"
#include "desktop/FormFonts.h"
#include "platform/Paths.h"
#include "tovo/app/DataSets.h"
#include "tovo/app/FailureAdvice.h"
#include "tovo/app/StartupChoice.h"
#include "tovo/core/ProgramFormats.h"
#include "tovo/core/ProgramSettings.h"
#include "tovo/gui/SettingsCommand.h"
#include "tovo/gui/UpdateCheck.h"
#include "ui_MainWindow.h"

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
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tovo {

namespace {

// How long the operator pauses in typing a root before it is looked for.
constexpr int kRootPauseMilliseconds = 600;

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

MainWindow::MainWindow(StartupInputs inputs, MessageBoxes* boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::MainWindow>()), m_inputs(std::move(inputs)),
      m_boxes(boxes ? boxes : &m_defaultBoxes), m_lister(&listDataSets),
      m_rootPause(new QTimer(this))
{
    m_ui->setupUi(this);
    setFont(desktop::drawableFont(font()));
    setFixedSize(311, 281);

    // The small print at the bottom uses Arial with a character height of 9 pixels.
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(9);
    for (QLabel* label :
         {m_ui->makerNameLabel, m_ui->websiteCaption, m_ui->websiteLink, m_ui->emailCaption,
          m_ui->emailLink, m_ui->versionLabel, m_ui->lastTransferLabel}) {
        label->setFont(small);
    }
    // A notice is to be seen: the bold of the small print, in a dark red.
    QFont notice = small;
    notice.setBold(true);
    m_ui->noticeLabel->setFont(notice);
    QPalette red = m_ui->noticeLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xa0, 0x00, 0x00));
    m_ui->noticeLabel->setPalette(red);
    m_ui->websiteLink->setAttribute(Qt::WA_TranslucentBackground);
    m_ui->emailLink->setAttribute(Qt::WA_TranslucentBackground);
    // The captions take the room their text needs; a wider "WWW:" or "E-mail:" pushes its
    // link aside.
    desktop::fitCaptions(this);

    m_ui->dataSetList->setItemDelegate(new FixedRowHeight(m_ui->dataSetList));
    m_ui->progressLog->hide();
    m_ui->outputFolderEdit->hide();
    m_ui->fileProgressBar->hide();
    m_ui->totalProgressBar->hide();
    m_ui->stopButton->hide();
    m_ui->phaseLabel->hide();

    // Leaving the root selector's text field makes the framework select the item that the
    // text names and report it as activated; that is no choice of the operator's and must
    // not clear the chosen data set (the next click on "Začni" would find none).
    m_ui->rootCombo->installEventFilter(this);
    connect(m_ui->rootCombo, &QComboBox::activated, this, [this] {
        if (!m_rootFieldLosingFocus) {
            onRootChanged();
        }
    });
    // Typing a root is a change as well (only the operator's own edits, not the program's),
    // taken when the operator pauses, presses Enter or leaves the field: a root on a network
    // drive is not to be looked for at every key.
    m_rootPause->setSingleShot(true);
    m_rootPause->setInterval(kRootPauseMilliseconds);
    connect(m_rootPause, &QTimer::timeout, this, &MainWindow::onRootChanged);
    connect(m_ui->rootCombo->lineEdit(), &QLineEdit::textEdited, m_rootPause,
            qOverload<>(&QTimer::start));
    connect(m_ui->rootCombo->lineEdit(), &QLineEdit::returnPressed, this,
            &MainWindow::onRootChanged);
    // A keyboard move selects a row and makes it current; a mouse click reports itself.
    connect(m_ui->dataSetList, &QListWidget::currentRowChanged, this,
            &MainWindow::onListRowChanged);
    connect(m_ui->dataSetList, &QListWidget::itemClicked, this, &MainWindow::onDataSetChosen);
    connect(m_ui->startButton, &QPushButton::clicked, this, &MainWindow::startTransfer);
    connect(m_ui->stopButton, &QPushButton::clicked, this, &MainWindow::stopTransfer);
    connect(m_ui->settingsButton, &QPushButton::clicked, this, &MainWindow::openSettings);
    connect(m_ui->quitButton, &QPushButton::clicked, this, &MainWindow::quit);
    connect(m_ui->helpButton, &QPushButton::clicked, this, &MainWindow::openHelp);
    connect(m_ui->historyButton, &QPushButton::clicked, this, &MainWindow::openHistory);
    connect(m_ui->scheduleButton, &QPushButton::clicked, this, &MainWindow::openSchedule);
    // Every change of the selection, the program's own included, shows its last transfer.
    connect(m_ui->dataSetList, &QListWidget::itemSelectionChanged, this,
            &MainWindow::showLastTransfer);

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::showMakerTexts()
{
    // The maker's name and addresses belong to the installation, never to the program.
    m_ui->makerNameLabel->setTextFormat(Qt::PlainText);
    m_ui->makerNameLabel->setText(m_startup.install.makerName());
    const QUrl website = websiteUrl(m_startup.install.makerWebsite());
    QString shown = website.host() + website.path();
    if (shown.endsWith(QLatin1Char('/'))) {
        shown.chop(1);
    }
    m_ui->websiteLink->setText(website.isEmpty() ? QString() : linkHtml(website.toString(), shown));
    const QString email = m_startup.install.makerEmail().trimmed();
    m_ui->emailLink->setText(email.isEmpty() || email.contains(QLatin1Char(':'))
                                 ? QString()
                                 : linkHtml(QStringLiteral("mailto:") + email, email));
}

void MainWindow::setUpdateCheck(std::unique_ptr<UpdateCheck> check)
{
    m_updateCheck = std::move(check);
}

bool MainWindow::start()
{
    // The update check comes first; start-up goes on whatever it found.
    if (!m_updateCheck) {
        m_updateCheck = std::make_unique<UpdateCheck>(addBackslash(m_inputs.programFolder));
        // The new version is installed only between runs and with no dialog open.
        m_updateCheck->setBusy(
            [this] { return runInProgress() || QApplication::activeModalWidget() != nullptr; });
    }
    m_updateCheck->runStartupStep(*m_boxes);

    // The installation's settings and code pages, before any file of the operator is read.
    const Startup found = startUp(m_inputs);
    m_startup = found.context;
    if (!found.installProblem.isEmpty())
        showError(found.installProblem);
    if (!found.settingsProblem.isEmpty())
        showError(found.settingsProblem);
    // The date separator once more, in case anything above followed the system.
    programFormats().dateSeparator = QLatin1Char('.');

    showMakerTexts();
    m_ui->versionLabel->setText(m_startup.versionLabel);
    placeVersionLabel();
    // The maker's name may be longer than the form was drawn for: the form grows.
    desktop::fitCaptions(this);

    // The work folder and the default output folder; a failure shows when a run needs them.
    createRunFolders(found);
    m_session.root = found.remembered.root;
    m_session.dataSet = found.remembered.dataSet;
    if (found.verantMissing()) {
        showMessage(kVerantMissing);
        return false;
    }
    // A data folder that someone else could reach would hand him the clerk's work copies.
    if (!found.dataFolderProblem.isEmpty()) {
        showError(found.dataFolderProblem);
        return false;
    }

    // The roots; the first one is listed until the remembered one is found.
    m_listedRoot = found.firstRoot;
    m_ui->rootCombo->addItems(m_startup.roots);
    m_ui->rootCombo->setCurrentIndex(-1);
    m_ui->rootCombo->setEditText(m_listedRoot);

    // The remembered choice where its folders still exist, otherwise the first root and its
    // first data set.
    const StartupChoice choice = chooseAtStartup(found);
    m_listedRoot = choice.listedRoot;
    m_session.root = choice.root;
    m_session.dataSet = choice.dataSet;
    if (choice.rootIndex >= 0) {
        m_ui->rootCombo->setCurrentIndex(choice.rootIndex);
        m_ui->rootCombo->setEditText(choice.rootText);
    }
    m_settings.outputFolder = found.defaultOutputFolder;

    m_dataSetNames = choice.dataSetList;
    showDataSetList();
    if (choice.selectedRow >= 0) {
        m_filling = true; // restoring the choice writes nothing
        m_ui->dataSetList->setCurrentRow(choice.selectedRow);
        m_filling = false;
    }
    setOutputFolder(m_settings.outputFolder);
    return true;
}

QString MainWindow::outputFolder() const
{
    return m_ui->outputFolderEdit->text();
}

void MainWindow::setOutputFolder(const QString& folder)
{
    m_ui->outputFolderEdit->setText(folder);
}

void MainWindow::showMessage(const QString& text)
{
    m_boxes->message(isVisible() ? this : nullptr, text);
}

void MainWindow::showError(const QString& text)
{
    m_boxes->error(isVisible() ? this : nullptr, text);
}

void MainWindow::showFailure(const QString& text, const platform::Status& cause)
{
    const FailureAdvice advice = adviceFor(cause, makerContactOf(m_startup.install));
    m_boxes->failure(isVisible() ? this : nullptr, failureText(text, cause, advice));
}

void MainWindow::onRootChanged()
{
    m_rootPause->stop();
    // A typed root that names no item is taken as it stands, so that an operator can list
    // a root VERANT does not name; an empty root would list nothing useful.
    const QString root = heldRoot(rootText());
    // Enter in the field may also report the item it names as chosen: one look is enough.
    if (m_listingPending && root == m_listedRoot)
        return;
    m_listedRoot = root;
    m_session.root = root;
    // The list of the earlier root goes at once: none of its data sets belongs to this one.
    m_dataSetNames.clear();
    showDataSetList();

    // A folder on a drive that does not answer may hold the listing for a long time: it is
    // made on a thread of its own, and only the newest root's list is shown.
    const quint64 listing = ++m_listing;
    m_listingPending = true;
    auto names = std::make_shared<QStringList>();
    QThread* thread = QThread::create([lister = m_lister, root, names] { *names = lister(root); });
    connect(thread, &QThread::finished, this, [this, listing, names] {
        emit listingEnded();
        if (listing != m_listing)
            return;
        m_listingPending = false;
        m_dataSetNames = *names;
        showDataSetList();
        emit dataSetsListed();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void MainWindow::setDataSetLister(DataSetLister lister)
{
    m_lister = std::move(lister);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->rootCombo && event->type() == QEvent::FocusOut) {
        // A root typed and left is taken now rather than after the pause.
        if (m_rootPause->isActive())
            onRootChanged();
        // Its text field reports the end of editing while the selector handles this event,
        // right after this filter; the flag covers exactly that.
        m_rootFieldLosingFocus = true;
        QTimer::singleShot(0, this, [this] { m_rootFieldLosingFocus = false; });
    }
    return QWidget::eventFilter(watched, event);
}

QString MainWindow::rootText() const
{
    return m_ui->rootCombo->currentText();
}

std::optional<QString> MainWindow::selectedDataSet() const
{
    const QList<QListWidgetItem*> selected = m_ui->dataSetList->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return selected.first()->text();
}

void MainWindow::onDataSetChosen()
{
    const std::optional<QString> selected = selectedDataSet();
    if (!selected) {
        return;
    }
    m_session.dataSet = *selected;
    if (const platform::Status written =
            ProgramSettings(m_startup.dataFolder).remember(m_session.root, m_session.dataSet);
        !written) {
        showError(QString::fromStdString(written.message()));
    }
}

void MainWindow::quit()
{
    // The program ends when the message loop next runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void MainWindow::openHelp()
{
    // The manual opens with the system's viewer of its kind: the compiled help file with
    // Windows' HTML Help, elsewhere its start page with the desktop's browser.
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("tovo.chm");
    const QString missing =
        QStringLiteral("Pomoč ni na voljo: datoteke s pomočjo (tovo.chm) ni v mapi programa.");
    const QString noViewer = QStringLiteral(
        "Pomoči ni mogoče odpreti: na tem računalniku ni programa za ogled datoteke tovo.chm.");
#else
    const QString name = QStringLiteral("help/index.html");
    const QString missing = QStringLiteral(
        "Pomoč ni na voljo: datoteke s pomočjo (help/index.html) ni v mapi programa.");
    const QString noViewer = QStringLiteral("Pomoči ni mogoče odpreti: na tem računalniku ni "
                                            "programa za ogled datoteke help/index.html.");
#endif
    const QString help = QString::fromStdString(
        platform::resolvePath((m_startup.programFolder + name).toStdString()));
    if (!QFileInfo(help).isFile()) {
        m_boxes->message(this, missing);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help))) {
        m_boxes->message(this, noViewer);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window stays while a run goes on, as its commands do: the run's messages need their
    // owner, and the program must not end under a transfer.
    // The close box during a run asks whether to stop it; the window closes once the stopped
    // run has ended, never under it.
    if (runInProgress()) {
        event->ignore();
        if (!m_cancel.requested() &&
            m_boxes->askYesNo(this, windowTitle(), QString::fromUtf8(kStopRunQuestion))) {
            m_closeAfterRun = true;
            stopTransfer();
        }
        return;
    }
    m_dataSetNames.clear();
    QWidget::closeEvent(event);
}

void MainWindow::showDataSetList()
{
    m_filling = true;
    m_ui->dataSetList->clear();
    m_ui->dataSetList->addItems(m_dataSetNames);
    m_ui->dataSetList->setCurrentRow(-1);
    m_filling = false;
}

void MainWindow::onListRowChanged()
{
    // A mouse press makes a row current before it selects it: the click reports that one.
    const QListWidgetItem* current = m_ui->dataSetList->currentItem();
    if (!m_filling && current && current->isSelected()) {
        onDataSetChosen();
    }
}

void MainWindow::placeVersionLabel()
{
    // Right-aligned with its right edge at 304, as the version grows to the left.
    m_ui->versionLabel->adjustSize();
    m_ui->versionLabel->move(304 - m_ui->versionLabel->width(), 267);
}

// The settings command of the chosen data set.
void MainWindow::openSettings()
{
    runSettingsCommand();
}

bool MainWindow::runSettingsCommand()
{
    QString folder = outputFolder();
    // An unusable OverdueDays shows as none here; the window's notice names the key.
    const platform::Result<int> installDays = m_startup.install.overdueDays();
    const SettingsCommandResult result =
        tovo::runSettingsCommand(this, m_session.root, m_session.dataSet, m_settings, folder, {},
                                 installDays ? *installDays : 0, m_boxes);
    if (result.confirmed) {
        setOutputFolder(folder);
        // The warning period may have changed.
        showNotices();
    }
    if (!result.saved.ok()) {
        showError(QString::fromStdString(result.saved.message()));
        return false;
    }
    return true;
}

} // namespace tovo
