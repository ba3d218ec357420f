#pragma once
// The one-line date field of the transfer program. It takes a date typed as digits and
// separators, shows it in a fixed layout, colours its text by validity while the operator
// types, rejects characters that cannot belong to a date, offers short-cut keys (* today,
// / clear, + and - one day on or back) and refuses to let the focus leave it with a text
// that is not a date. The reading of a text is DateText's, free of widgets.

#include "platform/Status.h"
#include "tovo/gui/DateText.h"

#include <QColor>
#include <QDate>
#include <QLineEdit>

#include <functional>

namespace tovo {

class DateEdit : public QLineEdit
{
    Q_OBJECT

public:
    // The caller's acceptance test of a parsed date.
    using DateCheck = std::function<bool(DateEdit* sender, QDate date)>;
    // What happens instead of the refusal when the focus leaves the field with an invalid text.
    using InvalidDateHandler = std::function<void(DateEdit* sender)>;
    // How a refusal that ends a key or focus action reaches the operator (a message box by
    // default; tests record it).
    using ErrorReport = std::function<void(QWidget* origin, const QString& message)>;
    // Today's date (the system clock by default; tests fix it).
    using Clock = std::function<QDate()>;
    // The default system beep of a rejected key (tests count it).
    using Beep = std::function<void()>;

    explicit DateEdit(QWidget* parent = nullptr);

    // The parsed date of the current text (the null date for an empty or all-zero text) when it is
    // valid, else the stored date. Never changes the field.
    QDate date() const;
    // Stores and shows `date`. Fails with "Invalid Date: ..." for the null date while
    // zeroDateIsValid is off, or for a date the date check refuses; the stored date then stays.
    platform::Status setDate(QDate date);

    // First year of the two-digit-year window; an assignment outside 1900..2100 is ignored.
    int epoch() const { return m_epoch; }
    void setEpoch(int epoch);

    // True when the text parses to a date that the date check accepts (or is empty/all
    // zeros with zeroDateIsValid on).
    bool isValidDate() const;

    // Throws the edited text away and shows the stored date again.
    void revert();

    // Empty while the field follows the program's format, else "dd/mm/yyyy", "mm/dd/yyyy"
    // or "yyyy/mm/dd".
    QString dateFormat() const;
    // Selects the layout by the first letter ("D", "M", anything else year first); ignored
    // while the field follows the program's format.
    void setDateFormat(const QString& format);
    bool followsProgramFormat() const { return m_followsProgramFormat; }
    void setFollowsProgramFormat(bool value);

    bool zeroDateIsValid() const { return m_zeroDateIsValid; }
    void setZeroDateIsValid(bool value) { m_zeroDateIsValid = value; }
    QColor invalidTextColour() const { return m_invalidColour; }
    void setInvalidTextColour(const QColor& colour) { m_invalidColour = colour; }
    QColor validTextColour() const { return m_validColour; }
    void setValidTextColour(const QColor& colour) { m_validColour = colour; }

    void setDateCheck(DateCheck check) { m_dateCheck = std::move(check); }
    void setInvalidDateHandler(InvalidDateHandler handler)
    {
        m_invalidDateHandler = std::move(handler);
    }

    // Calls the date check, or accepts every date when none is set.
    virtual bool isDateAccepted(QDate date) const;

    // The blank template of the layout ("00.00.0000" in the day-first layout).
    const QString& blankDate() const { return m_blankDate; }

    // Seams for tests; an empty function restores the default.
    static void setErrorReport(ErrorReport report);
    static void setClock(Clock clock);
    static void setBeep(Beep beep);
    static QDate today();

signals:
    // The focus left the field with a valid text.
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Parsed
    {
        bool valid = false;
        QDate date;
    };

    Parsed parse() const;
    void selectLayoutFromProgramFormat();
    void applyDateFormat(const QString& format);
    void showStoredDate();
    void fitWidth();
    bool isActiveControl() const;
    void updateTextColour();
    void setTextColour(const QColor& colour);
    QString formatDate(QDate date) const;
    bool stepStoredDate(int days);
    void assignReporting(QDate date);
    void refuseInvalidExit();
    // True for a key that types text, which goes through the field's own filter; every
    // other key (editing, navigation, short-cuts) is the line edit's.
    static bool isTypedCharacter(const QKeyEvent& event);
    static void report(QWidget* origin, const QString& message);
    static void beep();
    static QChar separator();

    QDate m_lastValidDate; // null: no date
    bool m_followsProgramFormat = false;
    QString m_dateFormat;
    int m_epoch = 0;
    QString m_blankDate;
    QColor m_validColour = Qt::black;
    QColor m_invalidColour = Qt::red;
    bool m_zeroDateIsValid = true;
    bool m_changingColourOnly = false;
    DateCheck m_dateCheck;
    InvalidDateHandler m_invalidDateHandler;

    DateLayout m_layout = DateLayout::DayFirst;
    bool m_windowCreated = false;  // the field has been shown once (its window exists)
    bool m_refocusPending = false; // a refused exit is being handled
    bool m_leftWithWindow = false; // the focus went with the window, not to another control
};

} // namespace tovo
