#pragma once
// The transfer history of a data set ("Zgodovina"): its runs newest first (when, the period,
// the archive's size, delivered or not), what the chosen one did and why it was not delivered,
// and behind "Podrobnosti" its technical details (the route and the server's confirmation,
// the archive's SHA-256 to copy, tables and record counts, the progress list).

#include "tovo/history/TransferHistory.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class HistoryDialog;
}

namespace tovo {

class HistoryDialog final : public QDialog
{
    Q_OBJECT

public:
    // `newestFirst` are the runs to list; the newest is chosen. Each line is read into its
    // record when its row is first drawn or chosen.
    HistoryDialog(std::vector<HistoryLine> newestFirst, const QString& dataSet, QWidget* owner);
    ~HistoryDialog() override;
    HistoryDialog(const HistoryDialog&) = delete;
    HistoryDialog& operator=(const HistoryDialog&) = delete;

private:
    void showDetails(int row);
    // Shows or hides the technical details; the dialog grows to hold them.
    void showTechnicalDetails(bool shown);

    std::unique_ptr<Ui::HistoryDialog> m_ui;
    class Model;
    Model* m_model = nullptr;
};

// What the clerk reads of a run first: when, the data set and period, the archive's size,
// whether it was delivered and, when not, the reason the run gave.
QString historySummaryText(const TransferRecord& record);
// The technical details of a run, shown after "Podrobnosti".
QString historyDetailsText(const TransferRecord& record);

} // namespace tovo
