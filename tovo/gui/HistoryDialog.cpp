/*
 * Shows the recorded transfer runs as a table, with a summary of the current run and a pane of
 * technical details that a button opens and closes. The model keeps the raw lines and reads one
 * into a record on first need; drawing a row and selecting it both go through that same cache. A
 * change of the current row leads to showDetails, which has the two text functions at the end
 * build the panes from the record. The constructor wires the signals before it selects the first
 * row, so the opening texts arrive by the same path as later ones.
 */
#include "tovo/gui/HistoryDialog.h"

#include "desktop/CaptionFit.h"
#include "tovo/history/HistoryTexts.h"
#include "ui_HistoryDialog.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>

namespace tovo {

namespace {

const QString kDamaged = QStringLiteral("zapis je poškodovan");
constexpr int kSizeColumn = 2;
// The outcome is the last column, and columnCount is derived from it. A new column also needs a
// title in headerData, a case in data and a width in the constructor.
constexpr int kOutcomeColumn = 3;

} // namespace

// The runs as rows. A line is read into its record when its row is first drawn, so that a
// long history opens at once.
class HistoryDialog::Model final : public QAbstractTableModel
{
public:
    // m_records takes its size from m_lines, not from the parameter, which has been moved from by
    // then. This relies on m_lines being declared first.
    Model(std::vector<HistoryLine> lines, QObject* parent)
        : QAbstractTableModel(parent), m_lines(std::move(lines)), m_records(m_lines.size())
    {
    }

    // The record of a row; nothing when its line is damaged.
    const std::optional<TransferRecord>& record(int row) const
    {
        // The outer optional is empty until the line has been read, the inner one when the line is
        // damaged, so a damaged line is not read again on every repaint. The row must be in range.
        // The returned reference stays good because the vector is not resized after construction.
        std::optional<std::optional<TransferRecord>>& cached = m_records[static_cast<size_t>(row)];
        if (!cached)
            cached = m_lines[static_cast<size_t>(row)].record();
        return *cached;
    }

    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent is a cell, and cells of a table have no children.
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : kOutcomeColumn + 1;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Answered before the record is fetched, as alignment does not depend on what the line
        // holds.
        if (role == Qt::TextAlignmentRole && index.column() == kSizeColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const std::optional<TransferRecord>& r = record(index.row());
        // A damaged line still takes up its row: the outcome column says so and the other columns
        // stay empty.
        if (!r)
            return index.column() == kOutcomeColumn ? kDamaged : QString();
        switch (index.column()) {
        case 0:
            return historyStartText(*r);
        case 1:
            return historyPeriodText(*r);
        case kSizeColumn:
            return sizeText(r->archiveSize);
        default:
            return historyOutcomeText(r->outcome);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const kTitles[] = {"Datum", "Obdobje", "Velikost", "Izid"};
        // The section is not checked against the array; it has to be below columnCount.
        return QString::fromUtf8(kTitles[section]);
    }

private:
    std::vector<HistoryLine> m_lines;
    // Mutable because the view asks through the const data(), which fills the cache.
    mutable std::vector<std::optional<std::optional<TransferRecord>>> m_records;
};

namespace {

QString countText(qint64 count)
{
    // A negative count stands for a table that could not be read. Other counts are grouped the
    // Slovene way whatever the system's locale, 1234567 as "1.234.567".
    return count < 0 ? QStringLiteral("ni mogoče prebrati")
                     : QLocale(QLocale::Slovenian, QLocale::Slovenia).toString(count);
}

} // namespace

HistoryDialog::HistoryDialog(std::vector<HistoryLine> newestFirst, const QString& dataSet,
                             QWidget* owner)
    : QDialog(owner), m_ui(std::make_unique<Ui::HistoryDialog>())
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Zgodovina prenosov – ") + dataSet);
    desktop::fitCaptions(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    QTableView* list = m_ui->runList;
    // The dialog owns the model as its parent; the view does not take ownership in setModel. Rows
    // keep the order of the lines passed in, so row 0 is the newest run.
    m_model = new Model(std::move(newestFirst), this);
    list->setModel(m_model);
    list->verticalHeader()->hide();
    // Rows of one height and columns of fixed widths: nothing is measured row by row.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    // The first column holds " (samodejno)" after the time of an unattended run.
    const int widths[] = {150, 125, 70};
    // Sets the columns before the outcome, one width for each; the outcome column stretches over
    // the rest.
    for (int c = 0; c < kOutcomeColumn; ++c)
        list->setColumnWidth(c, widths[c]);
    list->horizontalHeader()->setStretchLastSection(true);
    // Has to follow setModel, which creates the selection model this connects to.
    connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showDetails(current.row()); });
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->detailsButton, &QPushButton::toggled, this, &HistoryDialog::showTechnicalDetails);
    // The button's toggled signal comes only with a change, so the closed state and its window
    // height are set here by hand.
    showTechnicalDetails(false);

    if (m_model->rowCount({}) == 0) {
        m_ui->summaryView->setPlainText(QStringLiteral("Za te podatke ni zapisanih prenosov."));
        m_ui->detailsButton->setEnabled(false);
    } else {
        // Making the first row current fires currentRowChanged, and that fills the panes through
        // showDetails.
        list->setCurrentIndex(list->model()->index(0, 0));
    }
}

// Defined here, where ui_HistoryDialog.h has made the Ui class complete, as unique_ptr needs in
// order to delete it.
HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::showDetails(int row)
{
    // An invalid current index arrives as row -1; the panes then keep their text.
    if (row < 0 || row >= m_model->rowCount({}))
        return;
    const std::optional<TransferRecord>& record = m_model->record(row);
    if (!record) {
        m_ui->summaryView->setPlainText(QStringLiteral("Ta zapis zgodovine je poškodovan."));
        // Otherwise the technical details of the run selected before would stay beside the message
        // about the damaged one.
        m_ui->detailsView->clear();
        return;
    }
    m_ui->summaryView->setPlainText(historySummaryText(*record));
    m_ui->detailsView->setPlainText(historyDetailsText(*record));
}

void HistoryDialog::showTechnicalDetails(bool shown)
{
    m_ui->detailsView->setVisible(shown);
    // The window ends below the lowest widget in view, with the gap above the list repeated as the
    // bottom margin. QRect's bottom() is top + height - 1, hence the + 1: a bottom of 299 and a
    // list top of 12 give a height of 312.
    const int bottom =
        shown ? m_ui->detailsView->geometry().bottom() : m_ui->closeButton->geometry().bottom();
    setFixedSize(width(), bottom + 1 + m_ui->runList->geometry().top());
}

QString historySummaryText(const TransferRecord& r)
{
    QStringList lines;
    lines << QStringLiteral("Prenos: ") + historyStartText(r);
    // Passing both values to one arg call fills them in together, so a "%2" inside the data set's
    // name is not taken for a place marker.
    lines << QStringLiteral("Podatki: %1, obdobje %2").arg(r.dataSet, historyPeriodText(r));
    // A negative size means there is no archive to name, and the line is left out; an archive of 0
    // bytes is still listed. The details text ties its checksum line to the same test.
    if (r.archiveSize >= 0)
        lines << QStringLiteral("Arhiv: %1, %2").arg(r.archiveName, sizeText(r.archiveSize));
    lines << QStringLiteral("Izid: ") + historyOutcomeText(r.outcome);
    if (!r.failure.isEmpty())
        lines << QStringLiteral("Razlog: ") + r.failure;
    return lines.join(u'\n');
}

QString historyDetailsText(const TransferRecord& r)
{
    QStringList lines;
    lines << QStringLiteral("Začetek: %1, konec: %2")
                 .arg(historyTimeText(r.started), historyTimeText(r.ended));
    lines << (r.unattended ? QStringLiteral("Način: samodejno, brez okna (tovo --run)")
                           : QStringLiteral("Način: v oknu programa"));
    lines << QStringLiteral("Računalnik: %1, uporabnik: %2, različica programa: %3")
                 .arg(r.computer, r.user, r.programVersion);
    if (r.archiveSize >= 0)
        lines << QStringLiteral("SHA-256: ") + r.archiveSha256;
    QString route = QStringLiteral("Pot: ") + historyRouteText(r.route);
    // The number of tries is added only when at least one was recorded.
    if (r.tries > 0)
        route += QStringLiteral(", poskusov: %1").arg(r.tries);
    lines << route;
    // The confirmation is optional as a whole, and within it the checksum is mentioned only when a
    // hash kind was recorded, so the text claims no comparison without one.
    if (r.confirmation) {
        QString confirmed =
            QStringLiteral("Potrditev: arhiv %1 (%2) je v mapi servisa na strežniku")
                .arg(r.confirmation->name, sizeText(r.confirmation->size));
        if (!r.confirmation->hashKind.isEmpty())
            confirmed +=
                QStringLiteral(", kontrolna vsota %1 se ujema").arg(r.confirmation->hashKind);
        if (r.confirmation->storedDirectly)
            confirmed += QStringLiteral(", shranjen brez začasnega imena");
        lines << confirmed;
    }
    lines << QStringLiteral("Obvestilo: ") + historyNotificationText(r.notification);
    if (!r.tables.empty()) {
        lines << QStringLiteral("Tabele:");
        // Names are padded to 12 characters to line up the counts in a fixed-width font. A longer
        // name is not cut; it pushes its count to the right.
        for (const RecordedTable& table : r.tables)
            lines << QStringLiteral("  %1  %2")
                         .arg(table.name.leftJustified(12), countText(table.records));
    }
    // The progress list of the run, which the window hid when the run ended.
    if (!r.progress.isEmpty()) {
        lines << QStringLiteral("Potek prenosa:");
        for (const QString& line : r.progress)
            lines << QStringLiteral("  ") + line;
    }
    return lines.join(u'\n');
}

} // namespace tovo
