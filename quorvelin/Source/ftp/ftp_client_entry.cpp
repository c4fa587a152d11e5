/*
 * Serves the control connection of one FTP client on a thread of its own, from the greeting to the
 * release of the account. Run takes lines from ReceiveLine, splits them into verb and argument and
 * passes them to Execute; SendText sends a reply and reports it as a server event. The server's
 * accounts lock guards m_account and m_stateLock the working directory; where both are needed, the
 * accounts lock is taken first. Login events and replies go out after the accounts lock is
 * released, since a callback may ask for the login, which takes it again.
 */
#include "ftp/ftp_client_entry.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/thread.h"
#include "ftp/ftp_path.h"
#include "ftp/ftp_server.h"

namespace ftp {

namespace {

// The first length that is refused: a line of 291 characters passes, one of 292 does not.
constexpr size_t kCommandBufferSize = 292;
constexpr size_t kMaxReplyLength = 321;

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

// Only wakes the threads: shutdown makes a blocked poll or recv return while the descriptors stay
// open, so their numbers cannot be reused under a running thread. m_closing is set first so that
// ReceiveLine reports a recv error after this as a disconnect. Waiting for the end is left to
// Join.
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

// CmdUser stores the account before the password is checked, so a name here does not mean that the
// client is logged in.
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
    SendReply(EFtpReply::kServiceReady, "Wendmir Ftp Server.");
    StampIdle();
    std::string line;
    while (!m_quit && ReceiveLine(&line)) {
        const size_t blank = line.find(' ');
        std::string verb = line.substr(0, blank);
        const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        std::transform(verb.begin(), verb.end(), verb.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        Execute(verb, arg);
    }
    shutdown(m_controlFd.Get(), SHUT_RDWR);
    // A transfer still running ends on its own; the client goes when it has.
    JoinDataThread();
    CloseDataConnection();
    // Raised while m_account is still set, so that a callback can still get the login.
    m_server.RaiseClient(FTP_EV_CLIENT_DELETED, this, std::string());
    {
        std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
        // m_loggedIn pairs each LogIn with one release; LogOut clears it too, so an account
        // already given back is not released again.
        if (m_loggedIn.load()) {
            m_server.ReleaseAccount(m_account);
        }
        m_loggedIn.store(false);
        m_account.reset();
    }
    m_finished.store(true);
}

// Returns the next complete command without its terminator. Bytes left over in m_pending are used
// before the socket is read again, so several commands sent at once are served one by one. False
// means the connection is over, by time-out, disconnect or error, after the matching event.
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
            // After CR LF the LF is left at the front and is dropped here.
            if (end == 0) {
                m_pending.erase(0, 1);
                continue;
            }
            // A whole overlong line can arrive in one read of up to 4096 bytes, so the length is
            // checked here as well as below.
            if (end >= kCommandBufferSize) {
                SendReply(EFtpReply::kSyntaxError, "Command line is too long !");
                m_pending.erase(0, end + 1);
                continue;
            }
            *line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            // A password never leaves the connection: the line is reported as the bare verb.
            std::string reported = *line;
            // Setting bit 0x20 folds ASCII case, so "pass x" and "PASS x" both match, while a
            // longer verb such as "PASSX" does not.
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
            SendReply(EFtpReply::kSyntaxError, "Command line is too long !");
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
            // With a limit of 60 s and 45000 ms elapsed, poll waits 15000 ms.
            timeoutMs = elapsed >= limit ? 0 : static_cast<int64_t>(limit - elapsed);
            if (timeoutMs == 0) {
                if (loggedIn && TransferRunning()) {
                    timeoutMs = 1000;  // the clock restarts when the transfer ends
                } else {
                    SendReply(EFtpReply::kServiceClosing, "Timeout: closing control connection.");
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

// Cuts the reply to kMaxReplyLength before adding the line end, so at most 323 bytes go out; the
// event carries the text without the line end.
bool CFtpClientEntry::SendText(std::string_view text) {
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

// Also usable when nobody is logged in: it then only resets the working directory. m_account stays
// set until CmdUser replaces it.
void CFtpClientEntry::LogOut() {
    std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
    if (m_loggedIn.load()) {
        m_server.ReleaseAccount(m_account);
        m_loggedIn.store(false);
    }
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    m_workingDir.assign(1, '/');
}

void CFtpClientEntry::CmdUser(const std::string& arg) {
    if (arg.empty()) {
        SendReply(EFtpReply::kArgumentError, kFtpInvalidArgumentCount);
        return;
    }
    // Must come before the lock below, as LogOut takes the same non-recursive mutex. A second USER
    // thus ends the earlier login even if the new name is unknown.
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
        SendReply(EFtpReply::kLoggedIn, "User Logged In.");
        m_server.RaiseClient(FTP_EV_LOGGED_IN, this, login);
    } else {
        // An unknown name, a disabled account and one with a password get the same reply; CmdPass
        // sorts them out.
        SendReply(EFtpReply::kNeedPassword, "Password required for this user.");
    }
}

// Every PASS gets one reply, except the failed try that reaches the limit: that one closes the
// connection without a reply.
void CFtpClientEntry::CmdPass(const std::string& arg) {
    ++m_passTries;
    if (m_loggedIn.load()) {
        SendReply(EFtpReply::kLoggedIn, "User Logged In.");
        return;
    }
    // Slept before the accounts lock is taken, so the delay holds up this client alone.
    if (m_server.checkPassDelayMs != 0) {
        compat::SleepMs(m_server.checkPassDelayMs);
    }
    const uint64_t now = compat::RealMonotonicMs();
    // Keyed by the address text without the port, so connections from the same host share one
    // record.
    const bool blocked = m_server.m_limiter.IsBlocked(m_peerText, now);
    enum { kFailed, kReplied, kLoggedIn } outcome = kFailed;
    EFtpReply code = EFtpReply::kNotLoggedIn;
    std::string_view reply;
    bool wrongSecret = false;
    std::string login;
    {
        std::lock_guard<std::mutex> lock(m_server.m_accountsLock);
        const auto& account = m_account;
        if (!account || !account->enabled || blocked) {
            // A blocked try fails with the usual answer but is not recorded as another failure.
            wrongSecret = !blocked;
        } else if (!account->HasPassword() || account->PasswordMatches(arg)) {
            // 0 means no limit; with a limit of 2 and two clients logged in, the next is refused.
            // Checking and counting under one lock keeps two clients from taking the last place
            // together.
            const uint32_t limit = account->GetMaxNumberOfClient();
            if (limit != 0 && account->clientsLoggedIn >= limit) {
                code = EFtpReply::kServiceClosing;
                reply = "Too many users logged in for this account.";
                outcome = kReplied;
            } else {
                LogIn(account);
                login = account->GetLogin();
                outcome = kLoggedIn;
            }
        } else if (arg.empty()) {
            code = EFtpReply::kArgumentError;
            reply = kFtpInvalidArgumentCount;
            outcome = kReplied;
        } else {
            wrongSecret = true;
        }
    }
    if (outcome == kLoggedIn) {
        m_server.m_limiter.RecordSuccess(m_peerText);
        SendReply(EFtpReply::kLoggedIn, "User Logged In.");
        m_server.RaiseClient(FTP_EV_LOGGED_IN, this, login);
        return;
    }
    if (!reply.empty()) {
        SendReply(code, reply);
    }
    if (wrongSecret) {
        m_server.m_limiter.RecordFailure(m_peerText, now);
    }
    // With maxPasswordTries at 3, the first two wrong passwords are answered and the third raises
    // the event and ends Run's loop through m_quit.
    if (m_server.maxPasswordTries != 0 && m_passTries >= m_server.maxPasswordTries) {
        m_server.RaiseClient(FTP_EV_TOO_MANY_PASS, this, m_peerText);
        m_quit = true;
        return;
    }
    if (outcome == kFailed) {
        SendReply(EFtpReply::kNotLoggedIn, "Login or password incorrect!");
    }
}

// Works in two steps: the argument is combined with the working directory into a virtual path and
// the alias is stripped, then the real path is built from the account's start directory. *vpath
// may already be written when the second step fails, so use the outputs only on true.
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

}  // namespace ftp
