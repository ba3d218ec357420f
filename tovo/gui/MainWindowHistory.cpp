// The main window's view of the transfer history: the last successful transfer of the
// selected data set, the notices of an overdue transfer and of a failed unattended run, and
// the "Zgodovina" command.
#include "tovo/gui/MainWindow.h"

#include "tovo/app/DeliveryWatch.h"
#include "tovo/gui/HistoryDialog.h"
#include "tovo/gui/ScheduleDialog.h"
#include "tovo/history/HistoryTexts.h"
#include "tovo/history/TransferHistory.h"
#include "tovo/prepare/TransferRunner.h"
#include "tovo/schedule/SystemScheduler.h"
#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>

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
    showNotices();
}

void MainWindow::showNotices()
{
    const std::optional<QString> dataSet = selectedDataSet();
    DeliveryNotices notices;
    if (dataSet)
        notices = deliveryNoticesOf(m_startup.install, m_listedRoot + *dataSet,
                                    QDateTime::currentDateTime());
    QStringList lines;
    for (const QString& notice : {notices.failedRun, notices.overdue})
        if (!notice.isEmpty())
            lines.append(notice);
    QLabel* label = m_ui->noticeLabel;
    QListWidget* list = m_ui->dataSetList;
    // The notice takes the lower part of the data-set list, which keeps at least a few rows;
    // a longer failure text is cut there and whole in the label's tip and in "Zgodovina".
    const QRect area(8, 8, 217, 208);
    const int most = area.height() / 2;
    label->setText(lines.join(u'\n'));
    label->setToolTip(label->text());
    const int height = lines.isEmpty() ? 0 : std::min(label->heightForWidth(area.width()), most);
    label->setGeometry(area.x(), area.bottom() + 1 - height, area.width(), height);
    label->setVisible(height > 0);
    list->setGeometry(area.x(), area.y(), area.width(), area.height() - height);
    if (QListWidgetItem* current = list->currentItem())
        list->scrollToItem(current);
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

namespace tovo {

void MainWindow::setSchedulerFactory(SchedulerFactory factory)
{
    m_schedulerFactory = std::move(factory);
}

void MainWindow::openSchedule()
{
    const std::optional<QString> dataSet = selectedDataSet();
    if (!dataSet) {
        showMessage(QString::fromUtf8(kNoDataSetMessage));
        return;
    }
    std::unique_ptr<Scheduler> scheduler;
    if (m_schedulerFactory) {
        scheduler = m_schedulerFactory();
    } else {
        // The scheduled run starts this program as it is, with the roots the window has.
        ScheduleProgram program{QCoreApplication::applicationFilePath(),
                                m_inputs.readEnvironment ? m_inputs.readEnvironment("VERANT")
                                                         : QString()};
        scheduler = systemScheduler(program);
    }
    ScheduleDialog dialog(
        scheduler.get(), m_listedRoot, *dataSet, [this](const QString& text) { showMessage(text); },
        this);
    dialog.setMessageBoxes(*m_boxes);
    // The settings a scheduled run would load decide whether it waits for the mail client; a
    // data set without them (or with unreadable ones) is not warned of.
    TransferSettings settings;
    if (loadForRun(settings, transferSettingsPath(m_listedRoot, *dataSet)).ok())
        dialog.setMailDelivery(deliversByMail(settings));
    dialog.exec();
}

} // namespace tovo
