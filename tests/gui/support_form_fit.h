#pragma once
// Reads a form as the operator sees it: every caption whole, no control over another.

#include <QStringList>

class QWidget;

namespace formfit {

// One line per fault, naming the control: a label, push button, check box or radio button
// whose text does not fit its control by its font's metrics or is cut by the edge of what
// holds it, a visible control outside its parent, and two visible controls whose painted
// parts (a label's or a check box's text and indicator, any other control's rectangle)
// overlap.
// Empty when the form reads whole.
QStringList faults(const QWidget& form);

// The families the forms were drawn for, and the wide font that stands for a workstation
// with neither them nor their stand-ins.
const QStringList& designFamilies();
const QString& fallbackFamily();

// Forgets every stand-in and substitution of the design families.
void forgetFontChoices();

// The design families are drawn in the fallback family.
void useFallbackFont();

// Every control of the form (named and not part of a composite control).
QList<QWidget*> controls(const QWidget& form);

} // namespace formfit
