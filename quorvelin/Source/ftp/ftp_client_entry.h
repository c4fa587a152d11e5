#pragma once
// One control connection of the FTP server with its data connection: the control thread reads
// command lines and answers them, a data thread runs each transfer.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "compat/unique_fd.h"
#include "ftp_address.h"
#include "ftp_telnet_filter.h"
#include "ftp_user_entry.h"

namespace ftp {

class CFtpServer;

class CFtpClientEntry {
public:
    CFtpClientEntry(CFtpServer& server, int controlFd, const TSockAddr& peer,
                    const TSockAddr& local);
    ~CFtpClientEntry();
    CFtpClientEntry(const CFtpClientEntry&) = delete;
    CFtpClientEntry& operator=(const CFtpClientEntry&) = delete;

    // The peer's IPv4 address in network byte order (0 for IPv6) and its text form (dotted, or
    // eight full groups for IPv6); the local address of the control connection likewise.
    uint32_t GetClientIpv4() const { return m_peer.Ipv4(); }
    const std::string& GetClientAddressText() const { return m_peerText; }
    const std::string& GetServerAddressText() const { return m_localText; }
    // The login of the account named by USER, empty when none.
    std::string GetLogin() const;
    bool IsLoggedIn() const { return m_loggedIn.load(); }
    std::string GetWorkingDirectory() const;

private:
    friend class CFtpServer;

    enum : int { kStateNone = 0, kStateList = 1, kStateStore = 2, kStateRetrieve = 3 };
    enum : int { kModeNone = 0, kModePassive = 1, kModeActive = 2 };
    enum : int {
        kCmdList = 14,
        kCmdNlst = 15,
        kCmdStat = 24,
        kCmdRetr = 27,
        kCmdStor = 28,
        kCmdAppe = 29,
        kCmdStou = 30
    };

    struct TTransfer {
        int command = 0;
        bool optF = false;
        bool optA = false;
        bool optD = false;
        std::string virtualPath;  // below the account's start directory (alias removed)
        std::string realPath;     // start directory + virtual path, for reports
        std::shared_ptr<CFtpUserEntry> account;
    };

    // Control thread.
    void Run();
    void Start();  // starts the control thread (throws std::system_error when it cannot)
    // Wakes both threads: shuts the sockets down (from any thread).
    void Close();
    bool Finished() const { return m_finished.load(); }
    void Join();

    bool ReceiveLine(std::string* line);
    bool SendReply(std::string_view text);
    bool SendRaw(int fd, const char* data, size_t len);
    void Execute(const std::string& verb, const std::string& arg, bool* quit);
    bool HandlePass(const std::string& arg);
    void HandleUser(const std::string& arg);
    void LogIn(const std::shared_ptr<CFtpUserEntry>& account);
    void LogOut();
    std::shared_ptr<CFtpUserEntry> Account() const;
    // Virtual path of an argument below the account's start directory (alias removed) and its
    // real path text; false when the path is too long.
    bool ResolvePath(const std::string& arg, const CFtpUserEntry& account, std::string* vpath,
                     std::string* realPath) const;
    void StampIdle();

    // Plain commands.
    void CmdCwd(const std::string& arg);
    void CmdCdup();
    void CmdMdtm(const std::string& arg);
    void CmdSize(const std::string& arg);
    void CmdDele(const std::string& arg);
    void CmdRnfr(const std::string& arg);
    void CmdRnto(const std::string& arg);
    void CmdMkd(const std::string& arg);
    void CmdRmd(const std::string& arg);

    // Data connections and transfers.
    void CmdPort(const std::string& arg, bool extended);
    void CmdPasv(bool extended, const std::string& arg);
    void CmdList(int command, const std::string& arg);
    void CmdRest(const std::string& arg);
    void CmdRetr(const std::string& arg);
    void CmdStore(int command, const std::string& arg);
    void CmdAbor();
    bool OpenDataConnection(int command, bool preliminarySent);
    void CloseDataConnection(bool endOfTransfer = true);
    void CloseDataConnectionLocked(bool endOfTransfer);
    bool TransferRunning() const { return m_transferState.load() != kStateNone; }
    void JoinDataThread();
    bool StartDataThread(int state, void (CFtpClientEntry::*body)());
    // Ends a data thread's transfer: closes the data connection and sends the closing reply,
    // unless ABOR ended the transfer (ABOR then answers for it).
    void FinishTransfer(const char* reply);
    void ListThread();
    void RetrieveThread();
    void StoreThread();
    void WriteListing(int fd, const TTransfer& t, std::string* block, bool* ok);
    bool SendBlock(int fd, std::string* block);

    CFtpServer& m_server;
    const TSockAddr m_peer;
    const TSockAddr m_local;
    const std::string m_peerText;
    const std::string m_localText;

    const compat::UniqueFd m_controlFd;
    std::mutex m_sendLock;  // one reply at a time on the control connection
    std::thread m_controlThread;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_closing{false};

    // Account state; m_account is guarded by the server's accounts lock.
    std::shared_ptr<CFtpUserEntry> m_account;
    std::atomic<bool> m_loggedIn{false};
    uint32_t m_passTries = 0;
    mutable std::mutex m_stateLock;  // working directory (read by other threads for reports)
    std::string m_workingDir = "/";
    std::string m_renameFrom;  // virtual path set by RNFR
    bool m_binary = false;
    std::atomic<uint64_t> m_idleStampMs{0};

    // Line reader.
    CFtpTelnetFilter m_telnet;
    std::string m_pending;
    bool m_discarding = false;

    // Data connection. m_dataLock guards m_dataFd against close while another thread shuts it
    // down, and makes ABOR and the end of a transfer see each other in one order.
    std::mutex m_dataLock;
    compat::UniqueFd m_dataFd;
    int m_dataMode = kModeNone;
    TSockAddr m_portAddr;
    std::thread m_dataThread;
    std::atomic<int> m_transferState{kStateNone};
    std::atomic<bool> m_aborted{false};
    std::atomic<int64_t> m_restartOffset{0};
    TTransfer m_transfer;
};

}  // namespace ftp
