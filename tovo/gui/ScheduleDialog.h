#pragma once
// "Urnik": the scheduled transfer of the chosen data set, set, shown, changed and removed
// through the system's scheduler (tovo/app Scheduler), and the data sets of this computer
// that have one. A change the system refuses is told and changes nothing.

#include "tovo/app/Scheduler.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class ScheduleDialog;
}

namespace tovo {

class ScheduleDialog final : public QDialog
{
    Q_OBJECT

public:
    // `scheduler` may be null (the computer has none): the dialog then says so and offers
    // nothing to set. `showError` tells a refusal (a message box in the window).
    ScheduleDialog(Scheduler* scheduler, QString root, QString dataSet,
                   std::function<void(const QString&)> showError, QWidget* owner);
    ~ScheduleDialog() override;
    ScheduleDialog(const ScheduleDialog&) = delete;
    ScheduleDialog& operator=(const ScheduleDialog&) = delete;

    void saveSchedule();
    void removeSchedule();

private:
    // Reads the schedules again and shows them, and the chosen data set's.
    void refresh();

    std::unique_ptr<Ui::ScheduleDialog> m_ui;
    Scheduler* m_scheduler;
    QString m_root;
    QString m_dataSet;
    std::function<void(const QString&)> m_showError;
};

} // namespace tovo
