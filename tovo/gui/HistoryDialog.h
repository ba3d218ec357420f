#pragma once
// The transfer history of a data set ("Zgodovina"): its runs newest first
// (date, period, archive size, route, result) and the details of the chosen one (tables and
// record counts, the archive's SHA-256 to copy).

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

    std::unique_ptr<Ui::HistoryDialog> m_ui;
    class Model;
    Model* m_model = nullptr;
};

// The details of a run as the dialog shows them.
QString historyDetailsText(const TransferRecord& record);

} // namespace tovo
