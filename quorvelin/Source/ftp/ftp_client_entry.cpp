#include "ftp_client_entry.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/thread.h"
#include "ftp_path.h"
#include "ftp_server.h"

namespace ftp {

namespace {

constexpr size_t kCommandBufferSize = 292;
constexpr size_t kMaxReplyLength = 321;

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char text[kMaxReplyLength + 1];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    return n < 0 ? std::string() : std::string(text);
}

// Command numbers; the verb must match exactly.
struct TVerb {
    const char* verb;
    int number;
};
constexpr TVerb kVerbs[] = {
    {"QUIT", 0},  {"USER", 1},  {"PASS", 2},  {"NOOP", 3},  {"ALLO", 4},  {"SITE", 5},
    {"HELP", 6},  {"SYST", 7},  {"STRU", 8},  {"MODE", 9},  {"TYPE", 10}, {"CLNT", 11},
    {"PORT", 12}, {"PASV", 13}, {"EPSV", 13}, {"LIST", 14}, {"NLST", 15}, {"CWD", 16},
    {"XCWD", 17}, {"FEAT", 18}, {"MDTM", 19}, {"PWD", 20},  {"XPWD", 21}, {"CDUP", 22},
    {"XCUP", 23}, {"STAT", 24}, {"ABOR", 25}, {"REST", 26}, {"RETR", 27}, {"STOR", 28},
    {"APPE", 29}, {"STOU", 30}, {"SIZE", 31}, {"DELE", 32}, {"RNFR", 33}, {"RNTO", 34},
    {"MKD", 35},  {"XMKD", 36}, {"RMD", 37},  {"XRMD", 38}, {"OPTS", 39}, {"EPRT", 40},
};

int ParseCommand(const std::string& verb, int family) {
    for (const TVerb& v : kVerbs) {
        if (verb == v.verb) {
            // The IPv6 server's passive command is EPSV; PASV cannot name an IPv6 address.
            if (family == AF_INET6 && verb == "PASV") {
                return -1;
            }
            return v.number;
        }
    }
    return -1;
}

}  // namespace

CFtpClientEntry::CFtpClientEntry(CFtpServer& server, int controlFd, const TSockAddr& peer,
                                 const TSockAddr& local)
    : m_server(server),
      m_peer(peer),
      m_local(local),
      m_peerText(AddressText(peer)),
      m_localText(AddressText(local)),
      m_controlFd(controlFd) {
    m_idleStampMs.store(compat::RealMonotonicMs());
}

CFtpClientEntry::~CFtpClientEntry() {
    Join();
}

void CFtpClientEntry::Start() {
    m_controlThread = std::thread([this] { Run(); });
}

void CFtpClientEntry::Join() {
    if (m_controlThread.joinable() && m_controlThread.get_id() != std::this_thread::get_id()) {
        m_controlThread.join();
    }
}

void CFtpClientEntry::Close() {
    m_closing.store(true);
    if (m_controlFd) {
        shutdown(m_controlFd.Get(), SHUT_RDWR);
    }
    std::lock_guard<std::mutex> lock(m_dataLock);
    if (m_dataFd) {
        shutdown(m_dataFd.Get(), SHUT_RDWR);
    }
}

std::string CFtpClientEntry::GetLogin() const {
    std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
    return m_account ? m_account->GetLogin() : std::string();
}

std::string CFtpClientEntry::GetWorkingDirectory() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_workingDir;
}

std::shared_ptr<CFtpUserEntry> CFtpClientEntry::Account() const {
    std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
    return m_account;
}

void CFtpClientEntry::StampIdle() {
    m_idleStampMs.store(compat::RealMonotonicMs());
}

void CFtpClientEntry::Run() {
    compat::SetCurrentThreadName("ftp-control");
    SendReply("220 Wendmir Ftp Server.");
    StampIdle();
    std::string line;
    bool quit = false;
    while (!quit && ReceiveLine(&line)) {
        const size_t blank = line.find(' ');
        std::string verb = line.substr(0, blank);
        const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        std::transform(verb.begin(), verb.end(), verb.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        Execute(verb, arg, &quit);
    }
    shutdown(m_controlFd.Get(), SHUT_RDWR);
    // A transfer still running ends on its own; the client goes when it has.
    JoinDataThread();
    CloseDataConnection();
    m_server.RaiseClient(FTP_EV_CLIENT_DELETED, this, std::string());
    {
        std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
        if (m_loggedIn.load()) {
            m_server.ReleaseAccount(m_account);
        }
        m_loggedIn.store(false);
        m_account.reset();
    }
    m_finished.store(true);
}

bool CFtpClientEntry::ReceiveLine(std::string* line) {
    while (true) {
        // Lines end at CR, LF or NUL; such bytes at the start of a line are dropped.
        size_t end = std::string::npos;
        for (size_t i = 0; i < m_pending.size(); ++i) {
            const char c = m_pending[i];
            if (c == '\r' || c == '\n' || c == '\0') {
                end = i;
                break;
            }
        }
        if (end != std::string::npos) {
            if (m_discarding) {
                m_discarding = false;
                m_pending.erase(0, end + 1);
                continue;
            }
            if (end == 0) {
                m_pending.erase(0, 1);
                continue;
            }
            if (end >= kCommandBufferSize) {
                SendReply("500 Command line is too long !");
                m_pending.erase(0, end + 1);
                continue;
            }
            *line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            // A password never leaves the connection: the line is reported as the bare verb.
            std::string reported = *line;
            if (reported.size() >= 4 && (reported[0] | 0x20) == 'p' &&
                (reported[1] | 0x20) == 'a' && (reported[2] | 0x20) == 's' &&
                (reported[3] | 0x20) == 's' && (reported.size() == 4 || reported[4] == ' ')) {
                reported.assign("PASS", 4);
            }
            m_server.RaiseClient(FTP_EV_RECEIVED, this, reported);
            return true;
        }
        if (m_discarding) {
            m_pending.clear();
        } else if (m_pending.size() >= kCommandBufferSize) {
            SendReply("500 Command line is too long !");
            m_pending.clear();
            m_discarding = true;
        }

        int64_t timeoutMs = -1;
        const bool loggedIn = m_loggedIn.load();
        const uint32_t limitSec =
            loggedIn ? m_server.noTransferTimeoutSec : m_server.noLoginTimeoutSec;
        if (limitSec != 0) {
            const uint64_t elapsed = compat::RealMonotonicMs() - m_idleStampMs.load();
            const uint64_t limit = static_cast<uint64_t>(limitSec) * 1000;
            timeoutMs = elapsed >= limit ? 0 : static_cast<int64_t>(limit - elapsed);
            if (timeoutMs == 0) {
                if (loggedIn && TransferRunning()) {
                    timeoutMs = 1000;  // the clock restarts when the transfer ends
                } else {
                    SendReply("421 Timeout: closing control connection.");
                    m_server.RaiseClient(loggedIn ? FTP_EV_TIMEOUT_IDLE : FTP_EV_TIMEOUT_LOGIN,
                                         this, std::string());
                    return false;
                }
            }
        }
        pollfd p{m_controlFd.Get(), POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(timeoutMs, INT32_MAX)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_server.RaiseClient(FTP_EV_SEND_FAILED, this, std::string());
            return false;
        }
        if (n == 0) {
            continue;  // the time-out is judged at the top of the loop
        }
        char buf[4096];
        const ssize_t got = recv(m_controlFd.Get(), buf, sizeof(buf), 0);
        if (got == 0 || (got < 0 && m_closing.load())) {
            m_server.RaiseClient(FTP_EV_CLIENT_DISCONNECTED, this, std::string());
            return false;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            m_server.RaiseClient(
                errno == ECONNRESET ? FTP_EV_CLIENT_DISCONNECTED : FTP_EV_SEND_FAILED, this,
                std::string());
            return false;
        }
        m_telnet.Feed(std::string_view(buf, static_cast<size_t>(got)), &m_pending);
    }
}

bool CFtpClientEntry::SendRaw(int fd, const char* data, size_t len) {
    // A data connection's stall time-out ends a send that moves nothing with EAGAIN: that is the
    // end of it, not a wait.
    return compat::SendAll(fd, data, len, {.stallMs = 0}).Complete();
}

bool CFtpClientEntry::SendReply(std::string_view text) {
    std::string reply(text.substr(0, kMaxReplyLength));
    m_server.RaiseClient(FTP_EV_SENDING, this, reply);
    reply += "\r\n";
    bool ok;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        ok = SendRaw(m_controlFd.Get(), reply.data(), reply.size());
    }
    if (!ok) {
        m_server.RaiseClient(FTP_EV_SEND_FAILED, this, std::string());
    }
    return ok;
}

void CFtpClientEntry::LogIn(const std::shared_ptr<CFtpUserEntry>& account) {
    // Called under the accounts lock; the caller sends "230" once the lock is released, since
    // the event callbacks of the reply may ask for the login.
    m_loggedIn.store(true);
    ++account->clientsLoggedIn;
    StampIdle();
}

void CFtpClientEntry::LogOut() {
    std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
    if (m_loggedIn.load()) {
        m_server.ReleaseAccount(m_account);
        m_loggedIn.store(false);
    }
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    m_workingDir.assign(1, '/');
}

void CFtpClientEntry::HandleUser(const std::string& arg) {
    if (arg.empty()) {
        SendReply("501 Invalid number of arguments.");
        return;
    }
    LogOut();
    bool loggedIn = false;
    std::string login;
    {
        std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
        m_account = m_server.FindUserLocked(arg);
        if (m_account && m_account->enabled && !m_account->HasPassword()) {
            LogIn(m_account);
            loggedIn = true;
            login = m_account->GetLogin();
        }
    }
    if (loggedIn) {
        SendReply("230 User Logged In.");
        m_server.RaiseClient(FTP_EV_LOGGED_IN, this, login);
    } else {
        SendReply("331 Password required for this user.");
    }
}

// Returns false when the connection is to be closed.
bool CFtpClientEntry::HandlePass(const std::string& arg) {
    ++m_passTries;
    if (m_loggedIn.load()) {
        SendReply("230 User Logged In.");
        return true;
    }
    if (m_server.checkPassDelayMs != 0) {
        compat::SleepMs(m_server.checkPassDelayMs);
    }
    const uint64_t now = compat::RealMonotonicMs();
    const bool blocked = m_server.m_limiter.IsBlocked(m_peerText, now);
    enum { kFailed, kReplied, kLoggedIn } outcome = kFailed;
    const char* reply = nullptr;
    bool wrongSecret = false;
    std::string login;
    {
        std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
        const auto& account = m_account;
        if (!account || !account->enabled || blocked) {
            wrongSecret = !blocked;
        } else if (!account->HasPassword() || account->PasswordMatches(arg)) {
            const uint32_t limit = account->GetMaxNumberOfClient();
            if (limit != 0 && account->clientsLoggedIn >= limit) {
                reply = "421 Too many users logged in for this account.";
                outcome = kReplied;
            } else {
                LogIn(account);
                login = account->GetLogin();
                outcome = kLoggedIn;
            }
        } else if (arg.empty()) {
            reply = "501 Invalid number of arguments.";
            outcome = kReplied;
        } else {
            wrongSecret = true;
        }
    }
    if (outcome == kLoggedIn) {
        m_server.m_limiter.RecordSuccess(m_peerText);
        SendReply("230 User Logged In.");
        m_server.RaiseClient(FTP_EV_LOGGED_IN, this, login);
        return true;
    }
    if (reply != nullptr) {
        SendReply(reply);
    }
    if (wrongSecret) {
        m_server.m_limiter.RecordFailure(m_peerText, now);
    }
    if (m_server.maxPasswordTries != 0 && m_passTries >= m_server.maxPasswordTries) {
        m_server.RaiseClient(FTP_EV_TOO_MANY_PASS, this, m_peerText);
        return false;
    }
    if (outcome == kFailed) {
        SendReply("530 Login or password incorrect!");
    }
    return true;
}

bool CFtpClientEntry::ResolvePath(const std::string& arg, const CFtpUserEntry& account,
                                  std::string* vpath, std::string* realPath) const {
    const auto v = BuildVirtualPath(GetWorkingDirectory(), arg);
    if (!v) {
        return false;
    }
    *vpath = StripAlias(*v, account.GetAlias());
    const auto r = BuildRealPathText(account.GetStartDirectory(), *vpath);
    if (!r) {
        return false;
    }
    *realPath = *r;
    return true;
}

void CFtpClientEntry::Execute(const std::string& verb, const std::string& arg, bool* quit) {
    const int cmd = ParseCommand(verb, m_server.Family());
    if (cmd < 0) {
        SendReply("500 Command not understood.");
        return;
    }
    if (cmd == 0) {
        SendReply("221 Goodbye.");
        m_server.RaiseClient(FTP_EV_CLIENT_DISCONNECTED, this, std::string());
        *quit = true;
        return;
    }
    if (cmd == 1) {
        HandleUser(arg);
        return;
    }
    if (cmd == 2) {
        *quit = !HandlePass(arg);
        return;
    }
    if (!m_loggedIn.load()) {
        SendReply("530 Please login with USER and PASS.");
        return;
    }
    switch (cmd) {
        case 3:
        case 4:
            SendReply("200 NOOP Command Successful.");
            break;
        case 5:
            SendReply("500 Command not understood.");
            break;
        case 6:
            SendReply("500 No Help Available.");
            break;
        case 7:
            SendReply("215 UNIX Type: L8");
            break;
        case 8:
            if (arg.empty()) {
                SendReply("501 Invalid number of arguments.");
            } else if (arg == "F" || arg == "f") {
                SendReply("200 STRU Command Successful.");
            } else {
                SendReply("504 STRU failled. Parametre not implemented");
            }
            break;
        case 9:
            if (arg.empty()) {
                SendReply("501 Invalid number of arguments.");
            } else if (arg == "S" || arg == "s") {
                SendReply("200 MODE set to S.");
            } else if (arg == "Z" || arg == "z") {
                SendReply("502 MODE Z non-implemented.");
            } else {
                SendReply(Format("504 \"%s\": Unsupported transfer MODE.", arg.c_str()));
            }
            break;
        case 10:
            if (arg.empty()) {
                SendReply("501 Invalid number of arguments.");
            } else if (arg[0] == 'A' || arg[0] == 'a') {
                m_binary = false;
                SendReply("200 ASCII transfer mode active.");
            } else if (arg[0] == 'I' || arg[0] == 'i') {
                m_binary = true;
                SendReply("200 Binary transfer mode active.");
            } else {
                SendReply("550 Error - unknown binary mode.");
            }
            break;
        case 11:
            if (arg.empty()) {
                SendReply("501 Invalid number of arguments.");
            } else {
                m_server.RaiseClient(FTP_EV_CLNT, this, arg);
                SendReply("200 Ok.");
            }
            break;
        case 12:
            CmdPort(arg, false);
            break;
        case 40:
            CmdPort(arg, true);
            break;
        case 13:
            CmdPasv(verb == "EPSV", arg);
            break;
        case 14:
        case 15:
            CmdList(cmd, arg);
            break;
        case 16:
        case 17:
            CmdCwd(arg);
            break;
        case 18:
            SendReply("211-Features:\r\n CLNT\r\n MDTM\r\n REST STREAM\r\n SIZE\r\n211 End");
            break;
        case 19:
            CmdMdtm(arg);
            break;
        case 20:
        case 21:
            SendReply(Format("257 \"%s\" is current directory.", GetWorkingDirectory().c_str()));
            break;
        case 22:
        case 23:
            CmdCdup();
            break;
        case 24:
            if (arg.empty()) {
                SendReply(m_server.Family() == AF_INET6
                              ? "211 :: CFtpServerIPV6 / Wendmir FTP Server::"
                              : "211 :: CFtpServer / Wendmir FTP Server::");
            } else {
                CmdList(kCmdStat, arg);
            }
            break;
        case 25:
            CmdAbor();
            break;
        case 26:
            CmdRest(arg);
            break;
        case 27:
            CmdRetr(arg);
            break;
        case 28:
        case 29:
        case 30:
            CmdStore(cmd, arg);
            break;
        case 31:
            CmdSize(arg);
            break;
        case 32:
            CmdDele(arg);
            break;
        case 33:
            CmdRnfr(arg);
            break;
        case 34:
            CmdRnto(arg);
            break;
        case 35:
        case 36:
            CmdMkd(arg);
            break;
        case 37:
        case 38:
            CmdRmd(arg);
            break;
        case 39:
            SendReply(arg.empty() ? "501 Invalid number of arguments."
                                  : "501 Option not understood.");
            break;
        default:
            SendReply("500 Command not understood.");
            break;
    }
}

void CFtpClientEntry::CmdCwd(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    struct stat st {};
    if (arg.empty()) {
        SendReply("501 Invalid number of arguments.");
        return;
    }
    if (!account || !ResolvePath(arg, *account, &vpath, &real) ||
        account->Root().Stat(vpath, &st) != 0 || !S_ISDIR(st.st_mode)) {
        SendReply("550 No such file or directory.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_workingDir = *BuildVirtualPath(m_workingDir, arg);
    }
    SendReply("250 CWD command successful.");
    m_server.RaiseClient(FTP_EV_CWD, this, real);
}

void CFtpClientEntry::CmdCdup() {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_workingDir = SimplifyPath(m_workingDir + "/..");
    }
    SendReply("250 CDUP command successful.");
}

void CFtpClientEntry::CmdMdtm(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    struct stat st {};
    if (arg.empty()) {
        SendReply("501 Invalid number of arguments.");
        return;
    }
    if (!account || !ResolvePath(arg, *account, &vpath, &real) ||
        account->Root().Stat(vpath, &st) != 0) {
        SendReply("550 No such file or directory.");
        return;
    }
    struct tm t {};
    const time_t mtime = st.st_mtime;
    gmtime_r(&mtime, &t);
    SendReply(Format("213 %04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec));
}

void CFtpClientEntry::CmdSize(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    struct stat st {};
    if (arg.empty()) {
        SendReply("501 Syntax error in arguments.");
        return;
    }
    if (!account || !ResolvePath(arg, *account, &vpath, &real) ||
        account->Root().Stat(vpath, &st) != 0 || !S_ISREG(st.st_mode)) {
        SendReply("550 No such file.");
        return;
    }
    SendReply(Format("213 %" PRId64, static_cast<int64_t>(st.st_size)));
}

void CFtpClientEntry::CmdDele(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    struct stat st {};
    if (!account || !account->Has(FTP_RIGHT_DELETE)) {
        SendReply("550 Permission denied.");
    } else if (arg.empty()) {
        SendReply("501 Syntax error in arguments.");
    } else if (!ResolvePath(arg, *account, &vpath, &real) ||
               account->Root().Stat(vpath, &st) != 0 || !S_ISREG(st.st_mode)) {
        SendReply("550 No such file.");
    } else if (account->Root().RemoveFile(vpath) != 0) {
        SendReply("550 Can' t Remove or Access Error.");
    } else {
        SendReply("250 DELE command successful.");
    }
}

void CFtpClientEntry::CmdRnfr(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    struct stat st {};
    if (!account || !account->Has(FTP_RIGHT_DELETE)) {
        SendReply("550 Permission denied.");
    } else if (arg.empty()) {
        SendReply("501 Syntax error in arguments.");
    } else if (!ResolvePath(arg, *account, &vpath, &real) ||
               account->Root().Stat(vpath, &st) != 0) {
        SendReply("550 No such file or directory.");
    } else {
        m_renameFrom = vpath;
        SendReply("350 File or directory exists, ready for destination name.");
    }
}

void CFtpClientEntry::CmdRnto(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    if (arg.empty()) {
        SendReply("501 Syntax error in arguments.");
        return;
    }
    if (m_renameFrom.empty()) {
        SendReply("503 Bad sequence of commands");
        return;
    }
    const std::string from = m_renameFrom;
    m_renameFrom.clear();
    if (!account || !account->Has(FTP_RIGHT_DELETE) || !ResolvePath(arg, *account, &vpath, &real) ||
        account->Root().Rename(from, vpath) != 0) {
        SendReply("550 Rename failure.");
        return;
    }
    SendReply("250 Rename successful.");
}

void CFtpClientEntry::CmdMkd(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    struct stat st {};
    if (!account || !account->Has(FTP_RIGHT_MKDIR)) {
        SendReply("550 Permission denied.");
    } else if (arg.empty()) {
        SendReply("501 Syntax error in arguments.");
    } else if (!ResolvePath(arg, *account, &vpath, &real)) {
        SendReply("550 MKD Error Creating DIR.");
    } else if (account->Root().Stat(vpath, &st) == 0) {
        SendReply("550 File Already Exists.");
    } else if (account->Root().MakeDir(vpath) != 0) {
        SendReply("550 MKD Error Creating DIR.");
    } else {
        SendReply("250 MKD command successful.");
    }
}

void CFtpClientEntry::CmdRmd(const std::string& arg) {
    const auto account = Account();
    std::string vpath;
    std::string real;
    struct stat st {};
    if (!account || !account->Has(FTP_RIGHT_RMDIR)) {
        SendReply("550 Permission denied.");
    } else if (arg.empty()) {
        SendReply("501 Syntax error in arguments.");
    } else if (!ResolvePath(arg, *account, &vpath, &real) ||
               account->Root().Stat(vpath, &st) != 0) {
        SendReply("550 Directory not found.");
    } else if (account->Root().RemoveDir(vpath) != 0) {
        SendReply("450 Internal error deleting the directory.");
    } else {
        SendReply("250 Directory deleted successfully.");
    }
}

}  // namespace ftp
