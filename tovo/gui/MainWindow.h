#pragma once
// The main window of the transfer program ("Priprava podatkov za prenos"): the installation
// roots, the data sets of the chosen root, and the commands of a transfer.

#include "platform/CancelToken.h"
#include "tovo/app/Startup.h"
#include "tovo/core/TransferSession.h"
#include "tovo/core/TransferSettings.h"
#include "tovo/gui/MessageBoxes.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QProgressBar;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace tovo {

class Scheduler;
class UpdateCheck;

class MainWindow final : public QWidget
{
    Q_OBJECT

public:
    // `boxes` answers the message boxes; nullptr shows real ones. Start-up itself runs in
    // start(), so that the caller sees whether the program may go on.
    explicit MainWindow(StartupInputs inputs, MessageBoxes* boxes = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Start-up: the update step, then what every start does (tovo/app), then the roots and
    // the data sets shown. False when the program must end (VERANT not set), after the
    // operator has seen the message.
    bool start();

    // True while a transfer run is under way.
    bool runInProgress() const;
    // True once "Prekini" (or the close box) asked the run under way to stop.
    bool stopRequested() const { return m_cancel.requested(); }

    // Replaces the update check of start-up (tests).
    void setUpdateCheck(std::unique_ptr<UpdateCheck> check);

    // Lists the data sets of a root chosen or typed in the root selector (listDataSets of
    // tovo/app unless a test gives another). It runs on a thread of its own, so that a root
    // that does not answer never holds the window.
    using DataSetLister = std::function<QStringList(const QString& root)>;
    void setDataSetLister(DataSetLister lister);

    // Gives the scheduler of "Urnik" (systemScheduler of tovo/schedule unless a test gives
    // another); made when the dialog opens.
    using SchedulerFactory = std::function<std::unique_ptr<Scheduler>()>;
    void setSchedulerFactory(SchedulerFactory factory);

    QString outputFolder() const;
    void setOutputFolder(const QString& folder);

    // A modal message with an OK button ("\r" is a line break).
    void showMessage(const QString& text);
    // The settings command; false when the confirmed settings could not be written (the
    // error has been shown).
    bool runSettingsCommand();
    // The general error report.
    void showError(const QString& text);
    // The box of a failed run: `text` with the cause and advice for `cause`'s kind.
    void showFailure(const QString& text, const platform::Status& cause);

    // The progress list of a run, which covers the data-set list while it is shown.
    void clearProgress();
    void setProgressVisible(bool visible);
    void addProgressLine(const QString& line);
    void appendToLastProgressLine(const QString& text);
    // The line under the progress list that says the phase and how far it got; empty hides it.
    void setPhaseLine(const QString& line);
    // The bar beside the buttons: 1 the left one (per file), 2 the right one (in total).
    QProgressBar* progressBar(int bar) const;

    // The root as the selector shows it, typed or chosen.
    QString rootText() const;
    // The data set selected in the list; nothing when none is.
    std::optional<QString> selectedDataSet() const;

    // What start-up fixed.
    const StartupContext& startup() const { return m_startup; }
    // The tries of a run's network requests, the window's own after start-up (tests shorten
    // the waits).
    RetryPolicy& retryPolicy() { return m_startup.retry; }
    // The root whose data sets the list shows, with a trailing separator, and those data sets.
    const QString& listedRoot() const { return m_listedRoot; }
    const QStringList& dataSetNames() const { return m_dataSetNames; }

    // What the window keeps from one run to the next: the chosen root and data set, the
    // accounts, the notification address, the last run.
    const TransferSession& session() const { return m_session; }
    // The chosen data set's transfer settings (TOVO.INI) as the last run or settings
    // command loaded them; their output folder is the one the window started with.
    const TransferSettings& transferSettings() const { return m_settings; }

signals:
    // A listing of the root selector ended, whether its root is still the chosen one or not.
    void listingEnded();
    // The data sets of the root last chosen or typed are shown.
    void dataSetsListed();

public slots:
    void onRootChanged();
    void onDataSetChosen();
    void startTransfer();
    // "Prekini": the run under way stops at its next safe point.
    void stopTransfer();
    void openSettings();
    void quit();
    void openHelp();
    void openHistory();
    void openSchedule();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDataSetList();
    void onListRowChanged();
    void placeVersionLabel();
    void showMakerTexts();
    // "Zadnji uspešen prenos: ..." of the selected data set; empty without a selection.
    void showLastTransfer();
    // Below the data-set list: a failed unattended run since the last delivery, and a last
    // delivery older than the data set's warning period; nothing when neither holds.
    void showNotices();
    // The history file of the selected data set; empty without a selection.
    QString selectedHistoryPath() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    StartupContext m_startup;
    QString m_listedRoot;
    QStringList m_dataSetNames;
    TransferSession m_session{m_startup.install}; // after m_startup, which holds the install
    TransferSettings m_settings;
    StartupInputs m_inputs;
    MessageBoxes m_defaultBoxes;
    MessageBoxes* m_boxes;
    std::unique_ptr<UpdateCheck> m_updateCheck;
    DataSetLister m_lister;
    SchedulerFactory m_schedulerFactory;
    QTimer* m_rootPause;                 // a pause in typing a root
    quint64 m_listing = 0;               // the newest listing asked for
    bool m_listingPending = false;       // and it has not ended yet
    bool m_filling = false;              // the program itself changes the list's selection
    bool m_rootFieldLosingFocus = false; // the root selector's text field is being left
    platform::CancelToken m_cancel;      // the stop request of the run under way
    bool m_closeAfterRun = false;        // the close box stopped the run: close once it ended
};

// The close box's question while a run is under way.
inline constexpr const char* kStopRunQuestion =
    "Prenos podatkov še poteka. Ali ga želite prekiniti in zapreti program?";

} // namespace tovo
