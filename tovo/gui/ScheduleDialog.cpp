/*
 * Shows, sets and removes the scheduled transfer of one data set, identified by its root and
 * trimmed name. Saving and removing both go through the scheduler and then read everything back,
 * so the window shows what the scheduler holds rather than what was typed. Without a scheduler the
 * controls are disabled and both commands do nothing.
 */
#include "tovo/gui/ScheduleDialog.h"

#include "desktop/CaptionFit.h"
#include "desktop/FormFonts.h"
#include "tovo/schedule/ScheduleTexts.h"
#include "ui_ScheduleDialog.h"

namespace tovo {

ScheduleDialog::ScheduleDialog(Scheduler* scheduler, QString root, QString dataSet,
                               std::function<void(const QString&)> showError, QWidget* owner)
    : QDialog(owner), m_ui(std::make_unique<Ui::ScheduleDialog>()), m_scheduler(scheduler),
      m_root(std::move(root)), m_dataSet(std::move(dataSet)), m_showError(std::move(showError))
{
    m_ui->setupUi(this);
    setFont(desktop::drawableFont(font()));
    setFixedSize(size());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Urnik prenosov – ") + m_dataSet.trimmed());
    // Must come before refresh(), which replaces this time with that of an existing schedule;
    // without one, 12:30 stays.
    m_ui->timeEdit->setTime(defaultTime());
    connect(m_ui->saveButton, &QPushButton::clicked, this, &ScheduleDialog::saveSchedule);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &ScheduleDialog::removeSchedule);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    desktop::fitCaptions(this);
    refresh();
}

// The constructor has already shown the notice with the flag false, so it is built again here.
void ScheduleDialog::setMailDelivery(bool byMail)
{
    m_byMail = byMail;
    showNotice();
}

void ScheduleDialog::showNotice()
{
    if (!m_scheduler) {
        m_ui->noticeLabel->clear();
        return;
    }
    QString text = scheduleNotice(m_scheduler->runsMissedLater());
    if (m_byMail)
        text += QStringLiteral("\nTe podatke pošiljate po e-pošti: samodejni prenos bo čakal, da "
                               "sporočilo v poštnem programu pošlje nekdo za računalnikom.");
    m_ui->noticeLabel->setText(text);
}

ScheduleDialog::~ScheduleDialog() = default;

void ScheduleDialog::refresh()
{
    m_ui->scheduleList->clear();
    showNotice();
    m_ui->dataSetLabel->setText(
        QStringLiteral("Samodejni prenos podatkov %1:").arg(m_dataSet.trimmed()));
    if (!m_scheduler) {
        m_ui->stateLabel->setText(QString::fromUtf8(kNoSystemScheduler));
        for (QWidget* w :
             {static_cast<QWidget*>(m_ui->saveButton), static_cast<QWidget*>(m_ui->removeButton),
              static_cast<QWidget*>(m_ui->timeEdit), static_cast<QWidget*>(m_ui->workingDaysCheck)})
            w->setEnabled(false);
        return;
    }
    const platform::Result<std::vector<TransferSchedule>> schedules = m_scheduler->schedules();
    if (!schedules) {
        m_ui->stateLabel->setText(QString::fromStdString(schedules.status().message()));
        return;
    }
    // Points into `schedules`, so it is valid only within this call. If several entries match, the
    // last one is shown.
    const TransferSchedule* own = nullptr;
    for (const TransferSchedule& s : *schedules) {
        m_ui->scheduleList->addItem(scheduleListLine(s));
        // The root must match exactly, while spaces around the data set's name are ignored: " A1 "
        // matches "A1".
        if (s.root == m_root && s.dataSet.trimmed() == m_dataSet.trimmed())
            own = &s;
    }
    if (schedules->empty())
        m_ui->scheduleList->addItem(QString::fromUtf8(kNoSchedules));
    // Without a schedule there is nothing to remove. The time and the working-days box then keep
    // their values, so after a removal the same schedule can be saved again.
    m_ui->removeButton->setEnabled(own != nullptr);
    if (own) {
        m_ui->stateLabel->setText(QStringLiteral("Urnik: ") + scheduleText(*own));
        m_ui->timeEdit->setTime(own->time);
        m_ui->workingDaysCheck->setChecked(own->workingDaysOnly);
    } else {
        m_ui->stateLabel->setText(QStringLiteral("Za te podatke ni urnika."));
    }
}

void ScheduleDialog::saveSchedule()
{
    if (!m_scheduler)
        return;
    const QTime time = m_ui->timeEdit->time();
    // Seconds are dropped, so 12:30:45 is stored as 12:30:00. The name is trimmed just as
    // refresh() compares it.
    const TransferSchedule schedule{m_root, m_dataSet.trimmed(), QTime(time.hour(), time.minute()),
                                    m_ui->workingDaysCheck->isChecked()};
    if (const platform::Status set = m_scheduler->setSchedule(schedule); !set)
        m_showError(QString::fromStdString(set.message()));
    // Runs after a refusal too, putting the fields back to the stored schedule if there is one.
    refresh();
}

void ScheduleDialog::removeSchedule()
{
    if (!m_scheduler)
        return;
    // Any answer but Yes leaves before the scheduler is called.
    if (!m_boxes->askYesNo(this, windowTitle(),
                           QStringLiteral("Želite odstraniti urnik samodejnih prenosov podatkov "
                                          "%1? Podatki se potem ne bodo več prenašali sami.")
                               .arg(m_dataSet.trimmed())))
        return;
    // Uses the same root and trimmed name that saveSchedule() stores.
    if (const platform::Status removed = m_scheduler->removeSchedule(m_root, m_dataSet.trimmed());
        !removed)
        m_showError(QString::fromStdString(removed.message()));
    refresh();
}

} // namespace tovo
