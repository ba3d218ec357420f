#pragma once
// TfKoncniDatum: the end-date prompt that a run shows before it copies documents up to a
// date.

#include "tovo/prepare/TransferSettings.h"

#include "tovo/shell/ButtonOnlyDialog.h"

#include <memory>
#include <optional>

namespace Ui {
class TfKoncniDatum;
}

class TfKoncniDatum final : public ButtonOnlyDialog
{
    Q_OBJECT

public:
    explicit TfKoncniDatum(QWidget* owner);
    ~TfKoncniDatum() override;
    TfKoncniDatum(const TfKoncniDatum&) = delete;
    TfKoncniDatum& operator=(const TfKoncniDatum&) = delete;

    // The date in the field; 0 for an empty field.
    void setDate(tovo::TDateTime date);
    tovo::TDateTime date() const;

private:
    void Button1Click();

    std::unique_ptr<Ui::TfKoncniDatum> m_ui;
};

namespace tovo {

// Shows the end-date prompt modally over `owner`, starting at `today`. The date in the
// field when the operator confirms with "V redu" (0 for an empty field); nothing when the
// prompt is closed any other way.
std::optional<TDateTime> askEndDate(QWidget* owner, TDateTime today);

} // namespace tovo
