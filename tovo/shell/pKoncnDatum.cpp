#include "tovo/shell/pKoncnDatum.h"

#include "desktop/CaptionFit.h"
#include "tovo/shell/aDateEdit.h"
#include "ui_pKoncnDatum.h"

#include <QPushButton>

TfKoncniDatum::TfKoncniDatum(QWidget* owner) : ButtonOnlyDialog(owner), ui(new Ui::TfKoncniDatum)
{
    ui->setupUi(this);
    setFixedSize(size());
    // The question wraps at the label's width; in a wide font it needs a third line.
    desktop::fitCaptions(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->Button1, &QPushButton::clicked, this, &TfKoncniDatum::Button1Click);
}

TfKoncniDatum::~TfKoncniDatum() = default;

tovo::TaDateEdit* TfKoncniDatum::KoncniDatum() const
{
    return ui->KoncniDatum;
}

void TfKoncniDatum::Button1Click()
{
    // A text that is no date keeps the prompt open: the field reports it and takes the
    // focus back, rather than the run going on with a date the operator did not type.
    if (!ui->KoncniDatum->IsValidDate()) {
        return;
    }
    accept();
}

namespace tovo {

std::optional<TDateTime> askEndDate(QWidget* owner, TDateTime today)
{
    TfKoncniDatum dialog(owner);
    dialog.KoncniDatum()->setDate(today);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.KoncniDatum()->Date();
}

} // namespace tovo
