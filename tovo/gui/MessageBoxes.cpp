/*
 * Shows modal boxes over the given parent, passing each body text through displayedText first.
 * Messages and errors share the plain box titled with the application's name, while a failure gets
 * the critical icon and its own title.
 */
#include "tovo/gui/MessageBoxes.h"

#include "desktop/PlainMessageBox.h"
#include "tovo/app/ConsoleText.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace tovo {

void MessageBoxes::message(QWidget* parent, const QString& text)
{
    desktop::showPlainMessage(parent, QCoreApplication::applicationName(), displayedText(text));
}

void MessageBoxes::error(QWidget* parent, const QString& text)
{
    desktop::showPlainMessage(parent, QCoreApplication::applicationName(), displayedText(text));
}

void MessageBoxes::failure(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Prenos ni uspel"), displayedText(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

// Only Yes gives true; closing the box with Escape counts as No.
bool MessageBoxes::askYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    return QMessageBox::warning(parent, caption, displayedText(text),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace tovo
