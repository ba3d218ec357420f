#pragma once
// The one way the windows talk to the operator through modal message boxes. Tests
// replace it with a recorder that answers without showing a box.

#include <QString>

class QWidget;

namespace tovo {

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;

    // A message with an OK button. A "\r" in the text (alone or before "\n") is a line
    // break.
    virtual void message(QWidget* parent, const QString& text);

    // The general error report: a message box with the error's text.
    virtual void error(QWidget* parent, const QString& text);

    // The box of a failed run: the system's error icon, the title "Prenos ni uspel" and
    // `text` (the fixed message with its cause, action and contact, lines split by "\n").
    virtual void failure(QWidget* parent, const QString& text);

    // A question with the warning icon and the buttons Yes and No; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text);
};

} // namespace tovo
