#include "tovo/gui/DateEdit.h"

#include "desktop/PlainMessageBox.h"

#include "tovo/core/DateValue.h"
#include "tovo/core/ProgramFormats.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace tovo {

namespace {

constexpr int kMaxTextLength = 10;

DateEdit::ErrorReport& errorReportSlot()
{
    static DateEdit::ErrorReport report;
    return report;
}

DateEdit::Clock& clockSlot()
{
    static DateEdit::Clock clock;
    return clock;
}

DateEdit::Beep& beepSlot()
{
    static DateEdit::Beep beep;
    return beep;
}

bool isDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent)
{
    m_epoch = defaultEpoch(today().year());
    selectLayoutFromProgramFormat();
    m_followsProgramFormat = true;
    connect(this, &QLineEdit::textChanged, this, &DateEdit::updateTextColour);
    // Today is a date every new field takes: it has no date check yet.
    (void)setDate(today());
}

void DateEdit::setErrorReport(ErrorReport report)
{
    errorReportSlot() = std::move(report);
}

void DateEdit::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

void DateEdit::setBeep(Beep beep)
{
    beepSlot() = std::move(beep);
}

void DateEdit::beep()
{
    if (beepSlot()) {
        beepSlot()();
    } else {
        QApplication::beep();
    }
}

QDate DateEdit::today()
{
    return clockSlot() ? clockSlot()() : QDate::currentDate();
}

void DateEdit::report(QWidget* origin, const QString& message)
{
    if (errorReportSlot()) {
        errorReportSlot()(origin, message);
        return;
    }
    desktop::showPlainMessage(origin ? origin->window() : nullptr,
                              QApplication::applicationDisplayName(), message);
}

QChar DateEdit::separator()
{
    return programFormats().dateSeparator;
}

void DateEdit::setEpoch(int epoch)
{
    if (epoch >= 1900 && epoch <= 2100) {
        m_epoch = epoch;
    }
}

QString DateEdit::dateFormat() const
{
    return m_followsProgramFormat ? QString() : m_dateFormat;
}

void DateEdit::setDateFormat(const QString& format)
{
    if (m_followsProgramFormat) {
        return;
    }
    applyDateFormat(format);
}

void DateEdit::setFollowsProgramFormat(bool value)
{
    if (value == m_followsProgramFormat) {
        return;
    }
    if (value) {
        m_followsProgramFormat = false;
        selectLayoutFromProgramFormat();
    }
    m_followsProgramFormat = value;
}

void DateEdit::selectLayoutFromProgramFormat()
{
    applyDateFormat(programFormats().shortDateFormat);
}

void DateEdit::applyDateFormat(const QString& format)
{
    m_layout = layoutOfFormat(format);
    switch (m_layout) {
    case DateLayout::DayFirst:
        m_dateFormat = QStringLiteral("dd/mm/yyyy");
        break;
    case DateLayout::MonthFirst:
        m_dateFormat = QStringLiteral("mm/dd/yyyy");
        break;
    case DateLayout::YearFirst:
        m_dateFormat = QStringLiteral("yyyy/mm/dd");
        break;
    }
    m_blankDate = blankDateText(m_layout, separator());
    showStoredDate();
    fitWidth();
}

QString DateEdit::formatDate(QDate date) const
{
    return formatDateText(date, m_layout, separator());
}

bool DateEdit::isActiveControl() const
{
    const QWidget* form = window();
    return form && form->focusWidget() == this;
}

void DateEdit::showStoredDate()
{
    if (!m_lastValidDate.isNull()) {
        setText(formatDate(m_lastValidDate));
    } else {
        setText(isActiveControl() ? m_blankDate : QString());
    }
}

void DateEdit::fitWidth()
{
    if (!m_windowCreated) {
        return;
    }
    // Client width = the blank template and one more digit; the frame and the edit's own
    // margins come on top.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int chrome = width() - contents.width() + textMargins().left() + textMargins().right();
    const int textWidth = fontMetrics().horizontalAdvance(m_blankDate + QLatin1Char('0'));
    constexpr int kInnerMargins = 2 * 2 + 1; // the edit's side margins and the caret
    resize(textWidth + chrome + kInnerMargins, height());
}

DateEdit::Parsed DateEdit::parse() const
{
    const DateTextReading reading = readDateText(text(), {m_layout, separator(), m_epoch});
    switch (reading.kind) {
    case DateTextReading::Kind::Blank:
        return {m_zeroDateIsValid, QDate()};
    case DateTextReading::Kind::Date:
        return {isDateAccepted(reading.date), reading.date};
    case DateTextReading::Kind::NoDate:
        break;
    }
    return {};
}

bool DateEdit::isDateAccepted(QDate date) const
{
    return m_dateCheck ? m_dateCheck(const_cast<DateEdit*>(this), date) : true;
}

bool DateEdit::isValidDate() const
{
    return parse().valid;
}

QDate DateEdit::date() const
{
    const Parsed parsed = parse();
    return parsed.valid ? parsed.date : m_lastValidDate;
}

platform::Status DateEdit::setDate(QDate date)
{
    const QString invalid = QStringLiteral("Invalid Date: ");
    if (date.isNull() && !m_zeroDateIsValid) {
        return platform::Status::error((invalid + m_blankDate).toStdString());
    }
    if (!isDateAccepted(date)) {
        return platform::Status::error((invalid + formatDate(date)).toStdString());
    }
    m_lastValidDate = date;
    showStoredDate();
    return {};
}

void DateEdit::revert()
{
    showStoredDate();
}

void DateEdit::assignReporting(QDate date)
{
    // A refused date is told as the application's error report tells an error.
    if (const platform::Status set = setDate(date); !set) {
        report(this, QString::fromStdString(set.message()));
    }
}

bool DateEdit::stepStoredDate(int days)
{
    if (m_lastValidDate.isNull() || !isValidDate()) {
        return false;
    }
    const QDate next = withoutDayZero(m_lastValidDate.addDays(days));
    if (isDateAccepted(next)) {
        assignReporting(next);
    }
    return true;
}

bool DateEdit::isTypedCharacter(const QKeyEvent& event)
{
    // Only printable text is typed: Delete arrives as U+007F on X11, Backspace, Enter and
    // the control-letter short-cuts as control characters, arrows and Home/End as nothing.
    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar ch : text) {
        if (!ch.isPrint()) {
            return false;
        }
    }
    // A short-cut with Ctrl (Cmd) may still carry its letter; AltGr (Ctrl+Alt on Windows)
    // types characters.
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool shortcut =
        (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier);
    return !shortcut;
}

// Like a Windows edit field, the field selects its whole text when the focus arrives other
// than by a click into it (also when its window first opens), so that a date typed at once
// replaces the one shown. Coming back with its window, it keeps the operator's selection.
void DateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    const bool returning = m_leftWithWindow && (reason == Qt::ActiveWindowFocusReason ||
                                                reason == Qt::PopupFocusReason);
    m_leftWithWindow = false;
    if (reason != Qt::MouseFocusReason && !returning) {
        selectAll();
    }
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        showStoredDate();
        selectAll();
        event->accept();
        return;
    }
    if (!isTypedCharacter(*event)) {
        // Editing, navigation and the clipboard short-cuts keep their usual work.
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    event->accept();
    const QChar ch = typed.size() == 1 ? typed[0] : QChar(0xFFFF);
    if (ch == QLatin1Char('*')) {
        assignReporting(today());
        selectAll();
    } else if (ch == QLatin1Char('/')) {
        setText(QString());
        selectAll();
    } else if (ch == QLatin1Char('+') || ch == QLatin1Char('-')) {
        if (stepStoredDate(ch == QLatin1Char('+') ? 1 : -1)) {
            selectAll();
        } else {
            beep();
        }
    } else if (isDigit(ch) || ch == separator()) {
        if (!hasSelectedText() && text().size() >= kMaxTextLength) {
            const int caret = cursorPosition();
            setText(text().left(caret));
            setCursorPosition(caret);
        }
        insert(QString(ch));
    } else {
        beep();
    }
}

void DateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only a move of the focus to another control leaves the field; the window losing
    // the focus (another window, a menu or a message box) does not.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        m_leftWithWindow = true;
        return;
    }
    const Parsed parsed = parse();
    if (parsed.valid) {
        m_lastValidDate = parsed.date;
        showStoredDate();
        emit exited();
        return;
    }
    if (m_invalidDateHandler) {
        m_invalidDateHandler(this);
        return;
    }
    refuseInvalidExit();
}

void DateEdit::refuseInvalidExit()
{
    if (m_refocusPending) {
        return;
    }
    m_refocusPending = true;
    // The focus cannot be taken back while Qt is still moving it; do it as soon as the
    // move has ended. The error box that follows takes the window's focus, which the field
    // does not count as leaving, so this cannot repeat by itself.
    QTimer::singleShot(0, this, [this] {
        m_refocusPending = false;
        if (!isVisible() || isValidDate()) {
            return; // hidden or closed meanwhile, or already corrected
        }
        setFocus(Qt::OtherFocusReason);
        setTextColour(m_validColour);
        report(this, QStringLiteral("Invalid Date: \"%1\"").arg(text()));
    });
}

void DateEdit::setTextColour(const QColor& colour)
{
    m_changingColourOnly = true;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
    m_changingColourOnly = false;
}

void DateEdit::updateTextColour()
{
    setTextColour(isValidDate() ? m_validColour : m_invalidColour);
}

void DateEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_changingColourOnly) {
        fitWidth();
    }
}

void DateEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    if (!m_windowCreated) {
        m_windowCreated = true;
        fitWidth();
    }
}

} // namespace tovo
