#pragma once
// The end-date prompt ("Vnos mejnega datuma dokumentov") that a run shows before it copies
// documents up to a date.

#include "platform/Status.h"
#include "tovo/gui/ButtonOnlyDialog.h"

#include <QDate>

#include <memory>
#include <optional>

namespace Ui {
class EndDateDialog;
}

namespace tovo {

class EndDateDialog final : public ButtonOnlyDialog
{
    Q_OBJECT

public:
    explicit EndDateDialog(QWidget* owner);
    ~EndDateDialog() override;
    EndDateDialog(const EndDateDialog&) = delete;
    EndDateDialog& operator=(const EndDateDialog&) = delete;

    // The date in the field. The field takes no date before 01.01.1900 and is not left
    // empty: setting one fails with the field's "Invalid Date: ..." text.
    platform::Status setDate(QDate date);
    QDate date() const;

    // Shows the prompt modally over `owner`, starting at `today`. The date in the field when
    // the operator confirms with "V redu"; nothing when the prompt is closed any other way.
    static std::optional<QDate> ask(QWidget* owner, QDate today);

private:
    void confirm();

    std::unique_ptr<Ui::EndDateDialog> m_ui;
};

} // namespace tovo
