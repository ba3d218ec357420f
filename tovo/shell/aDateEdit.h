#pragma once
// TaDateEdit: the one-line date field of the transfer program. It takes a date typed as
// digits and separators, shows it in a fixed layout, colours its text by validity while
// the operator types, rejects characters that cannot belong to a date, offers short-cut
// keys (* today, / clear, + and - one day on or back) and refuses to let the focus leave
// it with a text that is not a date.

#include "tovo/prepare/TransferSettings.h"

#include <QColor>
#include <QDate>
#include <QLineEdit>

#include <functional>
#include <stdexcept>

namespace tovo {

// The error of assigning a date the field refuses, and of leaving it with an invalid text.
class DateEditError : public std::runtime_error
{
public:
    explicit DateEditError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class TaDateEdit : public QLineEdit
{
    Q_OBJECT

public:
    // The caller's acceptance test of a parsed date.
    using TCheckDateEvent = std::function<bool(TaDateEdit* sender, TDateTime date)>;
    using TNotifyEvent = std::function<void(TaDateEdit* sender)>;
    // How an error that ends a key or focus action reaches the operator (a message box by
    // default; tests record it).
    using ErrorReport = std::function<void(QWidget* origin, const QString& message)>;
    // Today's date (the system clock by default; tests fix it).
    using Clock = std::function<QDate()>;
    // The default system beep of a rejected key (tests count it).
    using Beep = std::function<void()>;

    explicit TaDateEdit(QWidget* parent = nullptr);

    // Reading parses the current text: the parsed date (0 for an empty or all-zero text)
    // when it is valid, else the stored date. Never changes the field.
    TDateTime Date() const;
    // Stores and shows `date`. Throws DateEditError ("Invalid Date: ...") for 0 while
    // ZeroDateIsValid is off, or for a date OnCheckDate refuses; the stored date then stays.
    void setDate(TDateTime date);

    // First year of the two-digit-year window; an assignment outside 1900..2100 is ignored.
    int Epoch() const { return fEpoch; }
    void setEpoch(int epoch);

    // True when the text parses to a date that OnCheckDate accepts (or is empty/all zeros
    // with ZeroDateIsValid on).
    bool IsValidDate() const;

    // Throws the edited text away and shows the stored date again.
    void Clear();
    void clear() { Clear(); }

    // Empty while UseOSDateFormat is on, else "dd/mm/yyyy", "mm/dd/yyyy" or "yyyy/mm/dd".
    QString DateFormat() const;
    // Selects the layout by the first letter ("D", "M", anything else year first); ignored
    // while UseOSDateFormat is on.
    void setDateFormat(const QString& format);
    bool UseOSDateFormat() const { return FUseOSDateFormat; }
    void setUseOSDateFormat(bool value);

    bool ZeroDateIsValid() const { return fZeroDateIsValid; }
    void setZeroDateIsValid(bool value) { fZeroDateIsValid = value; }
    QColor ColorTextErr() const { return FColorInvalid; }
    void setColorTextErr(const QColor& colour) { FColorInvalid = colour; }
    QColor ColorTextOK() const { return FColorOK; }
    void setColorTextOK(const QColor& colour) { FColorOK = colour; }

    void setOnCheckDate(TCheckDateEvent handler) { FDoCheckDate = std::move(handler); }
    void setOnInvalidDate(TNotifyEvent handler) { FDoInvalidDate = std::move(handler); }

    // Calls OnCheckDate, or accepts every date when none is assigned.
    virtual bool IsDateAccepted(TDateTime date) const;

    // The blank template of the layout ("00.00.0000" in the day-first layout).
    const QString& blankDate() const { return FBlankDate; }

    // 10 x (year / 10 rounded half to even) - 80: 1940 for 2015..2025, 1950 for 2026..2034.
    static int defaultEpoch(int currentYear);

    // Seams for tests; an empty function restores the default.
    static void setErrorReport(ErrorReport report);
    static void setClock(Clock clock);
    static void setBeep(Beep beep);
    static QDate today();

signals:
    // The focus left the field with a valid text (the field's exit notification).
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Layout
    {
        DayFirst,
        MonthFirst,
        YearFirst
    };

    struct Parsed
    {
        bool valid = false;
        TDateTime date = 0;
    };

    Parsed ParseText() const;
    void selectLayoutFromProgramFormat();
    void applyDateFormat(const QString& format);
    void ShowStoredDate();
    void FitWidth();
    bool isActiveControl() const;
    void updateTextColour();
    void setTextColour(const QColor& colour);
    QString formatDate(TDateTime date) const;
    bool stepStoredDate(int days);
    void assignReporting(TDateTime date);
    void refuseInvalidExit();
    // True for a key that types text, which goes through the field's own filter; every
    // other key (editing, navigation, short-cuts) is the line edit's.
    static bool isTypedCharacter(const QKeyEvent& event);
    static void report(QWidget* origin, const QString& message);
    static void beep();
    static QChar separator();

    TDateTime FLastValidDate = 0;
    bool FUseOSDateFormat = false;
    QString FDateFormat;
    int fEpoch = 0;
    QString FBlankDate;
    QColor FColorOK = Qt::black;
    QColor FColorInvalid = Qt::red;
    bool fZeroDateIsValid = true;
    bool fChangingColorOnly = false;
    TCheckDateEvent FDoCheckDate;
    TNotifyEvent FDoInvalidDate;

    Layout m_layout = Layout::DayFirst;
    bool m_windowCreated = false;  // the field has been shown once (its window exists)
    bool m_refocusPending = false; // a refused exit is being handled
    bool m_leftWithWindow = false; // the focus went with the window, not to another control
};

} // namespace tovo
