#pragma once
// The controls of a form, found by the object names its .ui file gives them: tests see a
// form as the operator does, not through the form's generated members.

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace programtest {

// The control of `form` called `name`. A missing or differently typed control throws, so
// that the test fails with the control's name rather than crashing on a null pointer.
template <class T = QWidget> T* control(const QWidget& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        throw std::logic_error(std::string("the form has no control ") + name + " of type " +
                               T::staticMetaObject.className());
    }
    return found;
}

// The texts of the rows of the list `name` of `form`, in order.
inline QStringList listTexts(const QWidget& form, const char* name)
{
    const QListWidget* list = control<QListWidget>(form, name);
    QStringList items;
    for (int k = 0; k < list->count(); ++k)
        items.append(list->item(k)->text());
    return items;
}

} // namespace programtest
