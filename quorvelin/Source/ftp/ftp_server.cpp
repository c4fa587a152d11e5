/*
 * Owns the listening socket, the accept thread, the connected clients and the accounts of one FTP
 * server. StartListening binds the socket and StartAccepting then runs AcceptLoop on its own
 * thread, which checks the limits, creates a client entry for each accepted connection and reaps
 * finished ones. m_serverLock guards starting and stopping, m_clientsLock the client list and
 * m_accountsLock the accounts; where the last two are held together, m_accountsLock is taken
 * first. Several server events are raised with m_serverLock held, so their handlers must not call
 * methods that take it.
 */
#include "ftp/ftp_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "ftp/ftp_client_entry.h"
#include "ftp/ftp_path.h"
#include "ftp/ftp_reply.h"

namespace ftp {

// The address family fixes the default data ports: 1000 from 10000 for IPv6, 900 from 100 for
// IPv4.
CFtpServer::CFtpServer(int family)
    : m_family(family),
      m_firstDataPort(family == AF_INET6 ? 10000 : 100),
      m_dataPortCount(family == AF_INET6 ? 1000 : 900),
      m_random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) {
    m_limiter.Configure(maxFailuresPerAddress, addressLockoutSec);
}

// The order matters. Stopping the accept thread first means no client can be added afterwards; the
// clients are then closed, and only after that are their threads joined, since the join would
// otherwise wait for sessions still running.
CFtpServer::~CFtpServer() {
    StopListening();
    {
        std::lock_guard<std::mutex> lock(m_accountsLock);
        for (auto& user : m_users) {
            user->enabled = false;
        }
        m_users.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_clientsLock);
        for (auto& client : m_clients) {
            client->Close();
        }
    }
    ReapFinishedClients(true);
}

void CFtpServer::RaiseServer(int ev) {
    if (OnServerEvent) {
        OnServerEvent(ev);
    }
}

void CFtpServer::RaiseClient(int ev, CFtpClientEntry* client, const std::string& text) {
    if (OnClientEvent) {
        OnClientEvent(ev, client, text);
    }
}

// The generator changes its state with each number, so calls from several threads have to take
// turns.
unsigned CFtpServer::Random() {
    std::lock_guard<std::mutex> lock(m_randomLock);
    return static_cast<unsigned>(m_random());
}

int CFtpServer::StartListening(uint32_t ipv4NetOrder, uint16_t port, int* socketError) {
    in_addr a{};
    a.s_addr = ipv4NetOrder;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return StartListening(std::string(text), port, socketError);
}

// Any earlier listener is stopped first, before m_serverLock is taken, because StopListening locks
// the same non-recursive mutex. When a system call fails, socketError receives its errno; a bad
// address leaves it at 0. The socket is handed to m_listenFd only at the end, so every earlier
// return closes it.
int CFtpServer::StartListening(const std::string& address, uint16_t port, int* socketError) {
    StopListening();
    std::lock_guard<std::mutex> lock(m_serverLock);
    int dummy = 0;
    int& err = socketError != nullptr ? *socketError : dummy;
    err = 0;
    TSockAddr addr;
    if (m_family == AF_INET) {
        const auto a = MakeSockAddr(AF_INET, address, port);
        if (!a || a->Ipv4() == 0xFFFFFFFFu) {
            return FTP_LISTEN_BAD_ADDRESS;
        }
        addr = *a;
    } else {
        // Unlike IPv4, an IPv6 address that cannot be used is not an error: the server listens on
        // all IPv6 addresses instead.
        auto a = MakeSockAddr(AF_INET6, address, port);
        if (!a) {
            a = MakeSockAddr(AF_INET6, "::", port);
        }
        addr = *a;
    }
    // Repeated here so that limits changed since construction take effect with this start.
    m_limiter.Configure(maxFailuresPerAddress, addressLockoutSec);

    // Non-blocking, so a connection that vanishes between poll and accept never blocks the
    // accept thread.
    compat::UniqueFd fd(socket(m_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        err = errno;
        return FTP_LISTEN_NO_SOCKET;
    }
    const int one = 1;
    if ((m_family == AF_INET6 || addr.Ipv4() != 0) &&
        setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
        err = errno;
        return FTP_LISTEN_REUSE_REFUSED;
    }
    // Keeps IPv4 connections off this socket, so an IPv4 server can listen on the same port
    // number. A refusal shares its result code with the option above.
    if (m_family == AF_INET6 &&
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one)) != 0) {
        err = errno;
        return FTP_LISTEN_REUSE_REFUSED;
    }
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr.ss), addr.len) != 0) {
        err = errno;
        return FTP_LISTEN_BIND_FAILED;
    }
    if (listen(fd.Get(), m_family == AF_INET6 ? 65535 : SOMAXCONN) != 0) {
        err = errno;
        return FTP_LISTEN_LISTEN_FAILED;
    }
    TSockAddr bound;
    bound.len = sizeof(bound.ss);
    // With port 0 the system picks the port, so the real one is read back from the socket.
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound.ss), &bound.len);
    m_listenFd = std::move(fd);
    // The port is stored before the flag, so a thread that sees m_listening true also finds the
    // port.
    m_port.store(bound.Port());
    m_listening.store(true);
    RaiseServer(FTP_EV_LISTENING);
    return FTP_LISTEN_OK;
}

bool CFtpServer::StartAccepting() {
    std::lock_guard<std::mutex> lock(m_serverLock);
    // Gives false when nothing is listening and true when the thread is already running; neither
    // case starts another.
    if (!m_listening.load() || m_accepting.load()) {
        return m_accepting.load();
    }
    m_wakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_wakeFd) {
        RaiseServer(FTP_EV_THREAD_FAILED);
        return false;
    }
    try {
        // Set before the thread exists: AcceptLoop clears the flag as it ends, and setting it
        // afterwards could overwrite that.
        m_accepting.store(true);
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    } catch (const std::system_error&) {
        m_accepting.store(false);
        m_wakeFd.Reset();
        RaiseServer(FTP_EV_THREAD_FAILED);
        return false;
    }
    RaiseServer(FTP_EV_ACCEPTING);
    return true;
}

// May be called when nothing is running. The accept thread is woken through m_wakeFd and joined
// before either descriptor is closed, because AcceptLoop uses both without a lock. The join
// happens with m_serverLock held, so nothing on the accept thread, event handlers included, may
// take that lock.
void CFtpServer::StopListening() {
    std::lock_guard<std::mutex> lock(m_serverLock);
    if (m_acceptThread.joinable()) {
        const uint64_t one = 1;
        (void)!write(m_wakeFd.Get(), &one, sizeof(one));
        m_acceptThread.join();
    }
    m_wakeFd.Reset();
    if (m_listenFd) {
        m_listenFd.Reset();
        m_listening.store(false);
        RaiseServer(FTP_EV_STOPPED_LISTENING);
    }
}

void CFtpServer::AcceptLoop() {
    // After accept failed for want of descriptors or memory, the loop waits before it tries
    // again (the connection stays queued), longer each time up to a second; finished clients
    // are reaped meanwhile, which frees their descriptors.
    constexpr int kFirstBackoffMs = 10;
    constexpr int kMaxBackoffMs = 1000;
    int backoffMs = 0;
    while (true) {
        pollfd fds[2] = {{m_wakeFd.Get(), POLLIN, 0}, {m_listenFd.Get(), POLLIN, 0}};
        // During a backoff only the wake descriptor is polled; the queued connection would make
        // the listener ready at once and turn the wait into a busy loop. Otherwise the one-second
        // limit lets finished clients be reaped on a quiet server too.
        const int n = backoffMs != 0 ? poll(fds, 1, backoffMs) : poll(fds, 2, 1000);
        if (n < 0 && errno != EINTR) {
            break;
        }
        ReapFinishedClients(false);
        if (n > 0 && fds[0].revents != 0) {
            break;
        }
        // After a backoff the listener was not polled, so its revents say nothing and accept is
        // simply tried again.
        if (backoffMs == 0) {
            if (n <= 0) {
                continue;
            }
            if ((fds[1].revents & (POLLERR | POLLNVAL)) != 0) {
                break;
            }
        }
        TSockAddr peer;
        peer.len = sizeof(peer.ss);
        // accept4 does not pass on the listener's non-blocking mode, so the client's socket
        // blocks.
        compat::UniqueFd fd(accept4(m_listenFd.Get(), reinterpret_cast<sockaddr*>(&peer.ss),
                                    &peer.len, SOCK_CLOEXEC));
        if (!fd) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Successive failures wait 10, 20, 40 and so on up to 640 ms, then 1000 ms each
                // time.
                backoffMs =
                    backoffMs == 0 ? kFirstBackoffMs : std::min(backoffMs * 2, kMaxBackoffMs);
                continue;
            }
            backoffMs = 0;
            // These concern a single connection or a passing state; any other error ends the loop.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN ||
                errno == EWOULDBLOCK || errno == EPROTO) {
                continue;
            }
            break;
        }
        backoffMs = 0;
        if (const std::string refusal = Refusal(peer); !refusal.empty()) {
            // Turned away with a reply; the send never waits on the peer.
            (void)!send(fd.Get(), refusal.data(), refusal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            continue;
        }
        // Clients send the Telnet interrupt and data mark before ABOR partly as urgent data;
        // kept in line, they reach the line reader's Telnet filter in their order.
        const int one = 1;
        setsockopt(fd.Get(), SOL_SOCKET, SO_OOBINLINE, &one, sizeof(one));
        TSockAddr local;
        local.len = sizeof(local.ss);
        getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local.ss), &local.len);
        // The descriptor now belongs to the entry. The entry is listed and announced before Start,
        // so the created event comes ahead of anything the client's own thread raises.
        auto client = std::make_shared<CFtpClientEntry>(*this, fd.Release(), peer, local);
        {
            std::lock_guard<std::mutex> lock(m_clientsLock);
            m_clients.push_back(client);
        }
        RaiseClient(FTP_EV_CLIENT_CREATED, client.get(), std::string());
        try {
            client->Start();
        } catch (const std::system_error&) {
            {
                std::lock_guard<std::mutex> lock(m_clientsLock);
                // Without a thread the entry would never be served, so it is taken off the list
                // again.
                m_clients.remove(client);
            }
            RaiseServer(FTP_EV_THREAD_FAILED);
        }
    }
    m_accepting.store(false);
    RaiseServer(FTP_EV_STOPPED_ACCEPTING);
}

// Gives the reply line for a connection over a limit, or an empty string to admit it. Finished
// clients still waiting to be reaped do not count, and the new connection is not listed yet: with
// maxClients at 10, ten running clients make the eleventh refused. A limit of 0 means none.
std::string CFtpServer::Refusal(const TSockAddr& peer) {
    uint32_t all = 0;
    uint32_t fromPeer = 0;
    {
        std::lock_guard<std::mutex> lock(m_clientsLock);
        for (const auto& client : m_clients) {
            if (!client->Finished()) {
                ++all;
                fromPeer += client->m_peer.SameHost(peer) ? 1 : 0;
            }
        }
    }
    if (maxClients != 0 && all >= maxClients) {
        return FtpReply(EFtpReply::kServiceClosing, "Too many users connected, try again later.") +
               "\r\n";
    }
    if (maxClientsPerAddress != 0 && fromPeer >= maxClientsPerAddress) {
        return FtpReply(EFtpReply::kServiceClosing, "Too many connections from your address.") +
               "\r\n";
    }
    return std::string();
}

// Entries are moved to a local list under the lock and joined after it is released, so a client
// thread that needs m_clientsLock on its way out can still finish. With all set it also waits for
// running clients, which must have been closed before.
void CFtpServer::ReapFinishedClients(bool all) {
    std::list<std::shared_ptr<CFtpClientEntry>> done;
    {
        std::lock_guard<std::mutex> lock(m_clientsLock);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (all || (*it)->Finished()) {
                done.push_back(*it);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& client : done) {
        client->Join();
    }
}

bool CFtpServer::SetDataPortRange(uint16_t first, uint16_t count) {
    // The sum may reach 65535 but not pass it: 64535 with 1000 is accepted, 64536 with 1000 is
    // refused. It is taken in 32 bits, so it cannot wrap.
    if (first == 0 || count == 0 || static_cast<uint32_t>(first) + count > 65535) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_serverLock);
    m_firstDataPort = first;
    m_dataPortCount = count;
    return true;
}

void CFtpServer::GetDataPortRange(uint16_t* first, uint16_t* count) const {
    // Both values are read under one lock, so a caller gets a matching pair.
    std::lock_guard<std::mutex> lock(m_serverLock);
    *first = m_firstDataPort;
    *count = m_dataPortCount;
}

// The caller must hold m_accountsLock.
std::shared_ptr<CFtpUserEntry> CFtpServer::FindUserLocked(const std::string& login) {
    for (auto& user : m_users) {
        if (user->GetLogin() == login) {
            return user;
        }
    }
    return nullptr;
}

// Gives null for a missing or empty login, a missing folder name, a text over its length limit, a
// folder that cannot be opened, or a login already in use. A null password counts as an empty one.
// The pointer returned is not an owning one: the list keeps the account.
CFtpUserEntry* CFtpServer::AddUser(const char* login, const char* password, const char* startDir) {
    if (login == nullptr || startDir == nullptr || *login == '\0') {
        return nullptr;
    }
    const std::string pass = password == nullptr ? std::string() : std::string(password);
    if (std::string_view(login).size() > kMaxLoginLength || pass.size() > kMaxPasswordLength ||
        std::string_view(startDir).size() > kMaxPathLength) {
        return nullptr;
    }
    const std::string dir = SimplifyPath(startDir);
    auto root = std::make_unique<CFtpRootDir>(dir);
    struct stat st {};
    if (!root->Valid() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    auto user = std::make_shared<CFtpUserEntry>(login, pass, dir, std::move(root));
    {
        std::lock_guard<std::mutex> lock(m_accountsLock);
        // Looked up under the same lock as the insertion, so two threads cannot both add one
        // login.
        if (FindUserLocked(login)) {
            return nullptr;
        }
        m_users.push_back(user);
    }
    // Raised after the lock is released, so the handler may look up accounts.
    if (OnUserEvent) {
        OnUserEvent(FTP_EV_USER_ADDED, user.get(), nullptr);
    }
    return user.get();
}

bool CFtpServer::DeleteUser(CFtpUserEntry* user) {
    // The shared pointer keeps the account alive until the handler has returned, though it has
    // already left the list.
    const std::shared_ptr<CFtpUserEntry> held = UnlinkUser(user);
    if (!held) {
        return false;
    }
    if (OnUserEvent) {
        OnUserEvent(FTP_EV_USER_DELETED, held.get(), nullptr);
    }
    return true;
}

// The pointer is only compared with the listed ones, not followed, so an unknown one just gives an
// empty result. Clients are handled while both locks are held, so Close must not take either.
std::shared_ptr<CFtpUserEntry> CFtpServer::UnlinkUser(CFtpUserEntry* user) {
    std::shared_ptr<CFtpUserEntry> held;
    std::lock_guard<std::mutex> lock(m_accountsLock);
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        if (it->get() == user) {
            held = *it;
            m_users.erase(it);
            break;
        }
    }
    if (!held) {
        return held;
    }
    held->enabled = false;
    std::lock_guard<std::mutex> clientsLock(m_clientsLock);
    for (auto& client : m_clients) {
        if (client->m_account == held) {
            // A logged-in client is disconnected; one that holds the account without being logged
            // in stays connected and only loses it.
            if (client->m_loggedIn.load()) {
                client->Close();
            } else {
                client->m_account.reset();
            }
        }
    }
    return held;
}

// The pointer does not keep the account alive, so it must not be used after the account is
// deleted.
CFtpUserEntry* CFtpServer::SearchUser(const char* login) {
    if (login == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_accountsLock);
    return FindUserLocked(login).get();
}

int CFtpServer::GetNbUser() {
    std::lock_guard<std::mutex> lock(m_accountsLock);
    return static_cast<int>(m_users.size());
}

int CFtpServer::GetNbClient() {
    std::lock_guard<std::mutex> lock(m_clientsLock);
    int n = 0;
    for (auto& client : m_clients) {
        // Finished clients can stay listed until the accept thread reaps them, so the list's size
        // would be too high.
        n += client->Finished() ? 0 : 1;
    }
    return n;
}

void CFtpServer::ReleaseAccount(const std::shared_ptr<CFtpUserEntry>& user) {
    // A null account or a count already at zero is left alone, so an extra release does not take
    // the count below zero.
    if (user && user->clientsLoggedIn > 0) {
        --user->clientsLoggedIn;
    }
}

}  // namespace ftp
