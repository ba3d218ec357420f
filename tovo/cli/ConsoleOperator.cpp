#include "tovo/cli/ConsoleOperator.h"

#include "tovo/app/ConsoleText.h"

#include <QCoreApplication>
#include <QString>

namespace tovo {

ConsoleOperator::ConsoleOperator(std::FILE* out, std::FILE* err, std::optional<QDate> endDate)
    : m_out(out), m_err(err), m_endDate(endDate)
{
}

ConsoleOperator::~ConsoleOperator()
{
    finish();
}

// A message starts on a line of its own wherever standard output and standard error end
// up (one terminal, one log file): the open progress line is ended first.
void ConsoleOperator::showMessage(const QString& text)
{
    finish();
    writeConsoleLine(m_err, text);
}

void ConsoleOperator::reportError(const QString& text)
{
    finish();
    writeConsoleLine(m_err, text);
}

void ConsoleOperator::announceRetry(const QString& line)
{
    finish();
    writeConsoleLine(m_err, line);
}

void ConsoleOperator::showWarning(const QString& text)
{
    addProgressLine(text);
    finish();
    writeConsoleLine(m_err, text);
}

std::optional<QDate> ConsoleOperator::askEndDate(QDate today)
{
    return m_endDate ? m_endDate : std::optional<QDate>(today);
}

void ConsoleOperator::addProgressLine(const QString& line)
{
    writeConsole(m_out, (m_lineOpen ? QStringLiteral("\n") : QString()) + line);
    m_lineOpen = true;
}

void ConsoleOperator::appendToLastProgressLine(const QString& text)
{
    writeConsole(m_out, text);
    m_lineOpen = true;
}

void ConsoleOperator::processEvents()
{
    QCoreApplication::processEvents();
}

void ConsoleOperator::finish()
{
    if (m_lineOpen) {
        writeConsole(m_out, QStringLiteral("\n"));
        m_lineOpen = false;
    }
}

} // namespace tovo
