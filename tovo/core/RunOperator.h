#pragma once
// How a run talks to the person at the workstation. The main window implements it with
// widgets, the headless runner with stdout/stderr and its command-line options, tests with
// a recorder. Every layer of a run (preparation, packing, delivery) reports through it.

#include "platform/Status.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tovo {

class RunOperator
{
public:
    virtual ~RunOperator() = default;

    // A modal message box with an OK button. "\r" in the text is a line break.
    virtual void showMessage(const QString& text) = 0;

    // The application's general error report: an error that ended the current command.
    virtual void reportError(const QString& text) = 0;

    // The settings command of the main window for the chosen data set ("Nastavitve");
    // returns when its dialog is closed. False when the command ended with an error that it
    // has reported (the confirmed settings could not be written): the run ends there.
    // Headless: does nothing and returns true.
    virtual bool openSettings() = 0;

    // The end-date prompt, starting at `today`. The date chosen, only when the prompt was
    // closed with "V redu"; nothing for any other way of closing.
    virtual std::optional<QDate> askEndDate(QDate today) = 0;

    // The progress list (Memo1), which covers the data-set list during a run.
    virtual void clearProgress() = 0;
    virtual void setProgressVisible(bool visible) = 0;
    virtual void addProgressLine(const QString& line) = 0;
    virtual void appendToLastProgressLine(const QString& text) = 0;

    // The two progress bars: 1 per file, 2 in total. Positions run from 0 to the maximum
    // (100 unless set otherwise; the FTP upload counts bytes).
    virtual void setBarVisible(int bar, bool visible) = 0;
    virtual void setBarMaximum(int bar, qint64 maximum) = 0;
    virtual void setBarPosition(int bar, qint64 position) = 0;

    // Let the window process pending events so that it repaints and stays responsive.
    virtual void processEvents() = 0;

    // A wait before a request is tried again ("... Ponovni poskus 2 od 3 čez 20 s ...").
    // The window shows it in the progress list; a headless run writes it to standard error.
    virtual void announceRetry(const QString& line) { addProgressLine(line); }

    // A warning after the run has ended (its record could not be kept), which must reach the
    // person although the window's progress list is hidden by then: the window shows it in a
    // message box after the run's last message; a headless run writes it to its progress and
    // to standard error.
    virtual void showWarning(const QString& text) { addProgressLine(text); }

    // The line under the progress list that says the phase and how far it got ("Kopiranje:
    // RACN.DBF (4 od 12)", "Pošiljanje: 35 od 70 MB, ..."; the texts of ProgressText.h).
    // Only the window shows it.
    virtual void setPhaseLine(const QString& line) { (void)line; }

    // True once the person asked to stop the run ("Prekini", the close box, a signal of a
    // run without a window). The run looks at it at its safe points, on the thread that runs
    // it, and ends there as cancelled; it never stops a run whose archive already has its
    // final name on the server.
    virtual bool cancelRequested() const { return false; }

    // The run has failed: `text` is its fixed message ("Prepis podatkov ni bil uspešen!"),
    // `cause` what went wrong, whose kind decides what the person is advised to do. The
    // window shows a failure box with the cause and the advice; by default a plain message.
    virtual void showFailure(const QString& text, const platform::Status& cause)
    {
        (void)cause;
        showMessage(text);
    }

    // An error that ended the run, told in its own text (`cause.message()`) together with the
    // advice for its kind; by default the general error report of that text.
    virtual void reportFailure(const platform::Status& cause)
    {
        reportError(QString::fromStdString(cause.message()));
    }
};

} // namespace tovo
