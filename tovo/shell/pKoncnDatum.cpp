#include "tovo/shell/pKoncnDatum.h"

#include "desktop/CaptionFit.h"
#include "tovo/shell/aDateEdit.h"
#include "ui_pKoncnDatum.h"

#include <QPushButton>

TfKoncniDatum::TfKoncniDatum(QWidget* owner)
    : ButtonOnlyDialog(owner), m_ui(std::make_unique<Ui::TfKoncniDatum>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    // The question wraps at the label's width; in a wide font it needs a third line.
    desktop::fitCaptions(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfKoncniDatum::Button1Click);
}

TfKoncniDatum::~TfKoncniDatum() = default;

void TfKoncniDatum::setDate(tovo::TDateTime date)
{
    m_ui->KoncniDatum->setDate(date);
}

tovo::TDateTime TfKoncniDatum::date() const
{
    return m_ui->KoncniDatum->Date();
}

void TfKoncniDatum::Button1Click()
{
    // A text that is no date keeps the prompt open: the field reports it and takes the
    // focus back, rather than the run going on with a date the operator did not type.
    if (!m_ui->KoncniDatum->IsValidDate()) {
        return;
    }
    accept();
}

namespace tovo {

std::optional<TDateTime> askEndDate(QWidget* owner, TDateTime today)
{
    TfKoncniDatum dialog(owner);
    dialog.setDate(today);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.date();
}

} // namespace tovo
