#pragma once
// One running instance per user. The first instance holds an exclusive lock on a file in the
// user's runtime folder for its whole life and listens on a local socket beside it. A later
// instance finds the lock taken, asks the first over the socket to come to the front and ends.
// The self-update asks the running instance over the same socket to quit. Nothing is ever killed:
// the lock dies with its process, and a socket file left by a crashed instance is removed by the
// next first instance.
#include <QString>

#include <functional>
#include <memory>

#include "compat/unique_fd.h"

class QLocalServer;
class QLocalSocket;

class CSingleInstance {
public:
    enum class Role {
        First,    // this process holds the lock (or could not take part, and runs anyway)
        Another,  // another instance holds the lock
    };

    // name: the base of the lock and socket file names ("<name>.lock", "<name>.sock").
    explicit CSingleInstance(QString name);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Takes the lock. As the first instance, also listens for requests; onRaise (onQuit) then
    // runs on this thread (from its event loop, modal loops included) for each "raise" ("quit")
    // request of a process of the same user. A runtime folder that cannot be used safely, or a lock
    // that cannot be taken for another reason than a running instance, gives First without lock or
    // socket (the program still starts). Needs a Qt application object.
    Role Acquire(std::function<void()> onRaise, std::function<void()> onQuit = {});

    // Asks the first instance to come to the front. Retries for a short while in case the first
    // has taken the lock but does not listen yet. True when the request was written.
    bool AskFirstToRaise();

    // Asks the instance that listens on the socket (this process included) to quit. One attempt:
    // where nobody listens, no instance runs. True when the request was written.
    bool AskFirstToQuit();

    // Stops listening, removes the socket file and drops the lock.
    void Release();

    // The folder for the lock and the socket: $QUORVELIN_RUNTIME_DIR, else $XDG_RUNTIME_DIR,
    // else /tmp/quorvelin-<uid>.
    static QString RuntimeDir();

    QString LockPath() const;
    QString SocketPath() const;
    bool Listening() const;

    // The request a later instance sends; other lines are ignored.
    static constexpr const char* kRaiseRequest = "raise\n";
    static constexpr const char* kQuitRequest = "quit\n";

private:
    void OnNewConnection();
    void OnReadable(QLocalSocket* peer);
    bool SendRequest(const char* request, int attempts);

    QString m_name;
    QString m_dir;
    compat::UniqueFd m_lockFd;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_onRaise;
    std::function<void()> m_onQuit;
};
