#include "tovo/gui/SingleInstance.h"

#include "platform/UserIdentity.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tovo {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kActivated = QByteArrayLiteral("ok\n");
// Upper bounds of a conversation with a window of this user on this computer; a window that
// is busy with a run still answers from its event loop at once.
constexpr int kConnectLimitMs = 2000;
constexpr int kAnswerLimitMs = 5000;

} // namespace

QString SingleInstance::userServerName()
{
    const QString user = QString::fromStdString(platform::currentUserId());
    if (user.isEmpty())
        return {};
    if (!platform::localSocketNamesArePaths())
        return QStringLiteral("tovo-window-") + user;
    // Qt's runtime folder is the user's own, mode 0700 (XDG_RUNTIME_DIR, else one it makes).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("tovo-window-") + user);
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), m_name(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::activateRunning()
{
    if (m_name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectLimitMs))
        return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(kAnswerLimitMs))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(kAnswerLimitMs))
        reply += socket.readAll();
    return reply == kActivated;
}

bool SingleInstance::listen()
{
    if (m_name.isEmpty())
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (m_server->listen(m_name))
        return true;
    // What is there under the name was left by a window that ended without closing it, unless
    // a window started at the same moment has just taken it: that one is left alone.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(kConnectLimitMs))
            return false;
        QLocalServer::removeServer(m_name);
        if (m_server->listen(m_name))
            return true;
    }
    return false;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == kActivate) {
                emit activationRequested();
                socket->write(kActivated);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace tovo
