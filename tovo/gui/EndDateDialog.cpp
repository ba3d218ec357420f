#include "tovo/gui/EndDateDialog.h"

#include "desktop/CaptionFit.h"
#include "tovo/gui/DateEdit.h"
#include "ui_EndDateDialog.h"

#include <QPushButton>

namespace tovo {

EndDateDialog::EndDateDialog(QWidget* owner)
    : ButtonOnlyDialog(owner), m_ui(std::make_unique<Ui::EndDateDialog>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    // The question wraps at the label's width; in a wide font it needs a third line.
    desktop::fitCaptions(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_ui->okButton, &QPushButton::clicked, this, &EndDateDialog::confirm);
}

EndDateDialog::~EndDateDialog() = default;

void EndDateDialog::setDate(TDateTime date)
{
    // The field takes every date, 0 included: nothing can refuse it here.
    (void)m_ui->endDateEdit->setDate(date);
}

TDateTime EndDateDialog::date() const
{
    return m_ui->endDateEdit->date();
}

void EndDateDialog::confirm()
{
    // A text that is no date keeps the prompt open: the field reports it and takes the
    // focus back, rather than the run going on with a date the operator did not type.
    if (!m_ui->endDateEdit->isValidDate()) {
        return;
    }
    accept();
}

std::optional<TDateTime> EndDateDialog::ask(QWidget* owner, TDateTime today)
{
    EndDateDialog dialog(owner);
    dialog.setDate(today);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.date();
}

} // namespace tovo
