// The data part of a client: PORT/EPRT, PASV/EPSV, opening the data connection, and the list,
// retrieve and store threads.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/sigpipe.h"
#include "compat/thread.h"
#include "ftp/ftp_client_entry.h"
#include "ftp/ftp_list_line.h"
#include "ftp/ftp_path.h"
#include "ftp/ftp_server.h"

namespace ftp {

namespace {

constexpr std::string_view kNoDataPort = "Internal error - No more data port available.";
constexpr std::string_view kTransferComplete = "Transfer complete.";
constexpr std::string_view kCannotStore = "Can't store file.";
constexpr std::string_view kCannotRetrieve = "Can't retrieve File.";

void SetBuffer(int fd, bool receive, int size) {
    if (size > 0) {
        setsockopt(fd, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, &size, sizeof(size));
    }
}

// A send or receive on the data connection that moves nothing for this long fails, so a client
// that stops reading or writing cannot hold a transfer (and its threads) forever.
void SetStallTimeout(int fd, uint32_t seconds) {
    if (seconds != 0) {
        const timeval tv{static_cast<time_t>(seconds), 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
}

bool ConnectWithin(int fd, const TSockAddr& to, int timeoutMs) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&to.ss), to.len);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = -1;
        if (poll(&p, 1, timeoutMs) == 1) {
            int err = 0;
            socklen_t len = sizeof(err);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            rc = err == 0 ? 0 : -1;
        }
    }
    fcntl(fd, F_SETFL, flags);
    return rc == 0;
}

}  // namespace

void CFtpClientEntry::CloseDataConnection(bool endOfTransfer) {
    std::lock_guard<std::mutex> lock(m_dataLock);
    CloseDataConnectionLocked(endOfTransfer);
}

void CFtpClientEntry::CloseDataConnectionLocked(bool endOfTransfer) {
    m_dataFd.Reset();
    m_dataMode = kModeNone;
    // A restart offset belongs to the next transfer; a new PORT or PASV keeps it.
    if (endOfTransfer) {
        m_restartOffset.store(0);
    }
}

void CFtpClientEntry::JoinDataThread() {
    if (m_dataThread.joinable()) {
        m_dataThread.join();
    }
}

void CFtpClientEntry::CmdPort(const std::string& arg) {
    PrepareActive(arg, false);
}

void CFtpClientEntry::CmdEprt(const std::string& arg) {
    PrepareActive(arg, true);
}

void CFtpClientEntry::PrepareActive(const std::string& arg, bool extended) {
    std::optional<TSockAddr> addr;
    if (extended) {
        addr = ParseEprt(arg);
    } else if (m_server.Family() == AF_INET6) {
        addr = ParsePortIpv6(arg);
    } else {
        addr = ParsePortIpv4(arg);
    }
    if (!addr || TransferRunning()) {
        SendReply(EFtpReply::kArgumentError, kFtpArgumentSyntaxError);
        return;
    }
    if (addr->Family() != m_server.Family()) {
        SendReply(EFtpReply::kProtocolNotSupported, "Network protocol not supported.");
        return;
    }
    JoinDataThread();
    CloseDataConnection(false);
    // The data connection may only go back to the client itself, so the server cannot be used
    // to open connections to other hosts.
    if (m_server.checkPortAddress && !addr->SameHost(m_peer)) {
        SendReply(EFtpReply::kArgumentError, "PORT address does not match originator.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_portAddr = *addr;
        m_dataMode = kModeActive;
    }
    SendReply(EFtpReply::kCommandOk,
              extended ? "EPRT command successful." : "PORT command successful.");
}

void CFtpClientEntry::CmdPasv(const std::string& arg) {
    PreparePassive(arg, false);
}

void CFtpClientEntry::CmdEpsv(const std::string& arg) {
    PreparePassive(arg, true);
}

void CFtpClientEntry::PreparePassive(const std::string& arg, bool extended) {
    if (TransferRunning()) {
        SendReply(EFtpReply::kCannotOpenData, kFtpAlreadyConnected);
        return;
    }
    if (extended && (arg == "ALL" || arg == "all")) {
        SendReply(EFtpReply::kCommandOk, "EPSV ALL command successful.");
        return;
    }
    JoinDataThread();
    CloseDataConnection(false);
    compat::UniqueFd fd(socket(m_server.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        SendReply(EFtpReply::kLocalError, kNoDataPort);
        return;
    }
    const int one = 1;
    if (m_server.Family() == AF_INET6) {
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    }
    // The server closes a download's connection first, which leaves its data port in TIME_WAIT
    // for a minute; the port may serve the next transfer at once (a port another socket listens
    // on is still refused). Without this a busy server runs out of its port range.
    setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    uint16_t first = 0;
    uint16_t count = 0;
    m_server.GetDataPortRange(&first, &count);
    // Start at a random port of the range and walk down, wrapping to the top; each port once.
    uint32_t port = first + m_server.Random() % count;
    TSockAddr local = m_local;
    bool bound = false;
    for (uint32_t i = 0; i < count && !bound; ++i) {
        local.SetPort(static_cast<uint16_t>(port));
        bound = bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local.ss), local.len) == 0;
        if (!bound) {
            port = port == first ? first + count - 1u : port - 1u;
        }
    }
    if (!bound || listen(fd.Get(), 1) != 0) {
        SendReply(EFtpReply::kLocalError, kNoDataPort);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_dataFd = std::move(fd);
        m_dataMode = kModePassive;
    }
    char text[96];
    if (extended) {
        std::snprintf(text, sizeof(text), "Entering Passive Mode (|||%u|)", port);
        SendReply(EFtpReply::kEnteringExtendedPassive, text);
    } else {
        const uint32_t a = ntohl(m_local.Ipv4());
        std::snprintf(text, sizeof(text), "Entering Passive Mode (%u,%u,%u,%u,%u,%u)", a >> 24,
                      (a >> 16) & 255, (a >> 8) & 255, a & 255, port >> 8, port & 255);
        SendReply(EFtpReply::kEnteringPassive, text);
    }
}

bool CFtpClientEntry::OpenDataConnection(ETransfer kind, bool preliminarySent) {
    if (TransferRunning()) {
        SendReply(EFtpReply::kCannotOpenData, kFtpAlreadyConnected);
        return false;
    }
    JoinDataThread();
    int mode;
    int listenFd;
    TSockAddr portAddr;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        mode = m_dataMode;
        listenFd = m_dataFd.Get();
        portAddr = m_portAddr;
    }
    if (mode == kModeNone) {
        SendReply(EFtpReply::kBadSequence, "Bad sequence of commands.");
        return false;
    }
    const bool receive =
        kind == ETransfer::kStore || kind == ETransfer::kAppend || kind == ETransfer::kStoreUnique;
    int fd = -1;
    if (mode == kModePassive) {
        // Only the client of this control connection may connect; others are turned away and
        // the wait goes on.
        const uint64_t deadline = compat::RealMonotonicMs() + m_server.passiveAcceptTimeoutMs;
        while (fd < 0) {
            const uint64_t now = compat::RealMonotonicMs();
            if (now >= deadline || m_closing.load()) {
                break;
            }
            pollfd p{listenFd, POLLIN, 0};
            const int n = poll(&p, 1, static_cast<int>(deadline - now));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            TSockAddr from;
            from.len = sizeof(from.ss);
            compat::UniqueFd s(
                accept4(listenFd, reinterpret_cast<sockaddr*>(&from.ss), &from.len, SOCK_CLOEXEC));
            if (!s || !from.SameHost(m_peer)) {
                continue;
            }
            fd = s.Release();
        }
        if (fd >= 0) {
            SetBuffer(fd, receive, m_server.dataSocketBufferSize);
            SetStallTimeout(fd, m_server.noTransferTimeoutSec);
            std::lock_guard<std::mutex> lock(m_dataLock);
            m_dataFd.Reset(fd);  // the listener gives way to the connection
        }
        if (fd >= 0 && !preliminarySent) {
            SendReply(EFtpReply::kOpeningData, "Connection accepted.");
        }
    } else {
        if (!preliminarySent) {
            SendReply(EFtpReply::kOpeningData, "Opening data channel.");
        }
        fd = socket(m_server.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            SetBuffer(fd, receive, m_server.dataSocketBufferSize);
            SetStallTimeout(fd, m_server.noTransferTimeoutSec);
            const int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            uint16_t first = 0;
            uint16_t count = 0;
            m_server.GetDataPortRange(&first, &count);
            TSockAddr local = m_local;
            local.SetPort(static_cast<uint16_t>(first + m_server.Random() % count));
            if (bind(fd, reinterpret_cast<const sockaddr*>(&local.ss), local.len) != 0) {
                local.SetPort(0);
                bind(fd, reinterpret_cast<const sockaddr*>(&local.ss), local.len);
            }
            {
                std::lock_guard<std::mutex> lock(m_dataLock);
                m_dataFd.Reset(fd);
            }
            if (!ConnectWithin(fd, portAddr, static_cast<int>(m_server.passiveAcceptTimeoutMs))) {
                fd = -1;
            }
        }
    }
    if (fd < 0) {
        SendReply(EFtpReply::kCannotOpenData, "Can't open data connection.");
        CloseDataConnection();
        return false;
    }
    return true;
}

bool CFtpClientEntry::StartDataThread(int state, void (CFtpClientEntry::*body)()) {
    m_aborted.store(false);
    m_transferState.store(state);
    try {
        m_dataThread = std::thread([this, body] {
            compat::SetCurrentThreadName("ftp-data");
            // sendfile has no MSG_NOSIGNAL: a client that went away must fail the transfer,
            // not end the process.
            compat::BlockSigPipeOnThisThread();
            (this->*body)();
        });
    } catch (const std::system_error&) {
        m_transferState.store(kStateNone);
        CloseDataConnection();
        m_server.RaiseServer(FTP_EV_THREAD_FAILED);
        return false;
    }
    return true;
}

void CFtpClientEntry::FinishTransfer(EFtpReply code, std::string_view text) {
    StampIdle();
    bool aborted;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        CloseDataConnectionLocked(true);
        aborted = m_aborted.load();
        m_transferState.store(kStateNone);
    }
    if (!aborted) {
        SendReply(code, text);
    }
}

void CFtpClientEntry::CmdRest(const std::string& arg) {
    char* end = nullptr;
    errno = 0;
    const long long value = arg.empty() ? 0 : std::strtoll(arg.c_str(), &end, 10);
    if (arg.empty() || TransferRunning() || errno != 0 || end == nullptr || *end != '\0' ||
        value < 0) {
        SendReply(EFtpReply::kArgumentError, kFtpArgumentSyntaxError);
        return;
    }
    m_restartOffset.store(value);
    SendReply(EFtpReply::kNeedMoreInformation, "REST command successful.");
}

// A running transfer is cut and answered 426, then ABOR itself 226; a transfer that ended first
// has sent its own reply, and ABOR answers 226 alone.
void CFtpClientEntry::CmdAbor(const std::string&) {
    bool aborted = false;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        if (m_transferState.load() != kStateNone) {
            m_aborted.store(true);
            aborted = true;
            if (m_dataFd) {
                shutdown(m_dataFd.Get(), SHUT_RDWR);
            }
        }
    }
    // The data thread's own closing reply, if it sent one, goes before ABOR's.
    JoinDataThread();
    if (aborted) {
        SendReply(EFtpReply::kTransferAborted, "Previous command has been finished abnormally.");
    }
    SendReply(EFtpReply::kClosingData, "ABOR command successful.");
}

// ------------------------------------------------------------------ listings

void CFtpClientEntry::CmdList(const std::string& arg) {
    StartListing(ETransfer::kList, arg);
}

void CFtpClientEntry::CmdNlst(const std::string& arg) {
    StartListing(ETransfer::kNameList, arg);
}

// LIST, NLST, and STAT with an argument.
void CFtpClientEntry::StartListing(ETransfer kind, const std::string& argument) {
    static constexpr TPathRule kRule{.right = FTP_RIGHT_LIST,
                                     .noTransfer = true,
                                     .emptyArgument = {},  // the working directory
                                     .need = EPathNeed::kExists,
                                     .notFound = kFtpNoSuchFileOrDirectory};
    TTransfer t{kind, {}};
    // Options first: each "-" is followed by letters and digits, then blanks.
    std::string_view arg(argument);
    while (!arg.empty() && arg.front() == '-') {
        arg.remove_prefix(1);
        while (!arg.empty() && std::isalnum(static_cast<unsigned char>(arg.front()))) {
            switch (arg.front()) {
                case 'F':
                    t.optF = true;
                    break;
                case 'a':
                    t.optA = true;
                    break;
                case 'd':
                    t.optD = true;
                    break;
                default:
                    break;
            }
            arg.remove_prefix(1);
        }
        while (!arg.empty() && arg.front() == ' ') {
            arg.remove_prefix(1);
        }
    }
    if (!PreparePath(std::string(arg), kRule, &t.path)) {
        return;
    }
    if (kind == ETransfer::kStatus) {
        // The status listing goes over the control connection, one reply at a time.
        SendText(FtpReplyFirstLine(EFtpReply::kFileStatus, "Status follows:"));
        std::string block;
        bool ok = true;
        WriteListing(m_controlFd.Get(), t, &block, &ok);
        if (ok) {
            std::lock_guard<std::mutex> lock(m_sendLock);
            SendRaw(m_controlFd.Get(), block.data(), block.size());
        }
        SendReply(EFtpReply::kFileStatus, "End of status");
        return;
    }
    if (!OpenDataConnection(kind, false)) {
        return;
    }
    m_transfer = std::move(t);
    m_server.RaiseClient(FTP_EV_LIST, this, m_transfer.path.realPath);
    StartDataThread(kStateList, &CFtpClientEntry::ListThread);
}

bool CFtpClientEntry::SendBlock(int fd, std::string* block) {
    const bool ok = block->empty() || SendRaw(fd, block->data(), block->size());
    block->clear();
    return ok;
}

void CFtpClientEntry::WriteListing(int fd, const TTransfer& t, std::string* block, bool* ok) {
    const CFtpRootDir& root = t.path.account->Root();
    const time_t now = time(nullptr);
    const size_t blockSize = m_server.transferBlockSize;
    auto add = [&](const std::string& text) {
        block->append(text);
        if (block->size() >= blockSize && *ok) {
            if (fd == m_controlFd.Get()) {
                std::lock_guard<std::mutex> lock(m_sendLock);
                *ok = SendBlock(fd, block);
            } else {
                *ok = SendBlock(fd, block);
            }
        }
    };
    struct stat st {};
    if (root.Stat(t.path.virtualPath, &st) != 0) {
        *ok = false;
        return;
    }
    if (t.optD || !S_ISDIR(st.st_mode)) {
        const size_t slash = t.path.virtualPath.rfind('/');
        std::string name;
        if (slash != std::string::npos && slash + 1 < t.path.virtualPath.size()) {
            name = t.path.virtualPath.substr(slash + 1);
        } else {
            name.assign(1, '.');
        }
        add(FormatListLine(st, name, t.optF, now));
        return;
    }
    compat::UniqueFd dirFd(root.Open(t.path.virtualPath, O_RDONLY | O_DIRECTORY));
    DIR* dir = dirFd ? fdopendir(dirFd.Get()) : nullptr;
    if (dir == nullptr) {
        *ok = false;
        return;
    }
    (void)dirFd.Release();  // the directory stream owns it now
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (name[0] == '.' && !t.optA) {
            continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), ListOrderLess);
    for (const std::string& name : names) {
        if (!*ok || t.path.realPath.size() + 1 + name.size() >= kMaxPathLength) {
            break;
        }
        struct stat est {};
        if (fstatat(dirfd(dir), name.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // A link is shown as what it names when that lies inside the root; links leading out
        // are not shown at all.
        if (S_ISLNK(est.st_mode)) {
            const std::string child =
                t.path.virtualPath == "/" ? "/" + name : t.path.virtualPath + "/" + name;
            if (root.Stat(child, &est) != 0) {
                continue;
            }
        }
        if (t.kind == ETransfer::kNameList) {
            add(name + "\r\n");
        } else {
            add(FormatListLine(est, name, t.optF, now));
        }
    }
    closedir(dir);
}

void CFtpClientEntry::ListThread() {
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        fd = m_dataFd.Get();
    }
    std::string block;
    bool ok = true;
    WriteListing(fd, m_transfer, &block, &ok);
    if (ok) {
        ok = SendBlock(fd, &block);
    }
    if (ok && !m_aborted.load()) {
        FinishTransfer(EFtpReply::kClosingData, kTransferComplete);
    } else {
        FinishTransfer(EFtpReply::kTransferAborted, "Connection closed; transfer aborted.");
    }
}

// ------------------------------------------------------------------ retrieve

void CFtpClientEntry::CmdRetr(const std::string& arg) {
    static constexpr TPathRule kRule{.right = FTP_RIGHT_READ,
                                     .emptyArgument = kFtpArgumentSyntaxError,
                                     .need = EPathNeed::kFile,
                                     .notFound = "File not found."};
    TTransfer t{ETransfer::kRetrieve, {}};
    if (!PreparePath(arg, kRule, &t.path) || !OpenDataConnection(t.kind, false)) {
        return;
    }
    m_transfer = std::move(t);
    m_server.RaiseClient(FTP_EV_DOWNLOAD, this, m_transfer.path.realPath);
    StartDataThread(kStateRetrieve, &CFtpClientEntry::RetrieveThread);
}

void CFtpClientEntry::RetrieveThread() {
    int dataFd;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        dataFd = m_dataFd.Get();
    }
    compat::UniqueFd file(
        m_transfer.path.account->Root().Open(m_transfer.path.virtualPath, O_RDONLY));
    if (!file) {
        FinishTransfer(EFtpReply::kFileUnavailable, kCannotRetrieve);
        return;
    }
    const int fileFd = file.Get();
    struct stat st {};
    fstat(fileFd, &st);
    const int64_t size = st.st_size;
    off_t offset = static_cast<off_t>(m_restartOffset.load());
    // The kernel sends the file straight from the page cache, in steps of one percent of the
    // file but at least one block, so the progress can follow; a step partly sent goes on with
    // what is left of it. Progress is reported when its percentage changes.
    const int64_t block = m_server.transferBlockSize == 0 ? 32768 : m_server.transferBlockSize;
    const int64_t step = std::max<int64_t>(block, size / 100);
    int reported = -2;
    bool failed = false;
    const compat::SigpipeGuard noSigpipe;  // takes a SIGPIPE that sendfile raised
    while (!m_aborted.load()) {
        int64_t left = step;
        int tries = 0;
        bool end = false;
        while (left > 0) {
            const ssize_t n = sendfile(dataFd, fileFd, &offset, static_cast<size_t>(left));
            if (n > 0) {
                left -= n;
                tries = 0;
                continue;
            }
            if (n == 0) {
                end = true;
                break;
            }
            if (errno == EINTR) {
                continue;
            }
            // EAGAIN: nothing could be sent for the stall time-out.
            if (errno == EAGAIN || ++tries >= 10 || m_aborted.load()) {
                failed = true;
                break;
            }
        }
        const int percent =
            failed ? -1
                   : (left < step && size > 0
                          ? static_cast<int>(std::min<int64_t>(100, offset * int64_t{100} / size))
                          : reported);
        if (percent != reported && m_server.OnTransfer) {
            m_server.OnTransfer(FTP_EV_DOWNLOAD, this, percent, m_server.transferUserData);
        }
        reported = percent;
        if (failed || end) {
            break;
        }
    }
    file.Reset();  // closed before the reply, which the client may act on at once
    if (failed || m_aborted.load()) {
        FinishTransfer(EFtpReply::kFileUnavailable, kCannotRetrieve);
    } else {
        FinishTransfer(EFtpReply::kClosingData, kTransferComplete);
    }
}

// ------------------------------------------------------------------ store

void CFtpClientEntry::CmdStor(const std::string& arg) {
    StartStore(ETransfer::kStore, arg);
}

void CFtpClientEntry::CmdAppe(const std::string& arg) {
    StartStore(ETransfer::kAppend, arg);
}

// STOU stores under a new name in the working directory, announced in the transfer's one
// preliminary reply.
void CFtpClientEntry::CmdStou(const std::string&) {
    char name[32];
    std::snprintf(name, sizeof(name), "file.%u", m_server.Random() % 9999999u);
    StartStore(ETransfer::kStoreUnique, name);
}

void CFtpClientEntry::StartStore(ETransfer kind, const std::string& arg) {
    static constexpr TPathRule kRule{.right = FTP_RIGHT_WRITE,
                                     .emptyArgument = kFtpArgumentSyntaxError,
                                     .need = EPathNeed::kResolved,
                                     .notFound = kCannotStore};
    TTransfer t{kind, {}};
    if (!PreparePath(arg, kRule, &t.path)) {
        return;
    }
    const CFtpRootDir& root = t.path.account->Root();
    bool preliminary = false;
    if (kind == ETransfer::kStoreUnique) {
        if (root.Stat(t.path.virtualPath, &t.path.st) == 0) {
            SendReply(EFtpReply::kFileUnavailable, kCannotStore);
            return;
        }
        if (TransferRunning()) {
            SendReply(EFtpReply::kCannotOpenData, kFtpAlreadyConnected);
            return;
        }
        SendReply(EFtpReply::kOpeningData, "FILE: " + arg);
        preliminary = true;
    }
    if (!OpenDataConnection(kind, preliminary)) {
        return;
    }
    if (kind == ETransfer::kAppend) {
        struct stat st {};
        m_restartOffset.store(root.Stat(t.path.virtualPath, &st) == 0 ? st.st_size : 0);
    }
    m_transfer = std::move(t);
    m_server.RaiseClient(FTP_EV_UPLOAD, this, m_transfer.path.realPath);
    StartDataThread(kStateStore, &CFtpClientEntry::StoreThread);
}

void CFtpClientEntry::StoreThread() {
    int dataFd;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        dataFd = m_dataFd.Get();
    }
    const int64_t offset = m_restartOffset.load();
    int flags = O_WRONLY | O_CREAT;
    if (offset <= 0) {
        flags |= O_TRUNC;
    }
    const int fileFd =
        m_transfer.path.account->Root().Open(m_transfer.path.virtualPath, flags, 0644);
    if (fileFd < 0) {
        FinishTransfer(EFtpReply::kFileUnavailable, kCannotStore);
        return;
    }
    bool ok = offset <= 0 || lseek(fileFd, static_cast<off_t>(offset), SEEK_SET) >= 0;
    std::vector<char> buf(m_server.transferBlockSize == 0 ? 32768 : m_server.transferBlockSize);
    while (ok) {
        const ssize_t n = recv(dataFd, buf.data(), buf.size(), 0);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        ok = compat::WriteAll(fileFd, buf.data(), static_cast<size_t>(n)).Complete();
    }
    if (close(fileFd) != 0) {
        ok = false;
    }
    if (ok && !m_aborted.load()) {
        FinishTransfer(EFtpReply::kClosingData, kTransferComplete);
    } else {
        FinishTransfer(EFtpReply::kFileUnavailable, kCannotStore);
    }
}

}  // namespace ftp
