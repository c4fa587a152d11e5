// Single instance per user: an flock'ed file and a local socket in the user's runtime folder.
#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr qint64 kMaxRequestLine = 64;
constexpr int kConnectAttempts = 20;
constexpr int kConnectRetryMs = 100;
constexpr int kSocketWaitMs = 1000;

// A name usable as a file name: letters, digits, '.', '_' and '-' are kept, the rest becomes '-'.
QString FileSafe(const QString& name) {
    QString safe;
    for (const QChar c : name) {
        const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        safe += keep ? c.toLower() : QChar(u'-');
    }
    return safe.isEmpty() ? QStringLiteral("instance") : safe;
}

// Creates the folder (mode 0700) when missing and accepts it only when it is a real folder of
// this user that nobody else can enter: another user must not be able to plant or replace the
// lock or the socket.
bool PrepareDir(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning("single instance: cannot create %s: %s", path.constData(), strerror(errno));
        return false;
    }
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        qWarning("single instance: %s is not a private folder of this user", path.constData());
        return false;
    }
    return true;
}

// True when the process at the other end of the local socket runs as this user.
bool PeerIsSameUser(const QLocalSocket* peer) {
    const qintptr fd = peer->socketDescriptor();
    if (fd < 0) {
        return false;
    }
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        len != sizeof(cred)) {
        return false;
    }
    return cred.uid == geteuid();
}

}  // namespace

CSingleInstance::CSingleInstance(QString name) : m_name(FileSafe(name)) {}

CSingleInstance::~CSingleInstance() {
    Release();
}

QString CSingleInstance::RuntimeDir() {
    const QString own = qEnvironmentVariable("QUORVELIN_RUNTIME_DIR");
    if (!own.isEmpty()) {
        return own;
    }
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        return xdg;
    }
    return QStringLiteral("/tmp/quorvelin-%1").arg(geteuid());
}

QString CSingleInstance::LockPath() const {
    return (m_dir.isEmpty() ? RuntimeDir() : m_dir) + u'/' + m_name + QStringLiteral(".lock");
}

QString CSingleInstance::SocketPath() const {
    return (m_dir.isEmpty() ? RuntimeDir() : m_dir) + u'/' + m_name + QStringLiteral(".sock");
}

bool CSingleInstance::Listening() const {
    return m_server && m_server->isListening();
}

CSingleInstance::Role CSingleInstance::Acquire(std::function<void()> onRaise,
                                               std::function<void()> onQuit) {
    Release();
    m_onRaise = std::move(onRaise);
    m_onQuit = std::move(onQuit);
    m_dir = RuntimeDir();
    if (!PrepareDir(m_dir)) {
        return Role::First;
    }
    const QByteArray lockPath = QFile::encodeName(LockPath());
    compat::UniqueFd fd(
        open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        qWarning("single instance: cannot open %s: %s", lockPath.constData(), strerror(errno));
        return Role::First;
    }
    int rc = 0;
    do {
        rc = flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            return Role::Another;
        }
        qWarning("single instance: cannot lock %s: %s", lockPath.constData(), strerror(err));
        return Role::First;
    }
    m_lockFd = std::move(fd);

    // Holding the lock, any socket file left here belongs to an instance that has died.
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(SocketPath());
    if (!m_server->listen(SocketPath())) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(SocketPath()),
                 qPrintable(m_server->errorString()));
        m_server.reset();
        return Role::First;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { OnNewConnection(); });
    return Role::First;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        if (!PeerIsSameUser(peer)) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] { OnReadable(peer); });
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        OnReadable(peer);
    }
}

void CSingleInstance::OnReadable(QLocalSocket* peer) {
    // A peer that sends a line longer than any request is not one of ours: it is cut off before
    // the rest of such a line could pass for a request.
    while (peer->canReadLine()) {
        const QByteArray line = peer->readLine(kMaxRequestLine);
        if (!line.endsWith('\n')) {
            peer->abort();
            return;
        }
        if (line == kRaiseRequest && m_onRaise) {
            m_onRaise();
        } else if (line == kQuitRequest && m_onQuit) {
            m_onQuit();
        }
    }
    if (peer->bytesAvailable() >= kMaxRequestLine) {
        peer->abort();
    }
}

bool CSingleInstance::AskFirstToRaise() {
    return SendRequest(kRaiseRequest, kConnectAttempts);
}

bool CSingleInstance::AskFirstToQuit() {
    return SendRequest(kQuitRequest, 1);
}

bool CSingleInstance::SendRequest(const char* request, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            QThread::msleep(kConnectRetryMs);
        }
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(kSocketWaitMs)) {
            socket.write(request);
            const bool written =
                socket.waitForBytesWritten(kSocketWaitMs) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) {
                socket.waitForDisconnected(kSocketWaitMs);
            }
            return written;
        }
    }
    return false;
}

void CSingleInstance::Release() {
    if (m_server) {
        const bool listening = m_server->isListening();
        m_server.reset();
        if (listening) {
            QLocalServer::removeServer(SocketPath());
        }
    }
    m_lockFd.Reset();
}
