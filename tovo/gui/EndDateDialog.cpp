#include "tovo/gui/EndDateDialog.h"

#include "desktop/CaptionFit.h"
#include "tovo/core/DateValue.h"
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
    // An emptied field or a date before 01.01.1900 would filter out every document: the
    // field counts them as no date, refuses to be left with them, and the prompt stays open.
    m_ui->endDateEdit->setZeroDateIsValid(false);
    m_ui->endDateEdit->setDateCheck([](DateEdit*, QDate date) { return isUsableEndDate(date); });
    connect(m_ui->okButton, &QPushButton::clicked, this, &EndDateDialog::confirm);
}

EndDateDialog::~EndDateDialog() = default;

platform::Status EndDateDialog::setDate(QDate date)
{
    return m_ui->endDateEdit->setDate(date);
}

QDate EndDateDialog::date() const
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

std::optional<QDate> EndDateDialog::ask(QWidget* owner, QDate today)
{
    EndDateDialog dialog(owner);
    // Today is always a date the prompt takes.
    (void)dialog.setDate(today);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.date();
}

} // namespace tovo
