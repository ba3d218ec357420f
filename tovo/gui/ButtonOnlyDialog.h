#pragma once

#include <QDialog>
#include <QKeyEvent>

namespace tovo {

// A dialog that closes only through its buttons (or its close box): it has neither a
// default nor a cancel button, so Enter and Esc do nothing.
class ButtonOnlyDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
        }
    }
};

} // namespace tovo
