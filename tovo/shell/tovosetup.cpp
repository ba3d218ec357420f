#include "tovo/shell/tovosetup.h"

#include "desktop/CaptionFit.h"
#include "platform/Paths.h"
#include "tovo/shell/StartupContext.h"
#include "tovo/shell/aDateEdit.h"
#include "ui_tovosetup.h"

#include <QDir>
#include <QFileDialog>
#include <QToolButton>
#include <QValidator>

namespace {

constexpr int kBrowseButtonWidth = 20;

TfSetup::FolderChooser& folderChooserSlot()
{
    static TfSetup::FolderChooser chooser;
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
        input = tovo::upperCase(input);
        return input.size() <= 1 ? Acceptable : Invalid;
    }
};

} // namespace

TfSetup::TfSetup(const tovo::TransferSettings& settings, QWidget* owner)
    : ButtonOnlyDialog(owner), m_ui(std::make_unique<Ui::TfSetup>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5}) {
        label->adjustSize();
    }

    // The output folder: a text field with a browse button inside its right edge.
    m_ui->DirectoryEdit1->setAcceptDrops(false);
    m_browse = new QToolButton(m_ui->DirectoryEdit1);
    m_browse->setObjectName(QStringLiteral("DirectoryEdit1Button"));
    m_browse->setText(QStringLiteral("…"));
    m_browse->setFocusPolicy(Qt::NoFocus);
    m_browse->setCursor(Qt::ArrowCursor);
    m_browse->setGeometry(m_ui->DirectoryEdit1->width() - kBrowseButtonWidth, 0, kBrowseButtonWidth,
                          m_ui->DirectoryEdit1->height());
    m_ui->DirectoryEdit1->setTextMargins(0, 0, kBrowseButtonWidth, 0);
    connect(m_browse, &QToolButton::clicked, this, &TfSetup::browseFolder);

    m_ui->ID->setToolTip(idHint());

    // Like the Windows controls, a check box runs its handler whenever its state changes
    // (also when the program sets it), a radio button when it becomes checked.
    connect(m_ui->CheckBox2, &QCheckBox::toggled, this, &TfSetup::CheckBox2Click);
    connect(m_ui->CheckBox3, &QCheckBox::toggled, this, &TfSetup::CheckBox3Click);
    connect(m_ui->cbFTP, &QCheckBox::toggled, this, &TfSetup::cbFTPClick);
    for (QRadioButton* radio : {m_ui->kopiraj1, m_ui->kopiraj2}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) {
                kopiraj1Click();
            }
        });
    }
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfSetup::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate(settings);
    desktop::fitCaptions(this);
    // Installed after filling: a validator also judges texts the program sets, and the
    // stored value is to be shown as it is.
    m_ui->ID->setValidator(new OneUpperCaseCharacter(m_ui->ID));
}

TfSetup::~TfSetup() = default;

QString TfSetup::idHint()
{
    return QStringLiteral(
        "V primeru, da ISTEMU računovodskemu servisu pošiljamo podatke \n"
        "od različnih uporabnikov v KARVENU, ki imajo ENAKO davčno številko,\n"
        "v polje ID vnesemo enolično določeno identifikacijo uporabnika (n.pr. 1)");
}

void TfSetup::FormCreate(const tovo::TransferSettings& s)
{
    m_ui->DirectoryEdit1->setText(s.outputFolder);
    m_ui->Edit1->setText(s.email);
    m_ui->CheckBox2->setChecked(s.mailArchive);
    m_ui->CheckBox1->setChecked(s.outlook);
    m_ui->CheckBox3->setChecked(s.notifyAfterUpload);
    m_ui->Panel1->setVisible(s.mailArchive || s.notifyAfterUpload);
    m_ui->kopiraj1->setChecked(s.copyWhole);
    m_ui->kopiraj2->setChecked(s.copyFromStartDate);
    m_ui->datum2->setDate(s.startDate);
    m_ui->datum2->setVisible(m_ui->kopiraj2->isChecked());
    m_ui->cb_AskDate->setChecked(s.askEndDate);
    m_ui->cb_ra->setChecked(s.invoices);
    m_ui->cb_st->setChecked(s.costs);
    m_ui->cb_pn->setChecked(s.travelOrders);
    m_ui->cb_do->setChecked(s.deliveryNotes);
    m_ui->cb_ma->setChecked(s.materials);
    m_ui->cb_vs->setChecked(s.commonSettings);
    m_ui->cb_or->setChecked(s.costCentres);
    m_ui->cb_ZR->setChecked(s.bankAccounts);
    m_ui->cbFTP->setChecked(s.ftpUpload);
    m_ui->servis->setText(s.transferCode);
    m_ui->ID->setText(s.archiveId);
    m_ui->Panel2->setVisible(s.ftpUpload);
}

void TfSetup::readInto(tovo::TransferSettings& s) const
{
    s.outputFolder = m_ui->DirectoryEdit1->text();
    s.email = m_ui->Edit1->text();
    s.mailArchive = m_ui->CheckBox2->isChecked();
    s.notifyAfterUpload = m_ui->CheckBox3->isChecked();
    s.outlook = m_ui->CheckBox1->isChecked();
    s.invoices = m_ui->cb_ra->isChecked();
    s.costs = m_ui->cb_st->isChecked();
    s.travelOrders = m_ui->cb_pn->isChecked();
    s.deliveryNotes = m_ui->cb_do->isChecked();
    s.materials = m_ui->cb_ma->isChecked();
    s.commonSettings = m_ui->cb_vs->isChecked();
    s.costCentres = m_ui->cb_or->isChecked();
    s.bankAccounts = m_ui->cb_ZR->isChecked();
    s.askEndDate = m_ui->cb_AskDate->isChecked();
    s.copyWhole = m_ui->kopiraj1->isChecked();
    s.copyFromStartDate = m_ui->kopiraj2->isChecked();
    s.startDate = m_ui->datum2->Date();
    s.ftpUpload = m_ui->cbFTP->isChecked();
    s.transferCode = m_ui->servis->text();
    s.archiveId = m_ui->ID->text();
}

QString TfSetup::outputFolder() const
{
    return m_ui->DirectoryEdit1->text();
}

void TfSetup::CheckBox2Click()
{
    m_ui->Panel1->setVisible(m_ui->CheckBox2->isChecked() || m_ui->CheckBox3->isChecked());
}

void TfSetup::CheckBox3Click()
{
    CheckBox2Click();
}

void TfSetup::cbFTPClick()
{
    m_ui->Panel2->setVisible(m_ui->cbFTP->isChecked());
}

void TfSetup::kopiraj1Click()
{
    m_ui->datum2->setVisible(m_ui->kopiraj2->isChecked());
    m_ui->cb_AskDate->setVisible(m_ui->kopiraj2->isChecked());
}

void TfSetup::Button1Click()
{
    // A start date that is no date keeps the dialog open: the field reports it and takes
    // the focus back, rather than the old date being stored without a word.
    if (!m_ui->datum2->isHidden() && !m_ui->datum2->IsValidDate()) {
        return;
    }
    accept();
}

void TfSetup::setFolderChooser(FolderChooser chooser)
{
    folderChooserSlot() = std::move(chooser);
}

QString TfSetup::browseStartFolder() const
{
    const QString folder = m_ui->DirectoryEdit1->text();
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

void TfSetup::browseFolder()
{
    const QString caption = QStringLiteral("Izhodna mapa");
    const QString start = browseStartFolder();
    const QString chosen = folderChooserSlot()
                               ? folderChooserSlot()(this, caption, start)
                               : QFileDialog::getExistingDirectory(this, caption, start);
    if (!chosen.isEmpty()) {
        m_ui->DirectoryEdit1->setText(QDir::toNativeSeparators(chosen));
    }
}
