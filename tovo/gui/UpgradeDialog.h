#pragma once
// The small window of an upgrade: it shows which file is downloading with a progress bar,
// asks when a file is missing on the server, reports what went wrong, and once every file
// has checked out completes the upgrade (installs the new version and restarts the
// program, or hands the checked MSI package to the Windows Installer) and ends this
// instance. The downloads run on
// a thread of their own, so the main window stays in use meanwhile; the installation waits
// until no transfer run or dialog is in progress.

#include "tovo/update/Upgrade.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace tovo {

class MessageBoxes;

class UpgradeDialog final : public QDialog
{
    Q_OBJECT

public:
    enum class State
    {
        Idle,
        Downloading,
        WaitingToInstall, // every file checked out; a run or a dialog is still open
        Restarted,        // new version installed and started, or its installer started;
                          // this instance ends
        Abandoned,        // nothing installed (failure, No, or cancelled)
    };

    // `busy` is asked before installing; `quit` ends this instance after the restart.
    UpgradeDialog(std::unique_ptr<Upgrade> upgrade, MessageBoxes& boxes, std::function<bool()> busy,
                  std::function<void()> quit);
    // Stops a download that still runs and waits for its thread.
    ~UpgradeDialog() override;

    // Shows the window and starts the downloads; returns at once.
    void start();

    State state() const { return m_state; }
    QString statusText() const;
    int progressValue() const;

signals:
    // The upgrade has ended: installed and restarted (true) or abandoned (false).
    void ended(bool restarted);

protected:
    void reject() override; // Esc and the window's close button cancel

private:
    class ThreadOperator;

    void showProgress(int index, int count, const QString& name, qint64 received, qint64 size);
    bool askGoOnWithout(const QString& name);
    void downloaded();
    void installWhenIdle();
    void end(State state, const QString& message);

    std::unique_ptr<Upgrade> m_upgrade;
    MessageBoxes& m_boxes;
    std::function<bool()> m_busy;
    std::function<void()> m_quit;
    std::unique_ptr<ThreadOperator> m_operator;
    QThread* m_thread = nullptr;
    platform::Status m_downloadStatus;
    std::atomic<bool> m_cancel{false};
    State m_state = State::Idle;
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
};

} // namespace tovo
