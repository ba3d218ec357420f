#include "tovo/cli/ConsoleOperator.h"

#include "tovo/app/ConsoleText.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>

namespace tovo {

namespace {

// The part of a phase line before its first figure: "Kopiranje: RACN.DBF (" or "Pošiljanje: ".
// A verbose run writes a phase line again only when it changes, not at every megabyte.
QString phaseHead(const QString& line)
{
    const auto digit =
        std::find_if(line.cbegin(), line.cend(), [](QChar c) { return c.isDigit(); });
    return line.left(digit - line.cbegin());
}

} // namespace

ConsoleOperator::ConsoleOperator(std::FILE* out, std::FILE* err, std::optional<QDate> endDate,
                                 Verbosity verbosity, bool live)
    : m_out(out), m_err(err), m_endDate(endDate), m_verbosity(verbosity),
      m_live(live && verbosity != Verbosity::Quiet)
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
    if (m_verbosity == Verbosity::Quiet)
        return;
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
    if (m_verbosity == Verbosity::Quiet)
        return;
    if (m_live) {
        if (m_lineOpen)
            settle(true);
        m_openLine = line;
        m_lineOpen = true;
        redraw();
        return;
    }
    writeConsole(m_out, (m_lineOpen ? QStringLiteral("\n") : QString()) + line);
    m_lineOpen = true;
}

void ConsoleOperator::appendToLastProgressLine(const QString& text)
{
    if (m_verbosity == Verbosity::Quiet)
        return;
    if (m_live) {
        m_openLine += text;
        m_lineOpen = true;
        redraw();
        return;
    }
    writeConsole(m_out, text);
    m_lineOpen = true;
}

void ConsoleOperator::setBarVisible(int bar, bool visible)
{
    if (bar == 2)
        m_totalShown = visible;
}

void ConsoleOperator::setBarMaximum(int bar, qint64 maximum)
{
    if (bar == 2)
        m_totalMaximum = maximum;
}

void ConsoleOperator::setBarPosition(int bar, qint64 position)
{
    if (bar != 2 || position == m_totalPosition)
        return;
    m_totalPosition = position;
    if (m_live && !m_phase.isEmpty())
        redraw();
}

void ConsoleOperator::setPhaseLine(const QString& line)
{
    if (m_verbosity == Verbosity::Verbose && !line.isEmpty() &&
        phaseHead(line) != m_detailWritten) {
        m_detailWritten = phaseHead(line);
        if (m_live && (m_lineOpen || !m_phase.isEmpty())) {
            // The terminal's line is taken back, the phase written, the line drawn again.
            writeConsole(m_out, QStringLiteral("\r") + QString(m_drawnWidth, u' ') + u'\r');
            m_drawnWidth = 0;
            writeConsoleLine(m_err, line);
        } else {
            // Standard output keeps the progress list as it is without -v.
            writeConsoleLine(m_err, line);
        }
    }
    if (!m_live || line == m_phase)
        return;
    m_phase = line;
    redraw();
}

QString ConsoleOperator::liveText() const
{
    QString text = m_openLine;
    if (!m_phase.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("  ");
        text += QStringLiteral("[") + m_phase + QStringLiteral("]");
        // A percentage only while the run's whole bar counts: a copy has none.
        if (m_totalShown && m_totalMaximum > 0)
            text += QStringLiteral(" %1 %").arg(
                std::clamp<qint64>(m_totalPosition * 100 / m_totalMaximum, 0, 100));
    }
    return text;
}

void ConsoleOperator::redraw()
{
    const QString text = liveText();
    const qsizetype pad = std::max<qsizetype>(0, m_drawnWidth - text.size());
    writeConsole(m_out, QStringLiteral("\r") + text + QString(pad, u' '));
    m_drawnWidth = text.size();
}

void ConsoleOperator::settle(bool ended)
{
    const qsizetype pad = std::max<qsizetype>(0, m_drawnWidth - m_openLine.size());
    QString text = QStringLiteral("\r") + m_openLine + QString(pad, u' ');
    if (pad > 0)
        text += QStringLiteral("\r") + m_openLine;
    if (ended)
        text += u'\n';
    writeConsole(m_out, text);
    m_drawnWidth = ended ? 0 : m_openLine.size();
}

void ConsoleOperator::processEvents()
{
    QCoreApplication::processEvents();
}

void ConsoleOperator::finish()
{
    if (m_live) {
        if (m_lineOpen) {
            settle(true);
        } else if (m_drawnWidth > 0) {
            // Only a phase stood on the line: it is cleared.
            writeConsole(m_out, QStringLiteral("\r") + QString(m_drawnWidth, u' ') + u'\r');
            m_drawnWidth = 0;
        }
        m_lineOpen = false;
        m_openLine.clear();
        m_phase.clear();
        return;
    }
    if (m_lineOpen) {
        writeConsole(m_out, QStringLiteral("\n"));
        m_lineOpen = false;
    }
}

} // namespace tovo
