/*
 * Runs one program upgrade from download to installation behind a small progress window. start()
 * lets a worker thread download through m_upgrade, while ThreadOperator passes progress and
 * questions to the window's thread. When that thread finishes, downloaded() either abandons the
 * upgrade or lets installWhenIdle() complete it, which waits as long as m_busy reports work in
 * progress. The two threads share m_cancel, which the worker polls, and m_downloadStatus, which is
 * read only after the worker has finished. end() closes each upgrade, and m_quit is called only
 * after a successful one.
 */
#include "tovo/gui/UpgradeDialog.h"

#include "tovo/gui/MessageBoxes.h"
#include "tovo/gui/UpdateCheck.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <future>
#include <memory>

namespace tovo {

namespace {

// How often an installation that waits for a run or a dialog looks again.
constexpr int kBusyRetryMilliseconds = 500;

} // namespace

// Carries the download thread's reports to the window's thread: progress without waiting,
// the question by waiting for the answer.
class UpgradeDialog::ThreadOperator final : public UpgradeOperator
{
public:
    explicit ThreadOperator(UpgradeDialog& window) : m_window(window) {}

    void fileProgress(int index, int count, const QString& name, qint64 received,
                      qint64 size) override
    {
        // Widgets may be touched only on their own thread, so the call is queued with copies of
        // its arguments and the download goes on at once.
        QMetaObject::invokeMethod(
            &m_window,
            [w = &m_window, index, count, name, received, size] {
                w->showProgress(index, count, name, received, size);
            },
            Qt::QueuedConnection);
    }

    // The download thread waits for the answer, but gives up when the window goes away
    // first: it must never wait for a window thread that is waiting for it.
    bool goOnWithoutFile(const QString& name) override
    {
        // Shared ownership keeps the promise alive when this method gives up early: the queued
        // call may still run afterwards and set its value.
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> future = answer->get_future();
        QMetaObject::invokeMethod(
            &m_window,
            [w = &m_window, name, answer] { answer->set_value(w->askGoOnWithout(name)); },
            Qt::QueuedConnection);
        // Wakes every 50 ms to look at m_cancel; a cancelled wait counts as No.
        while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (m_window.m_cancel.load())
                return false;
        }
        return future.get();
    }

    bool cancelRequested() const override { return m_window.m_cancel.load(); }

private:
    UpgradeDialog& m_window;
};

// The operator only stores the reference to this dialog here, which is still under construction.
// `boxes` is kept by reference and must outlive the dialog; `busy` and `quit` may be empty.
UpgradeDialog::UpgradeDialog(std::unique_ptr<Upgrade> upgrade, MessageBoxes& boxes,
                             std::function<bool()> busy, std::function<void()> quit)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_upgrade(std::move(upgrade)), m_boxes(boxes), m_busy(std::move(busy)),
      m_quit(std::move(quit)), m_operator(std::make_unique<ThreadOperator>(*this)),
      m_label(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancelButton(new QPushButton(QStringLiteral("Prekliči"), this))
{
    setWindowTitle(kUpgradeCaption);
    setObjectName(QStringLiteral("upgradeDialog"));
    m_label->setObjectName(QStringLiteral("statusLabel"));
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_label->setMinimumWidth(320);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &UpgradeDialog::reject);
}

UpgradeDialog::~UpgradeDialog()
{
    // The flag must be set before the wait, since it is what releases a worker blocked in
    // goOnWithoutFile(). The worker also uses m_upgrade and m_operator, so it has to end before
    // the members are destroyed.
    m_cancel = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void UpgradeDialog::start()
{
    m_state = State::Downloading;
    m_label->setText(QStringLiteral("Povezujem se s strežnikom za nadgradnjo ..."));
    show();
    m_thread = QThread::create([this] { m_downloadStatus = m_upgrade->download(*m_operator); });
    // Connected before the thread starts, so that even a very short download is noticed. The
    // signal comes from the worker and is delivered on the window's thread, so downloaded() may
    // use the widgets.
    connect(m_thread, &QThread::finished, this, &UpgradeDialog::downloaded);
    m_thread->start();
}

QString UpgradeDialog::statusText() const
{
    return m_label->text();
}

int UpgradeDialog::progressValue() const
{
    return m_bar->value();
}

void UpgradeDialog::reject()
{
    // A running download is only asked to stop; the window stays until the thread has finished and
    // downloaded() ends the upgrade. A waiting installation has no thread left to wait for and
    // ends here at once. In the other states the call does nothing, so closing the window cannot
    // interrupt an installation.
    if (m_state == State::Downloading) {
        m_cancel = true;
        m_cancelButton->setEnabled(false);
        m_label->setText(QStringLiteral("Prekinjam nadgradnjo ..."));
    } else if (m_state == State::WaitingToInstall) {
        end(State::Abandoned, QString());
    }
}

void UpgradeDialog::showProgress(int index, int count, const QString& name, qint64 received,
                                 qint64 size)
{
    // Reports queued before the cancellation may still arrive; they must not overwrite the text
    // that says the upgrade is being stopped.
    if (m_cancel)
        return;
    m_label->setText(
        QStringLiteral("Prenašam datoteko %1 (%2 od %3) ...").arg(name).arg(index + 1).arg(count));
    // Multiplying first keeps the integer percentage: 50 of 200 bytes gives 5000 / 200 = 25. A
    // size of zero or less shows a full bar and avoids the division by zero.
    m_bar->setValue(size > 0 ? static_cast<int>(received * 100 / size) : 100);
}

bool UpgradeDialog::askGoOnWithout(const QString& name)
{
    return m_boxes.askYesNo(
        this, kUpgradeCaption,
        QStringLiteral("Datoteke %1 ni na strežniku.\r\nAli naj nadaljujem nadgradnjo brez nje?")
            .arg(name));
}

void UpgradeDialog::downloaded()
{
    if (!m_downloadStatus)
        end(State::Abandoned, QString::fromStdString(m_downloadStatus.message()));
    else
        installWhenIdle();
}

void UpgradeDialog::installWhenIdle()
{
    // A retry timer may still fire after the operator cancelled the wait; the state then is
    // Abandoned and nothing may be installed.
    if (m_state != State::Downloading && m_state != State::WaitingToInstall)
        return;
    // Replacing the program and ending this instance in the middle of a transfer run or
    // of a dialog would lose the operator's work: the installation waits for them.
    if (m_busy && m_busy()) {
        m_state = State::WaitingToInstall;
        m_label->setText(QStringLiteral(
            "Nova različica je pripravljena in bo nameščena, ko bo delo v programu končano."));
        QTimer::singleShot(kBusyRetryMilliseconds, this, &UpgradeDialog::installWhenIdle);
        return;
    }
    // From here on there is no way back, so the button is disabled before the installation begins.
    m_cancelButton->setEnabled(false);
    m_label->setText(QStringLiteral("Nameščam novo različico programa ..."));
    m_bar->setValue(100);
    if (const auto completed = m_upgrade->complete(); !completed) {
        end(State::Abandoned, QString::fromStdString(completed.message()));
        return;
    }
    end(State::Restarted, QString());
    if (m_quit)
        m_quit();
}

void UpgradeDialog::end(State state, const QString& message)
{
    // The state changes before the message box and the signal, so whoever reacts to them sees the
    // final state. The message has no parent because this window is already hidden.
    m_state = state;
    if (state == State::Abandoned)
        m_upgrade->discard();
    hide();
    if (!message.isEmpty())
        m_boxes.message(nullptr, message);
    emit ended(state == State::Restarted);
}

} // namespace tovo
