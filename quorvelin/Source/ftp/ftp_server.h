#pragma once
// The embedded FTP server. One class serves both address families: CFtpServer listens on an
// IPv4 address, CFtpServerIPV6 on an IPv6 address. An accept thread takes connections; every
// control connection runs on its own thread and every transfer on a data thread of its client.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "compat/unique_fd.h"
#include "ftp/ftp_address.h"
#include "ftp/ftp_events.h"
#include "ftp/ftp_login_limiter.h"
#include "ftp/ftp_user_entry.h"

namespace ftp {

class CFtpClientEntry;

class CFtpServer {
public:
    CFtpServer() : CFtpServer(AF_INET) {}
    virtual ~CFtpServer();
    CFtpServer(const CFtpServer&) = delete;
    CFtpServer& operator=(const CFtpServer&) = delete;

    int Family() const { return m_family; }

    // Stops a running listener, then binds and listens on the address (IPv4: dotted text or
    // the value in network byte order; IPv6: address text, empty = unspecified). Returns
    // FTP_LISTEN_OK or a failure code; for socket failures *socketError receives errno.
    int StartListening(const std::string& address, uint16_t port, int* socketError);
    int StartListening(uint32_t ipv4NetOrder, uint16_t port, int* socketError);
    bool StartAccepting();
    void StopListening();
    bool IsListening() const { return m_listening.load(); }
    bool IsAccepting() const { return m_accepting.load(); }
    // The port listened on (the bound port when 0 was asked for).
    uint16_t GetListeningPort() const { return m_port.load(); }

    bool SetDataPortRange(uint16_t first, uint16_t count);
    void GetDataPortRange(uint16_t* first, uint16_t* count) const;

    // Accounts. AddUser refuses a missing or too long login, password or directory, a login in
    // use and a directory that does not exist.
    CFtpUserEntry* AddUser(const char* login, const char* password, const char* startDir);
    bool DeleteUser(CFtpUserEntry* user);
    CFtpUserEntry* SearchUser(const char* login);
    int GetNbUser();
    int GetNbClient();

    // Settings, set before StartListening; the two time-outs may also change while clients
    // are connected, every wait taking the value of its time.
    uint32_t maxPasswordTries = 3;                   // per connection, 0 = unlimited
    uint32_t checkPassDelayMs = 0;                   // waited before every password check
    std::atomic<uint32_t> noTransferTimeoutSec = 0;  // logged-in clients, 0 = none
    std::atomic<uint32_t> noLoginTimeoutSec = 0;     // clients not logged in, 0 = none
    // Listing and upload buffer; the smallest step of a download between progress reports.
    uint32_t transferBlockSize = 32768;
    // Send/receive buffer of data connections; 0 leaves the sizing to the kernel, which grows
    // the buffers with the connection (a fixed size turns that off and slows transfers).
    int dataSocketBufferSize = 0;
    bool checkPortAddress = false;  // PORT/EPRT must name the client's own address
    uint32_t passiveAcceptTimeoutMs = 10000;
    // Connections at once over all clients and from one peer address (0 = no limit); one more
    // is answered 421 and closed at once.
    uint32_t maxClients = 1000;
    uint32_t maxClientsPerAddress = 10;
    // Failed logins per peer address across connections before the address is locked out.
    uint32_t maxFailuresPerAddress = 10;
    uint32_t addressLockoutSec = 300;

    FtpServerEventFn OnServerEvent;
    FtpUserEventFn OnUserEvent;
    FtpClientEventFn OnClientEvent;
    FtpTransferFn OnTransfer;
    void* transferUserData = nullptr;

protected:
    explicit CFtpServer(int family);

private:
    friend class CFtpClientEntry;

    void AcceptLoop();
    // The 421 line (with its line end) for a connection beyond a limit, empty when it is within.
    std::string Refusal(const TSockAddr& peer);
    void ReapFinishedClients(bool all);
    void RaiseServer(int ev);
    void RaiseClient(int ev, CFtpClientEntry* client, const std::string& text);
    void ReleaseAccount(const std::shared_ptr<CFtpUserEntry>& user);
    std::shared_ptr<CFtpUserEntry> FindUserLocked(const std::string& login);
    // Disables and unlinks an account and disconnects its logged-in clients.
    std::shared_ptr<CFtpUserEntry> UnlinkUser(CFtpUserEntry* user);
    unsigned Random();

    const int m_family;
    mutable std::mutex m_serverLock;  // listening state, data port range
    std::mutex m_acceptStop;
    compat::UniqueFd m_listenFd;
    compat::UniqueFd m_wakeFd;
    std::thread m_acceptThread;
    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_accepting{false};
    std::atomic<uint16_t> m_port{21};
    uint16_t m_firstDataPort;
    uint16_t m_dataPortCount;

    std::mutex m_accountsLock;
    std::list<std::shared_ptr<CFtpUserEntry>> m_users;

    std::mutex m_clientsLock;
    std::list<std::shared_ptr<CFtpClientEntry>> m_clients;

    std::mutex m_randomLock;
    std::mt19937 m_random;

    CFtpLoginLimiter m_limiter;
};

class CFtpServerIPV6 : public CFtpServer {
public:
    CFtpServerIPV6() : CFtpServer(AF_INET6) {}
};

}  // namespace ftp
