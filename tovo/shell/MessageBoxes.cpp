/*
 * Shows messages, errors and yes/no questions in boxes, passing each text through one line-ending
 * conversion first.
 */
#include "tovo/shell/MessageBoxes.h"

#include "desktop/PlainMessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace tovo {

QString messageBoxText(const QString& text)
{
    QString shown = text;
    // Pairs must go before single carriage returns: in the other order "a\r\nb" would become
    // "a\n\nb", with an empty line between.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void MessageBoxes::message(QWidget* parent, const QString& text)
{
    desktop::showPlainMessage(parent, QCoreApplication::applicationName(), messageBoxText(text));
}

void MessageBoxes::error(QWidget* parent, const QString& text)
{
    desktop::showPlainMessage(parent, QCoreApplication::applicationName(), messageBoxText(text));
}

bool MessageBoxes::askYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    // Anything but Yes counts as no, including closing the box with Escape.
    return QMessageBox::warning(parent, caption, messageBoxText(text),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace tovo
