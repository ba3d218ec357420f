#include "tovo/gui/SettingsDialog.h"

#include "desktop/CaptionFit.h"
#include "desktop/FormFonts.h"
#include "platform/Paths.h"
#include "tovo/app/Startup.h"
#include "tovo/gui/DateEdit.h"
#include "ui_SettingsDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QToolButton>
#include <QValidator>

namespace tovo {

namespace {

constexpr int kBrowseButtonWidth = 20;

SettingsDialog::FolderChooser& folderChooserSlot()
{
    static SettingsDialog::FolderChooser chooser;
    return chooser;
}

// Typed letters become upper case and the field takes one character. A longer value that
// came from the settings file stays until the operator shortens it: Qt undoes an edit that
// turns an acceptable text into an unacceptable one.
class OneUpperCaseCharacter final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        input = upperCase(input);
        return input.size() <= 1 ? Acceptable : Invalid;
    }
};

} // namespace

SettingsDialog::SettingsDialog(const TransferSettings& settings, QWidget* owner)
    : ButtonOnlyDialog(owner), m_ui(std::make_unique<Ui::SettingsDialog>())
{
    m_ui->setupUi(this);
    setFont(desktop::drawableFont(font()));
    setFixedSize(size());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QLabel* label : {m_ui->emailLabel, m_ui->outputFolderLabel, m_ui->tablesLabel,
                          m_ui->archiveIdLabel, m_ui->transferCodeLabel, m_ui->overdueLabel}) {
        label->adjustSize();
    }

    // The output folder: a text field with a browse button inside its right edge.
    m_ui->outputFolderEdit->setAcceptDrops(false);
    m_browse = new QToolButton(m_ui->outputFolderEdit);
    m_browse->setObjectName(QStringLiteral("outputFolderBrowse"));
    m_browse->setText(QStringLiteral("…"));
    m_browse->setFocusPolicy(Qt::NoFocus);
    m_browse->setCursor(Qt::ArrowCursor);
    m_browse->setGeometry(m_ui->outputFolderEdit->width() - kBrowseButtonWidth, 0,
                          kBrowseButtonWidth, m_ui->outputFolderEdit->height());
    m_ui->outputFolderEdit->setTextMargins(0, 0, kBrowseButtonWidth, 0);
    connect(m_browse, &QToolButton::clicked, this, &SettingsDialog::browseFolder);

    m_ui->archiveIdEdit->setToolTip(archiveIdHint());

    // A check box acts whenever its state changes (also when the program sets it), a radio
    // button when it becomes checked.
    connect(m_ui->mailArchiveCheck, &QCheckBox::toggled, this, &SettingsDialog::showEmailPanel);
    connect(m_ui->notifyCheck, &QCheckBox::toggled, this, &SettingsDialog::showEmailPanel);
    connect(m_ui->ftpUploadCheck, &QCheckBox::toggled, this, &SettingsDialog::showFtpPanel);
    for (QRadioButton* radio : {m_ui->copyWholeRadio, m_ui->copyFromDateRadio}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) {
                showStartDate();
            }
        });
    }
    connect(m_ui->okButton, &QPushButton::clicked, this, &SettingsDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    fill(settings);
    desktop::fitCaptions(this);
    // Installed after filling: a validator also judges texts the program sets, and the
    // stored value is to be shown as it is.
    m_ui->archiveIdEdit->setValidator(new OneUpperCaseCharacter(m_ui->archiveIdEdit));
}

SettingsDialog::~SettingsDialog() = default;

QString SettingsDialog::archiveIdHint()
{
    return QStringLiteral(
        "V primeru, da ISTEMU računovodskemu servisu pošiljamo podatke \n"
        "od različnih uporabnikov v KARVENU, ki imajo ENAKO davčno številko,\n"
        "v polje ID vnesemo enolično določeno identifikacijo uporabnika (n.pr. 1)");
}

void SettingsDialog::fill(const TransferSettings& s)
{
    m_ui->outputFolderEdit->setText(s.outputFolder);
    m_ui->emailEdit->setText(s.email);
    m_ui->mailArchiveCheck->setChecked(s.mailArchive);
    m_ui->outlookCheck->setChecked(s.outlook);
    m_ui->notifyCheck->setChecked(s.notifyAfterUpload);
    m_ui->emailPanel->setVisible(s.mailArchive || s.notifyAfterUpload);
    // The radio buttons show what a run with this record does: it copies from the start date
    // whenever it does not copy everything, also when Kopiraj2 is not set.
    m_ui->copyWholeRadio->setChecked(!copiesFromStartDate(s));
    m_ui->copyFromDateRadio->setChecked(copiesFromStartDate(s));
    // The field takes every date, 0 included: nothing can refuse it here.
    (void)m_ui->startDateEdit->setDate(s.startDate);
    m_ui->startDateEdit->setVisible(m_ui->copyFromDateRadio->isChecked());
    m_ui->askEndDateCheck->setChecked(s.askEndDate);
    m_ui->invoicesCheck->setChecked(s.invoices);
    m_ui->costsCheck->setChecked(s.costs);
    m_ui->travelOrdersCheck->setChecked(s.travelOrders);
    m_ui->deliveryNotesCheck->setChecked(s.deliveryNotes);
    m_ui->materialsCheck->setChecked(s.materials);
    m_ui->commonSettingsCheck->setChecked(s.commonSettings);
    m_ui->costCentresCheck->setChecked(s.costCentres);
    m_ui->bankAccountsCheck->setChecked(s.bankAccounts);
    m_ui->ftpUploadCheck->setChecked(s.ftpUpload);
    m_ui->transferCodeEdit->setText(s.transferCode);
    m_ui->archiveIdEdit->setText(s.archiveId);
    m_ui->ftpPanel->setVisible(s.ftpUpload);
    m_ownOverdueDays = s.overdueDays.has_value();
    m_shownOverdueDays = s.overdueDays.value_or(0);
    m_ui->overdueDaysSpin->setValue(m_shownOverdueDays);
}

void SettingsDialog::setInstallOverdueDays(int days)
{
    if (m_ownOverdueDays)
        return;
    m_shownOverdueDays = days;
    m_ui->overdueDaysSpin->setValue(days);
}

void SettingsDialog::readInto(TransferSettings& s) const
{
    s.outputFolder = m_ui->outputFolderEdit->text();
    s.email = m_ui->emailEdit->text();
    s.mailArchive = m_ui->mailArchiveCheck->isChecked();
    s.notifyAfterUpload = m_ui->notifyCheck->isChecked();
    s.outlook = m_ui->outlookCheck->isChecked();
    s.invoices = m_ui->invoicesCheck->isChecked();
    s.costs = m_ui->costsCheck->isChecked();
    s.travelOrders = m_ui->travelOrdersCheck->isChecked();
    s.deliveryNotes = m_ui->deliveryNotesCheck->isChecked();
    s.materials = m_ui->materialsCheck->isChecked();
    s.commonSettings = m_ui->commonSettingsCheck->isChecked();
    s.costCentres = m_ui->costCentresCheck->isChecked();
    s.bankAccounts = m_ui->bankAccountsCheck->isChecked();
    s.askEndDate = m_ui->askEndDateCheck->isChecked();
    s.copyWhole = m_ui->copyWholeRadio->isChecked();
    s.copyFromStartDate = m_ui->copyFromDateRadio->isChecked();
    s.startDate = m_ui->startDateEdit->date();
    s.ftpUpload = m_ui->ftpUploadCheck->isChecked();
    s.transferCode = m_ui->transferCodeEdit->text();
    s.archiveId = m_ui->archiveIdEdit->text();
    // The installation's default stays a default until the operator sets a value of the data
    // set's own.
    const int days = m_ui->overdueDaysSpin->value();
    if (m_ownOverdueDays || days != m_shownOverdueDays)
        s.overdueDays = days;
}

QString SettingsDialog::outputFolder() const
{
    return m_ui->outputFolderEdit->text();
}

void SettingsDialog::showEmailPanel()
{
    m_ui->emailPanel->setVisible(m_ui->mailArchiveCheck->isChecked() ||
                                 m_ui->notifyCheck->isChecked());
}

void SettingsDialog::showFtpPanel()
{
    m_ui->ftpPanel->setVisible(m_ui->ftpUploadCheck->isChecked());
}

void SettingsDialog::showStartDate()
{
    m_ui->startDateEdit->setVisible(m_ui->copyFromDateRadio->isChecked());
    m_ui->askEndDateCheck->setVisible(m_ui->copyFromDateRadio->isChecked());
}

void SettingsDialog::confirm()
{
    // A start date that is no date keeps the dialog open: the field reports it and takes
    // the focus back, rather than the old date being stored without a word.
    if (!m_ui->startDateEdit->isHidden() && !m_ui->startDateEdit->isValidDate()) {
        return;
    }
    if (!deliveryAccepted())
        return;
    accept();
}

bool SettingsDialog::deliveryAccepted()
{
    const bool ftp = m_ui->ftpUploadCheck->isChecked();
    const bool uploads = ftp && !m_ui->transferCodeEdit->text().isEmpty();
    if (uploads || m_ui->mailArchiveCheck->isChecked())
        return true;
    const QString why =
        ftp ? QStringLiteral("Izbrali ste pošiljanje na strežnik FTP, koda za prenos pa ni "
                             "vpisana.")
            : QStringLiteral("Izbrali niste ne pošiljanja na strežnik FTP ne pošiljanja po "
                             "e-pošti.");
    return m_boxes->askYesNo(this, windowTitle(),
                             why + QStringLiteral(" Arhiv s podatki bo ostal v izhodni mapi in ne "
                                                  "bo poslan.\n\nŽelite vseeno shraniti te "
                                                  "nastavitve?"));
}

void SettingsDialog::showNewDataSetNote()
{
    if (findChild<QLabel*>(QStringLiteral("newDataSetNote")))
        return;
    constexpr int kMargin = 16;
    auto* note = new QLabel(
        QStringLiteral("Ti podatki še nimajo nastavitev za prenos. Izberite, kaj naj se prenese "
                       "in kako, ter pritisnite »V redu«. Kodo za prenos vam da vaš "
                       "računovodski servis."),
        this);
    note->setObjectName(QStringLiteral("newDataSetNote"));
    note->setWordWrap(true);
    note->setFixedWidth(width() - 2 * kMargin);
    const int height = note->heightForWidth(note->width());
    // Everything the dialog holds moves down by the note's line.
    const int shift = height + kMargin / 2;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != note)
            child->move(child->x(), child->y() + shift);
    }
    note->setGeometry(kMargin, kMargin / 2, width() - 2 * kMargin, height);
    note->show();
    setFixedSize(width(), this->height() + shift);
}

void SettingsDialog::setFolderChooser(FolderChooser chooser)
{
    folderChooserSlot() = std::move(chooser);
}

QString SettingsDialog::browseStartFolder() const
{
    const QString folder = m_ui->outputFolderEdit->text();
    if (folder.isEmpty()) {
#ifdef _WIN32
        return QStringLiteral("c:\\");
#else
        return QDir::rootPath();
#endif
    }
    if (!platform::folderExists(folder.toStdString())) {
        return QString::fromStdString(platform::browseRootFor(folder.toStdString()));
    }
    return QString::fromStdString(platform::resolvePath(folder.toStdString()));
}

void SettingsDialog::browseFolder()
{
    const QString caption = QStringLiteral("Izhodna mapa");
    const QString start = browseStartFolder();
    const QString chosen = folderChooserSlot()
                               ? folderChooserSlot()(this, caption, start)
                               : QFileDialog::getExistingDirectory(this, caption, start);
    if (!chosen.isEmpty()) {
        m_ui->outputFolderEdit->setText(QDir::toNativeSeparators(chosen));
    }
}

} // namespace tovo
