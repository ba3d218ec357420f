#pragma once
// "Urnik": the scheduled transfer of the chosen data set, set, shown, changed and removed
// through the system's scheduler (tovo/schedule Scheduler), and the data sets of this computer
// that have one. A change the system refuses is told and changes nothing.

#include "tovo/gui/MessageBoxes.h"
#include "tovo/schedule/Scheduler.h"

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

    // The data set is delivered by mail: a scheduled run would wait in the mail client for
    // someone to send the message, and the dialog warns of it.
    void setMailDelivery(bool byMail);
    // The question before a schedule is removed; real boxes unless set.
    void setMessageBoxes(MessageBoxes& boxes) { m_boxes = &boxes; }

    // The time a new schedule starts at: within office hours, when the computer is on.
    static QTime defaultTime() { return QTime(12, 30); }

    void saveSchedule();
    void removeSchedule();

private:
    // Reads the schedules again and shows them, and the chosen data set's.
    void refresh();
    void showNotice();

    std::unique_ptr<Ui::ScheduleDialog> m_ui;
    Scheduler* m_scheduler;
    QString m_root;
    QString m_dataSet;
    std::function<void(const QString&)> m_showError;
    MessageBoxes m_ownBoxes;
    MessageBoxes* m_boxes = &m_ownBoxes;
    bool m_byMail = false;
};

} // namespace tovo
