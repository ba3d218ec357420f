// The main window's view of the transfer history: the last successful transfer of the
// selected data set, and the "Zgodovina" command.
#include "tovo/shell/tovo1.h"

#include "tovo/history/HistoryTexts.h"
#include "tovo/history/TransferHistory.h"
#include "tovo/prepare/TransferRunner.h"
#include "tovo/shell/pZgodovina.h"
#include "ui_tovo1.h"

#include <algorithm>

// Joined to listedRoot, the root whose data sets the list really shows, and not to the selector's
// text, which the operator may already have changed. The root ends with a separator, so the name
// follows it directly.
QString TForm1::selectedHistoryPath() const
{
    const std::optional<QString> dataSet = selectedDataSet();
    if (!dataSet)
        return QString();
    return tovo::historyPath(listedRoot + *dataSet);
}

// Without a selection the path is empty and the label is blanked, so that it doesn't go on showing
// another data set's transfer.
void TForm1::showLastTransfer()
{
    const QString path = selectedHistoryPath();
    m_ui->Label5->setText(
        path.isEmpty() ? QString() : tovo::lastTransferText(tovo::lastSuccessfulTransfer(path)));
}

void TForm1::Button5Click()
{
    const std::optional<QString> dataSet = selectedDataSet();
    if (!dataSet) {
        showMessage(QString::fromUtf8(tovo::kNoDataSetMessage));
        return;
    }
    platform::Result<std::vector<tovo::HistoryLine>> records =
        tovo::readHistoryLines(selectedHistoryPath());
    // A history that can't be read ends in the error report, and no dialog opens.
    if (!records) {
        showError(QString::fromStdString(records.status().message()));
        return;
    }
    // Turned round in place before the records are moved into the dialog.
    std::reverse(records->begin(), records->end());
    TfZgodovina dialog(std::move(*records), dataSet->trimmed(), this);
    dialog.exec();
}
