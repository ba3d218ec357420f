#include "tovo/shell/aDateEdit.h"

#include "desktop/PlainMessageBox.h"

#include "tovo/prepare/DateValue.h"
#include "tovo/prepare/ProgramFormats.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace tovo {

namespace {

constexpr int kMaxTextLength = 10;
// A number part of more than four digits is refused rather than wrapped around.
constexpr int kMaxPartDigits = 4;

TaDateEdit::ErrorReport& errorReportSlot()
{
    static TaDateEdit::ErrorReport report;
    return report;
}

TaDateEdit::Clock& clockSlot()
{
    static TaDateEdit::Clock clock;
    return clock;
}

TaDateEdit::Beep& beepSlot()
{
    static TaDateEdit::Beep beep;
    return beep;
}

bool isDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// Characters [from, from + count) of `text` as a number; nothing when the part is empty,
// reaches past the end or is longer than four digits.
std::optional<int> readPart(const QString& text, qsizetype from, qsizetype count)
{
    if (count <= 0 || from < 0 || from + count > text.size() || count > kMaxPartDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

} // namespace

TaDateEdit::TaDateEdit(QWidget* parent) : QLineEdit(parent)
{
    fZeroDateIsValid = true;
    FColorInvalid = QColor(Qt::red);
    FColorOK = QColor(Qt::black);
    fEpoch = defaultEpoch(today().year());
    selectLayoutFromProgramFormat();
    FUseOSDateFormat = true;
    connect(this, &QLineEdit::textChanged, this, &TaDateEdit::updateTextColour);
    setDate(fromQDate(today()));
}

int TaDateEdit::defaultEpoch(int currentYear)
{
    int tens = currentYear / 10;
    const int rest = currentYear % 10;
    if (rest > 5 || (rest == 5 && tens % 2 != 0)) {
        ++tens;
    }
    return 10 * tens - 80;
}

void TaDateEdit::setErrorReport(ErrorReport report)
{
    errorReportSlot() = std::move(report);
}

void TaDateEdit::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

void TaDateEdit::setBeep(Beep beep)
{
    beepSlot() = std::move(beep);
}

void TaDateEdit::beep()
{
    if (beepSlot()) {
        beepSlot()();
    } else {
        QApplication::beep();
    }
}

QDate TaDateEdit::today()
{
    return clockSlot() ? clockSlot()() : QDate::currentDate();
}

void TaDateEdit::report(QWidget* origin, const QString& message)
{
    if (errorReportSlot()) {
        errorReportSlot()(origin, message);
        return;
    }
    desktop::showPlainMessage(origin ? origin->window() : nullptr,
                              QApplication::applicationDisplayName(), message);
}

QChar TaDateEdit::separator()
{
    return programFormats().dateSeparator;
}

void TaDateEdit::setEpoch(int epoch)
{
    if (epoch >= 1900 && epoch <= 2100) {
        fEpoch = epoch;
    }
}

QString TaDateEdit::DateFormat() const
{
    return FUseOSDateFormat ? QString() : FDateFormat;
}

void TaDateEdit::setDateFormat(const QString& format)
{
    if (FUseOSDateFormat) {
        return;
    }
    applyDateFormat(format);
}

void TaDateEdit::setUseOSDateFormat(bool value)
{
    if (value == FUseOSDateFormat) {
        return;
    }
    if (value) {
        FUseOSDateFormat = false;
        selectLayoutFromProgramFormat();
    }
    FUseOSDateFormat = value;
}

void TaDateEdit::selectLayoutFromProgramFormat()
{
    applyDateFormat(programFormats().shortDateFormat);
}

void TaDateEdit::applyDateFormat(const QString& format)
{
    QChar first = format.isEmpty() ? QLatin1Char('Y') : format[0];
    if (first >= QLatin1Char('a') && first <= QLatin1Char('z')) {
        first = first.toUpper();
    }
    const QString sep(separator());
    if (first == QLatin1Char('D')) {
        m_layout = Layout::DayFirst;
        FDateFormat = QStringLiteral("dd/mm/yyyy");
    } else if (first == QLatin1Char('M')) {
        m_layout = Layout::MonthFirst;
        FDateFormat = QStringLiteral("mm/dd/yyyy");
    } else {
        m_layout = Layout::YearFirst;
        FDateFormat = QStringLiteral("yyyy/mm/dd");
    }
    FBlankDate = m_layout == Layout::YearFirst ? QStringLiteral("0000") + sep + "00" + sep + "00"
                                               : QStringLiteral("00") + sep + "00" + sep + "0000";
    ShowStoredDate();
    FitWidth();
}

QString TaDateEdit::formatDate(TDateTime date) const
{
    const QDate d = toQDate(date);
    const QString sep(separator());
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString year = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    switch (m_layout) {
    case Layout::DayFirst:
        return two(d.day()) + sep + two(d.month()) + sep + year;
    case Layout::MonthFirst:
        return two(d.month()) + sep + two(d.day()) + sep + year;
    case Layout::YearFirst:
        break;
    }
    return year + sep + two(d.month()) + sep + two(d.day());
}

bool TaDateEdit::isActiveControl() const
{
    const QWidget* form = window();
    return form && form->focusWidget() == this;
}

void TaDateEdit::ShowStoredDate()
{
    if (FLastValidDate != 0) {
        setText(formatDate(FLastValidDate));
    } else {
        setText(isActiveControl() ? FBlankDate : QString());
    }
}

void TaDateEdit::FitWidth()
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
    const int textWidth = fontMetrics().horizontalAdvance(FBlankDate + QLatin1Char('0'));
    constexpr int kInnerMargins = 2 * 2 + 1; // the edit's side margins and the caret
    resize(textWidth + chrome + kInnerMargins, height());
}

TaDateEdit::Parsed TaDateEdit::ParseText() const
{
    const QString t = text();
    const QChar sep = separator();
    const qsizetype len = t.size();

    if (len == 0) {
        return {fZeroDateIsValid, 0};
    }
    if (len > kMaxTextLength) {
        return {};
    }
    // Positions below count from 1, as the layout rules are written.
    qsizetype s1 = 0, s2 = 0;
    for (qsizetype i = 1; i <= len; ++i) {
        const QChar ch = t[i - 1];
        if (ch == sep) {
            if (i == 1) {
                return {};
            }
            if (s1 == 0) {
                s1 = i;
            } else if (s2 == 0) {
                if (i == s1 + 1) {
                    return {};
                }
                s2 = i;
            } else {
                return {};
            }
        } else if (!isDigit(ch)) {
            return {};
        }
    }
    const bool withSeparators = s1 != 0;
    if (!withSeparators) {
        if (len != 6 && len != 8) {
            return {};
        }
    } else if (s2 == 0 || s2 - s1 > 3 || s2 == len) {
        return {};
    }

    bool longYear = false;
    if (!withSeparators) {
        longYear = len == 8;
    } else if (m_layout == Layout::YearFirst) {
        longYear = s1 == 5;
    } else {
        longYear = len - s2 == 4;
    }

    // Parts as (first character, count), with positions counted from 0.
    std::optional<int> day, month, year;
    if (withSeparators) {
        const qsizetype firstLen = s1 - 1;
        const qsizetype middleLen = s2 - s1 - 1;
        const qsizetype lastLen = len - s2;
        const auto first = readPart(t, 0, firstLen);
        const auto middle = readPart(t, s1, middleLen);
        const auto last = readPart(t, s2, lastLen);
        if (m_layout == Layout::YearFirst) {
            if (firstLen == 3) {
                return {};
            }
            year = first, month = middle, day = last;
        } else {
            if (lastLen == 3) {
                return {};
            }
            if (m_layout == Layout::DayFirst) {
                day = first, month = middle;
            } else {
                month = first, day = middle;
            }
            year = last;
        }
    } else if (m_layout == Layout::YearFirst) {
        const qsizetype yearLen = len == 8 ? 4 : 2;
        year = readPart(t, 0, yearLen);
        month = readPart(t, yearLen, 2);
        day = readPart(t, yearLen + 2, 2);
    } else {
        const auto first = readPart(t, 0, 2);
        const auto second = readPart(t, 2, 2);
        year = readPart(t, 4, len - 4);
        if (m_layout == Layout::DayFirst) {
            day = first, month = second;
        } else {
            month = first, day = second;
        }
    }
    if (!day || !month || !year) {
        return {};
    }
    int y = *year;
    if (*day == 0 && *month == 0 && y == 0) {
        return {fZeroDateIsValid, 0};
    }
    if (!longYear) {
        const int base = fEpoch / 100 * 100;
        y += fEpoch % 100 > y ? base + 100 : base;
    }
    if (y < 1 || y > 9999 || !QDate::isValid(y, *month, *day)) {
        return {};
    }
    const TDateTime date = fromQDate(QDate(y, *month, *day));
    return {IsDateAccepted(date), date};
}

bool TaDateEdit::IsDateAccepted(TDateTime date) const
{
    return FDoCheckDate ? FDoCheckDate(const_cast<TaDateEdit*>(this), date) : true;
}

bool TaDateEdit::IsValidDate() const
{
    return ParseText().valid;
}

TDateTime TaDateEdit::Date() const
{
    const Parsed parsed = ParseText();
    return parsed.valid ? parsed.date : FLastValidDate;
}

void TaDateEdit::setDate(TDateTime date)
{
    const QString invalid = QStringLiteral("Invalid Date: ");
    if (date == 0 && !fZeroDateIsValid) {
        throw DateEditError(invalid + FBlankDate);
    }
    if (!IsDateAccepted(date)) {
        throw DateEditError(invalid + formatDate(date));
    }
    FLastValidDate = date;
    ShowStoredDate();
}

void TaDateEdit::Clear()
{
    ShowStoredDate();
}

void TaDateEdit::assignReporting(TDateTime date)
{
    // An event handler is no place for an exception to leave: report it as the
    // application's error report would.
    try {
        setDate(date);
    } catch (const DateEditError& error) {
        report(this, error.message());
    }
}

bool TaDateEdit::stepStoredDate(int days)
{
    if (FLastValidDate == 0 || !IsValidDate()) {
        return false;
    }
    const TDateTime next = FLastValidDate + days;
    if (IsDateAccepted(next)) {
        assignReporting(next);
    }
    return true;
}

bool TaDateEdit::isTypedCharacter(const QKeyEvent& event)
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
void TaDateEdit::focusInEvent(QFocusEvent* event)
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

void TaDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        ShowStoredDate();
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
        assignReporting(fromQDate(today()));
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

void TaDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only a move of the focus to another control leaves the field; the window losing
    // the focus (another window, a menu or a message box) does not.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        m_leftWithWindow = true;
        return;
    }
    const Parsed parsed = ParseText();
    if (parsed.valid) {
        FLastValidDate = parsed.date;
        ShowStoredDate();
        emit exited();
        return;
    }
    if (FDoInvalidDate) {
        FDoInvalidDate(this);
        return;
    }
    refuseInvalidExit();
}

void TaDateEdit::refuseInvalidExit()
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
        if (!isVisible() || IsValidDate()) {
            return; // hidden or closed meanwhile, or already corrected
        }
        setFocus(Qt::OtherFocusReason);
        setTextColour(FColorOK);
        report(this, QStringLiteral("Invalid Date: \"%1\"").arg(text()));
    });
}

void TaDateEdit::setTextColour(const QColor& colour)
{
    fChangingColorOnly = true;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
    fChangingColorOnly = false;
}

void TaDateEdit::updateTextColour()
{
    setTextColour(IsValidDate() ? FColorOK : FColorInvalid);
}

void TaDateEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && !fChangingColorOnly) {
        FitWidth();
    }
}

void TaDateEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    if (!m_windowCreated) {
        m_windowCreated = true;
        FitWidth();
    }
}

} // namespace tovo
