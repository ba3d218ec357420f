// The main window's view of the transfer history: the last successful transfer of the
// selected data set, and the "Zgodovina" command.
#include "tovo/gui/MainWindow.h"

#include "tovo/gui/HistoryDialog.h"
#include "tovo/history/HistoryTexts.h"
#include "tovo/history/TransferHistory.h"
#include "tovo/prepare/TransferRunner.h"
#include "ui_MainWindow.h"

#include <algorithm>

namespace tovo {

QString MainWindow::selectedHistoryPath() const
{
    const std::optional<QString> dataSet = selectedDataSet();
    if (!dataSet)
        return QString();
    return historyPath(m_listedRoot + *dataSet);
}

void MainWindow::showLastTransfer()
{
    const QString path = selectedHistoryPath();
    m_ui->lastTransferLabel->setText(
        path.isEmpty() ? QString() : lastTransferText(lastSuccessfulTransfer(path)));
}

void MainWindow::openHistory()
{
    const std::optional<QString> dataSet = selectedDataSet();
    if (!dataSet) {
        showMessage(QString::fromUtf8(kNoDataSetMessage));
        return;
    }
    platform::Result<std::vector<HistoryLine>> records = readHistoryLines(selectedHistoryPath());
    if (!records) {
        showError(QString::fromStdString(records.status().message()));
        return;
    }
    std::reverse(records->begin(), records->end());
    HistoryDialog dialog(std::move(*records), dataSet->trimmed(), this);
    dialog.exec();
}

} // namespace tovo
