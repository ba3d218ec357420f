#pragma once
// TfZgodovina: the transfer history of a data set ("Zgodovina"): its runs newest first
// (date, period, archive size, route, result) and the details of the chosen one (tables and
// record counts, the archive's SHA-256 to copy).

#include "tovo/history/TransferRecord.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class TfZgodovina;
}

class TfZgodovina final : public QDialog
{
    Q_OBJECT

public:
    // `newestFirst` are the runs to list; the newest is chosen.
    TfZgodovina(std::vector<tovo::TransferRecord> newestFirst, const QString& dataSet,
                QWidget* owner);
    ~TfZgodovina() override;
    TfZgodovina(const TfZgodovina&) = delete;
    TfZgodovina& operator=(const TfZgodovina&) = delete;

private:
    void showDetails(int row);

    std::unique_ptr<Ui::TfZgodovina> m_ui;
    std::vector<tovo::TransferRecord> m_records;
};

namespace tovo {

// The details of a run as the dialog shows them.
QString historyDetailsText(const TransferRecord& record);

} // namespace tovo
