/*
 * Shows a modal message box and returns only after the user closes it.
 */
#include "desktop/PlainMessageBox.h"

#include <QMessageBox>

namespace desktop {

void showPlainMessage(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace desktop
