/*
 * Carries a run's progress to m_out and its messages and errors to m_err. m_lineOpen records that
 * the last progress line still lacks its newline, so that text can be appended until the next line
 * or finish ends it.
 */
#include "tovo/shell/ConsoleOperator.h"

#include <QCoreApplication>
#include <QString>

namespace tovo {

namespace {
// A message box shows "\r" as a line break; a terminal needs "\n".
QString consoleText(QString text)
{
    // The pair goes first; the other order would turn one "\r\n" into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

ConsoleOperator::ConsoleOperator(std::FILE* out, std::FILE* err, std::optional<double> endDate)
    : m_out(out), m_err(err), m_endDate(endDate)
{
}

ConsoleOperator::~ConsoleOperator()
{
    finish();
}

void ConsoleOperator::write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void ConsoleOperator::showMessage(const QString& text)
{
    write(m_err, consoleText(text) + QLatin1Char('\n'));
}

void ConsoleOperator::reportError(const QString& text)
{
    write(m_err, consoleText(text) + QLatin1Char('\n'));
}

std::optional<double> ConsoleOperator::askEndDate(double today)
{
    // Nobody is asked: the date given at construction wins, otherwise today is the answer.
    return m_endDate ? m_endDate : std::optional<double>(today);
}

void ConsoleOperator::addProgressLine(const QString& line)
{
    write(m_out, (m_lineOpen ? QStringLiteral("\n") : QString()) + line);
    m_lineOpen = true;
}

void ConsoleOperator::appendToLastProgressLine(const QString& text)
{
    write(m_out, text);
    m_lineOpen = true;
}

void ConsoleOperator::processEvents()
{
    QCoreApplication::processEvents();
}

void ConsoleOperator::finish()
{
    if (m_lineOpen) {
        write(m_out, QStringLiteral("\n"));
        // Cleared so that the destructor, running after an explicit finish, writes no second
        // newline.
        m_lineOpen = false;
    }
}

} // namespace tovo
