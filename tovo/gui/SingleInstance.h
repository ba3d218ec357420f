#pragma once
// One window per user: a second start of the window brings the running one to the front
// instead of opening another. The running window listens on a local socket of its user's
// own (POSIX: in the user's private runtime folder; Windows: a pipe whose name holds the
// user's SID and that admits only that user); a second start sends "activate" and ends.
// Another user's window has another name and never stands in the way.

#include <QObject>
#include <QString>

class QLocalServer;

namespace tovo {

class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // The name of this user's window; empty when the system names no user.
    static QString userServerName();

    explicit SingleInstance(QString serverName = userServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Asks this user's running window to come to the front; true when it answered that it
    // did. False when none runs (also when a crashed one left its socket behind).
    bool activateRunning();

    // Becomes this user's window: listens under the name, taking over a socket that a
    // crashed window left behind. False when it cannot, also when another window of the
    // user began to listen in the meantime (then activateRunning() reaches that one).
    bool listen();

    QString serverName() const { return m_name; }

signals:
    // A second start asked this window to come to the front.
    void activationRequested();

private:
    void answer();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace tovo
