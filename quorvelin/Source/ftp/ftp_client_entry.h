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
#include "ftp/ftp_address.h"
#include "ftp/ftp_reply.h"
#include "ftp/ftp_telnet_filter.h"
#include "ftp/ftp_user_entry.h"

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
    // What a data transfer does with its path.
    enum class ETransfer { kList, kNameList, kStatus, kRetrieve, kStore, kAppend, kStoreUnique };

    // One command the server knows: its verb (matched whole, after upper-casing), the member that
    // carries it out with the argument, whether it waits for a login ("530" before), and whether
    // the IPv6 server takes the verb for an unknown one.
    enum ELoginNeed : bool { kBeforeLogin, kAfterLogin };
    enum EFamilyUse : bool { kBothFamilies, kIpv4Only };
    struct TCommand {
        std::string_view verb;
        void (CFtpClientEntry::*handler)(const std::string& arg);
        ELoginNeed login;
        EFamilyUse family;
    };
    static const TCommand kCommands[];
    // The command of a verb for a server of the address family, null when there is none.
    static const TCommand* FindCommand(std::string_view verb, int family);

    // What a path command asks of its account and its argument before it acts, checked in this
    // order: the account's right ("550 Permission denied."), no running transfer ("425"), a
    // non-empty argument (501 with the command's text), then the path, which must resolve below
    // the start directory and be what the command needs (550 with the command's text).
    enum class EPathNeed { kResolved, kExists, kDirectory, kFile };
    struct TPathRule {
        uint32_t right = 0;  // 0: none needed
        bool noTransfer = false;
        std::string_view emptyArgument;  // empty: the argument may be empty
        EPathNeed need = EPathNeed::kResolved;
        std::string_view notFound;
    };
    // The account of a path command, the argument's virtual path (below the account's start
    // directory, alias removed) and real path (for reports), and its stat when the rule asked for
    // one.
    struct TPathTarget {
        std::shared_ptr<CFtpUserEntry> account;
        std::string virtualPath;
        std::string realPath;
        struct stat st {};
    };

    struct TTransfer {
        ETransfer kind = ETransfer::kList;
        TPathTarget path;  // the account, and the path listed, sent or written
        bool optF = false;
        bool optA = false;
        bool optD = false;
    };

    // Control thread.
    void Run();
    void Start();  // starts the control thread (throws std::system_error when it cannot)
    // Wakes both threads: shuts the sockets down (from any thread).
    void Close();
    bool Finished() const { return m_finished.load(); }
    void Join();

    bool ReceiveLine(std::string* line);
    bool SendReply(EFtpReply code, std::string_view text) { return SendText(FtpReply(code, text)); }
    // Sends a whole reply, one line or several, without the line end of its last line.
    bool SendText(std::string_view reply);
    bool SendRaw(int fd, const char* data, size_t len);
    void Execute(std::string_view verb, const std::string& arg);
    void LogIn(const std::shared_ptr<CFtpUserEntry>& account);
    void LogOut();
    std::shared_ptr<CFtpUserEntry> Account() const;
    // Virtual path of an argument below the account's start directory (alias removed) and its
    // real path text; false when the path is too long.
    bool ResolvePath(const std::string& arg, const CFtpUserEntry& account, std::string* vpath,
                     std::string* realPath) const;
    // Applies a path command's rule to its argument; false when it failed and was answered.
    bool PreparePath(const std::string& arg, const TPathRule& rule, TPathTarget* target);
    void StampIdle();

    // Commands, one per verb of the table.
    void CmdQuit(const std::string& arg);
    void CmdUser(const std::string& arg);
    void CmdPass(const std::string& arg);
    void CmdNoop(const std::string& arg);
    void CmdSite(const std::string& arg);
    void CmdHelp(const std::string& arg);
    void CmdSyst(const std::string& arg);
    void CmdStru(const std::string& arg);
    void CmdMode(const std::string& arg);
    void CmdType(const std::string& arg);
    void CmdClnt(const std::string& arg);
    void CmdFeat(const std::string& arg);
    void CmdPwd(const std::string& arg);
    void CmdStat(const std::string& arg);
    void CmdOpts(const std::string& arg);
    void CmdCwd(const std::string& arg);
    void CmdCdup(const std::string& arg);
    void CmdMdtm(const std::string& arg);
    void CmdSize(const std::string& arg);
    void CmdDele(const std::string& arg);
    void CmdRnfr(const std::string& arg);
    void CmdRnto(const std::string& arg);
    void CmdMkd(const std::string& arg);
    void CmdRmd(const std::string& arg);
    void CmdPort(const std::string& arg);
    void CmdEprt(const std::string& arg);
    void CmdPasv(const std::string& arg);
    void CmdEpsv(const std::string& arg);
    void CmdList(const std::string& arg);
    void CmdNlst(const std::string& arg);
    void CmdRest(const std::string& arg);
    void CmdRetr(const std::string& arg);
    void CmdStor(const std::string& arg);
    void CmdAppe(const std::string& arg);
    void CmdStou(const std::string& arg);
    void CmdAbor(const std::string& arg);

    // Data connections and transfers.
    void PrepareActive(const std::string& arg, bool extended);
    void PreparePassive(const std::string& arg, bool extended);
    void StartListing(ETransfer kind, const std::string& arg);
    void StartStore(ETransfer kind, const std::string& arg);
    bool OpenDataConnection(ETransfer kind, bool preliminarySent);
    void CloseDataConnection(bool endOfTransfer = true);
    void CloseDataConnectionLocked(bool endOfTransfer);
    bool TransferRunning() const { return m_transferState.load() != kStateNone; }
    void JoinDataThread();
    bool StartDataThread(int state, void (CFtpClientEntry::*body)());
    // Ends a data thread's transfer: closes the data connection and sends the closing reply,
    // unless ABOR ended the transfer (ABOR then answers for it).
    void FinishTransfer(EFtpReply code, std::string_view text);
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
    bool m_quit = false;       // set by a command that ends the connection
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
