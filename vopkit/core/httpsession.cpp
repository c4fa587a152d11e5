// One camera request per TCP connection: connect with retries, send, and receive until the
// reply's head and Content-Length bytes of body are in; the firmware upload and the download of
// a reply body into a file.
#include "core/httpsession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/sigpipe.h"
#include "compat/socket.h"
#include "core/cginormal.h"
#include "vopkit/osapi.h"

namespace {

std::atomic<bool> g_started{false};

struct TTimingSetting {
    std::mutex lock;
    HttpTimings value;
};

TTimingSetting& TimingSetting() {
    static TTimingSetting setting;
    return setting;
}

constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr std::string_view kLengthKey = "Content-Length:";
// A write wait that only the budget ends.
constexpr uint32_t kNoWaitLimit = std::numeric_limits<uint32_t>::max();

uint64_t NowMs() {
    return compat::RealMonotonicMs();
}

bool WaitFor(int fd, short events, int64_t ms) {
    return compat::PollOne(fd, events, ms) == compat::PollResult::Ready;
}

void Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Leaves a marker text in the reply buffer, cut to its size.
void PutMarker(char* reply, size_t replySize, const char* text) {
    if (reply != nullptr && replySize > 0) {
        std::snprintf(reply, replySize, "%s", text);
    }
}

bool WouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

enum class ESend { Done, WaitExpired, BudgetSpent, Failed };

// Sends all len bytes. While the socket takes nothing the send waits for room, up to waitMs
// (kNoWaitLimit: as long as the budget lasts); the budget of budgetMs runs from start. Sends
// never block, so a device that stops reading cannot hold the exchange beyond its budget.
ESend SendWithin(int fd, const char* data, size_t len, uint64_t start, uint32_t budgetMs,
                 uint32_t waitMs) {
    if (len == 0) {
        return ESend::Done;
    }
    const uint64_t elapsed = NowMs() - start;
    if (elapsed > budgetMs) {
        return ESend::BudgetSpent;
    }
    compat::SendLimits limits;
    limits.stallMs = waitMs == kNoWaitLimit ? -1 : static_cast<int64_t>(waitMs);
    limits.totalMs = static_cast<int64_t>(budgetMs - elapsed);
    limits.dontWait = true;
    const compat::SendResult result = compat::SendAll(fd, data, len, limits);
    if (result.Complete()) {
        return ESend::Done;
    }
    if (result.error != EAGAIN && result.error != EWOULDBLOCK && result.error != ENOBUFS) {
        return ESend::Failed;
    }
    // No room came in time: the budget or, before it, the wait ran out.
    return NowMs() - start >= budgetMs ? ESend::BudgetSpent : ESend::WaitExpired;
}

// The decimal value after "Content-Length:" (blanks before it skipped, no digits: 0). Values
// beyond any buffer saturate.
uint64_t ParseLength(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    uint64_t value = 0;
    constexpr uint64_t kSaturated = uint64_t{1} << 48;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min(kSaturated, value * 10 + static_cast<uint64_t>(text[i] - '0'));
    }
    return value;
}

// Whether a reply head's status line carries the code 200.
bool StatusIsOk(std::string_view head) {
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const size_t space = line.find(' ');
    if (!line.starts_with("HTTP/1.") || space == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = line.substr(space + 1);
    return rest.substr(0, 3) == "200" && (rest.size() == 3 || rest[3] == ' ');
}

// Finds the end of the head (the empty line) and the Content-Length in the head. False while
// the head is incomplete or carries no Content-Length.
bool FindHead(std::string_view received, size_t& headLength, uint64_t& contentLength) {
    const size_t end = received.find(kEmptyLine);
    if (end == std::string_view::npos) {
        return false;
    }
    const std::string_view head = received.substr(0, end);
    const size_t key = head.find(kLengthKey);
    if (key == std::string_view::npos) {
        return false;
    }
    headLength = end;
    contentLength = ParseLength(head.substr(key + kLengthKey.size()));
    return true;
}

enum class EKind { OneShot, Length };

// The receive loop of both exchanges: reads into reply until the head and its Content-Length
// bytes of body are in. The reply with its terminating zero must fit replySize bytes; a reply
// that would not is a failure, never cut short.
bool ReceiveReply(int fd, char* reply, size_t replySize, uint64_t start, const HttpTimings& t,
                  EKind kind) {
    if (replySize < 2) {
        return false;
    }
    const size_t capacity = replySize - 1;
    const uint32_t readWait = kind == EKind::OneShot ? t.readWaitMs : t.lenReadWaitMs;
    size_t total = 0;
    uint64_t expected = std::numeric_limits<uint64_t>::max();
    bool headFound = false;
    do {
        if (NowMs() - start > t.budgetMs) {
            PutMarker(reply, replySize, "ERR_TIMEOUT");
            if (kind == EKind::OneShot) {
                reply[0] = '\0';
            }
            return false;
        }
        if (!WaitFor(fd, POLLIN, readWait)) {
            PutMarker(reply, replySize, "WSAGetLastError");
            return false;
        }
        if (total >= capacity) {
            TraceError("CHttpSession: the reply does not fit its buffer of %zu bytes\n", replySize);
            reply[0] = '\0';
            return false;
        }
        const size_t ask = std::min(CHttpSession::kRecvChunk, capacity - total);
        const ssize_t n = ::recv(fd, reply + total, ask, MSG_DONTWAIT);
        if (n < 0 && WouldBlock(errno)) {
            continue;
        }
        if (n <= 0) {
            reply[kind == EKind::OneShot ? total : 0] = '\0';
            return false;
        }
        total += static_cast<size_t>(n);
        reply[total] = '\0';
        size_t headLength = 0;
        uint64_t contentLength = 0;
        if (!headFound && FindHead(std::string_view(reply, total), headLength, contentLength)) {
            headFound = true;
            expected = headLength + kEmptyLine.size() + contentLength;
            if (expected > capacity) {
                TraceError(
                    "CHttpSession: a reply of %llu bytes does not fit its buffer of %zu "
                    "bytes\n",
                    static_cast<unsigned long long>(expected), replySize);
                reply[0] = '\0';
                return false;
            }
        }
    } while (total < expected);
    reply[total] = '\0';
    TraceCgiInfo(reply);
    return true;
}

// Closes a socket left open, opens a new one and connects it.
bool OpenConnection(CHttpSession& session, uint32_t address, uint16_t port) {
    session.Close();
    return session.CreateSocket() && session.ConnectServer(address, port);
}

enum class EAttempt { Connected, Failed, WindowSpent };

// One connect attempt on a non-blocking socket, waiting up to windowMs for it to complete.
EAttempt ConnectOnce(int fd, const sockaddr_in& addr, uint32_t windowMs) {
    const uint64_t start = NowMs();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 ||
        errno == EISCONN) {
        return EAttempt::Connected;
    }
    if (errno != EINPROGRESS && errno != EALREADY && errno != EINTR) {
        return EAttempt::Failed;
    }
    const uint64_t elapsed = NowMs() - start;
    if (elapsed >= windowMs) {
        return EAttempt::WindowSpent;
    }
    switch (compat::PollOne(fd, POLLOUT, static_cast<int64_t>(windowMs - elapsed))) {
        case compat::PollResult::TimedOut:
            return EAttempt::WindowSpent;
        case compat::PollResult::Error:
            return EAttempt::Failed;
        case compat::PollResult::Ready:
            break;
    }
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        return EAttempt::Failed;
    }
    return EAttempt::Connected;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool CHttpPro::Init() {
    g_started = true;
    return true;
}

void CHttpPro::Release() {
    g_started = false;
}

bool CHttpPro::IsStarted() {
    return g_started;
}

HttpTimings GetHttpTimings() {
    TTimingSetting& setting = TimingSetting();
    std::lock_guard<std::mutex> lock(setting.lock);
    return setting.value;
}

void SetHttpTimings(const HttpTimings& timings) {
    TTimingSetting& setting = TimingSetting();
    std::lock_guard<std::mutex> lock(setting.lock);
    setting.value = timings;
}

void ResetHttpTimings() {
    SetHttpTimings(HttpTimings{});
}

// ---------------------------------------------------------------------------------------------

CHttpSession::CHttpSession() {
    if (!CHttpPro::IsStarted()) {
        CHttpPro::Init();
    }
}

CHttpSession::~CHttpSession() {
    Close();
}

void CHttpSession::Close() {
    socket_.Reset();
}

bool CHttpSession::CreateSocket() {
    if (socket_) {
        return true;
    }
    compat::UniqueFd fd(compat::MoveAboveStdio(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    if (!fd) {
        return false;
    }
    if (!kernelBuffers_) {
        const int sendSize = sendBufSize_;
        const int rcvSize = rcvBufSize_;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &sendSize, sizeof(sendSize));
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &rcvSize, sizeof(rcvSize));
    }
    // Lingering off: close returns at once and the system delivers what is still queued.
    const linger noLinger{0, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &noLinger, sizeof(noLinger));
    socket_ = std::move(fd);
    return true;
}

bool CHttpSession::ConnectServer(uint32_t address, uint16_t port) {
    if (!socket_ || !compat::SetNonBlocking(socket_.Get(), true)) {
        return false;
    }
    const HttpTimings t = GetHttpTimings();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons(port);
    bool connected = false;
    for (int attempt = 1;; ++attempt) {
        const EAttempt result = ConnectOnce(socket_.Get(), addr, t.connectWindowMs);
        if (result == EAttempt::Connected) {
            connected = true;
            break;
        }
        if (result == EAttempt::WindowSpent || attempt >= kConnectAttempts) {
            break;
        }
        Sleep(t.connectPauseMs);
        // A socket whose connect failed cannot be connected again portably; the next attempt
        // takes a fresh one with the same options.
        Close();
        if (!CreateSocket() || !compat::SetNonBlocking(socket_.Get(), true)) {
            return false;
        }
    }
    compat::SetNonBlocking(socket_.Get(), false);
    return connected;
}

bool CHttpSession::SendRequest(const char* request, uint32_t address, uint16_t port, char* reply,
                               size_t replySize) {
    if (request == nullptr) {
        PutMarker(reply, replySize, "ERR_SENDBUFNULL");
        return false;
    }
    const HttpTimings t = GetHttpTimings();
    const uint64_t start = NowMs();
    if (!OpenConnection(*this, address, port)) {
        return false;
    }
    if (!WaitFor(socket_.Get(), POLLOUT, t.writeWaitMs)) {
        return false;
    }
    TraceCgiInfo(request);
    const size_t length = std::strlen(request);
    if (length == 0 || SendWithin(socket_.Get(), request, length, start, t.budgetMs,
                                  t.writeWaitMs) != ESend::Done) {
        return false;
    }
    if (reply == nullptr) {
        return true;
    }
    if (!ReceiveReply(socket_.Get(), reply, replySize, start, t, EKind::OneShot)) {
        return false;
    }
    Close();
    return true;
}

bool CHttpSession::SendRequestLen(const char* request, uint32_t address, uint16_t port, int length,
                                  char* reply, size_t replySize) {
    if (request == nullptr) {
        PutMarker(reply, replySize, "ERR_SENDBUFNULL");
        return false;
    }
    if (length < 0) {
        return false;
    }
    const size_t toSend = length > 0 ? static_cast<size_t>(length) : std::strlen(request);
    const HttpTimings t = GetHttpTimings();
    if (!OpenConnection(*this, address, port)) {
        return false;
    }
    const uint64_t start = NowMs();
    TraceCgiInfo(std::string(request, toSend).c_str());
    switch (SendWithin(socket_.Get(), request, toSend, start, t.budgetMs, kNoWaitLimit)) {
        case ESend::Done:
            break;
        case ESend::BudgetSpent:
            PutMarker(reply, replySize, "ERR_TIMEOUT");
            return false;
        case ESend::WaitExpired:
        case ESend::Failed:
            return false;
    }
    if (reply == nullptr) {
        return true;
    }
    if (!ReceiveReply(socket_.Get(), reply, replySize, start, t, EKind::Length)) {
        return false;
    }
    Close();
    return true;
}

bool CHttpSession::SendUpgradeFile(uint32_t address, uint16_t port, const char* head,
                                   int headLength, const char* filePath) {
    if (head == nullptr || filePath == nullptr || headLength < 0) {
        return false;
    }
    const HttpTimings t = GetHttpTimings();
    const uint64_t start = NowMs();
    // The upload's socket keeps the buffers the kernel sizes and tunes: the request exchanges'
    // fixed 4096 bytes would hold a package transfer to a few kilobytes in flight.
    kernelBuffers_ = true;
    const bool connected = OpenConnection(*this, address, port);
    kernelBuffers_ = false;
    if (!connected) {
        return false;
    }
    const size_t headBytes = headLength > 0 ? static_cast<size_t>(headLength) : std::strlen(head);
    if (SendWithin(socket_.Get(), head, headBytes, start, t.budgetMs, kNoWaitLimit) !=
        ESend::Done) {
        return false;
    }

    const compat::UniqueFd file(::open(filePath, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.Get(), &info) != 0) {
        TraceError("CHttpSession::SendUpgradeFile() cannot open the package %s\n", filePath);
        return false;
    }
    if (!SendFileBody(file.Get(), info.st_size, filePath, t)) {
        return false;
    }

    if (SendWithin(socket_.Get(), cginormal::kUploadClosingLine, cginormal::kUploadClosingBytes,
                   NowMs(), t.budgetMs, kNoWaitLimit) != ESend::Done) {
        TraceError("CHttpSession::SendUpgradeFile() cannot send the closing line\n");
        return false;
    }
    Close();
    return true;
}

bool CHttpSession::SendFileBody(int fd, long long size, const char* filePath,
                                const HttpTimings& t) {
    // The kernel copies the package from the file to the socket as fast as the device takes
    // it; whatever it could not take stays in the file for the next call, never read twice.
    // sendfile has no MSG_NOSIGNAL, so a device that closed raises no SIGPIPE here.
    const compat::SigpipeGuard noSigpipe;
    if (!compat::SetNonBlocking(socket_.Get(), true)) {
        return false;
    }
    off_t offset = 0;
    uint64_t lastProgress = NowMs();
    while (offset < size) {
        const auto want = static_cast<size_t>(std::min<long long>(size - offset, kSendFileStep));
        const ssize_t n = ::sendfile(socket_.Get(), fd, &offset, want);
        if (n > 0) {
            lastProgress = NowMs();
            TraceDebug("CHttpSession::SendUpgradeFile() sent %lld of %lld bytes\n",
                       static_cast<long long>(offset), size);
            continue;
        }
        if (n == 0) {
            TraceError("CHttpSession::SendUpgradeFile() cannot read the package %s\n", filePath);
            return false;
        }
        if (!WouldBlock(errno)) {
            TraceError("CHttpSession::SendUpgradeFile() send failed at %lld of %lld bytes\n",
                       static_cast<long long>(offset), size);
            return false;
        }
        // A device that takes nothing for a whole budget is given up on.
        if (!WaitFor(socket_.Get(), POLLOUT, t.uploadWaitMs) &&
            NowMs() - lastProgress > t.budgetMs) {
            TraceError("CHttpSession::SendUpgradeFile() the device takes no data\n");
            return false;
        }
    }
    return true;
}

bool CHttpSession::SendForDownload(const char* request, uint32_t address, uint16_t port) {
    const HttpTimings t = GetHttpTimings();
    if (!OpenConnection(*this, address, port)) {
        std::printf("ConnectServer fail\n");
        return false;
    }
    if (!WaitFor(socket_.Get(), POLLOUT, t.writeWaitMs)) {
        std::printf("select fail\n");
        return false;
    }
    TraceCgiInfo(request);
    const size_t length = std::strlen(request);
    return length != 0 && SendWithin(socket_.Get(), request, length, NowMs(), t.budgetMs,
                                     t.writeWaitMs) == ESend::Done;
}

bool CHttpSession::RcvResponse(const char* request, uint32_t address, uint16_t port, char* buffer,
                               size_t bufferSize, const char* filePath) {
    if (request == nullptr || buffer == nullptr || bufferSize == 0 || filePath == nullptr) {
        return false;
    }
    if (!SendForDownload(request, address, port)) {
        return false;
    }
    if (::strnlen(filePath, kMaxFilePath + 1) > kMaxFilePath) {
        Close();
        return false;
    }
    const compat::UniqueFd file(::open(filePath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file) {
        TraceError("CHttpSession::RcvResponse() cannot create the file %s\n", filePath);
        Close();
        return false;
    }
    return ReceiveBody(file.Get(), buffer, bufferSize, filePath, false);
}

bool CHttpSession::RcvResponseTo(const char* request, uint32_t address, uint16_t port, char* buffer,
                                 size_t bufferSize, int fd) {
    if (request == nullptr || buffer == nullptr || bufferSize == 0 || fd < 0) {
        return false;
    }
    if (!SendForDownload(request, address, port)) {
        return false;
    }
    return ReceiveBody(fd, buffer, bufferSize, "(descriptor)", true);
}

bool CHttpSession::ReceiveBody(int fd, char* buffer, size_t bufferSize, const char* filePath,
                               bool needOk) {
    const HttpTimings t = GetHttpTimings();
    // Until the head is complete the received bytes are kept at the start of buffer; after it,
    // each chunk goes to the file as it comes.
    size_t kept = 0;
    bool headFound = false;
    uint64_t contentLength = 0;
    uint64_t written = 0;
    bool complete = false;
    const uint64_t start = NowMs();
    while (!complete && NowMs() - start < t.budgetMs) {
        const compat::PollResult ready =
            compat::PollOne(socket_.Get(), POLLIN, static_cast<int64_t>(t.downloadReadWaitMs));
        if (ready != compat::PollResult::Ready) {
            const bool timedOut = ready == compat::PollResult::TimedOut;
            // "错误" in GBK, as the library's traces are.
            TraceError(
                "CHttpSession::RcvResponse() recv select \xB4\xED\xCE\xF3.nRet(select) = %d; "
                "nErr(WSAGetLastError) = %d\n",
                timedOut ? 0 : -1, timedOut ? 0 : errno);
            if (!timedOut) {
                break;
            }
            continue;
        }
        const size_t at = headFound ? 0 : kept;
        if (at >= bufferSize) {
            TraceError("CHttpSession::RcvResponse() the reply head does not fit %zu bytes\n",
                       bufferSize);
            break;
        }
        const ssize_t n = ::recv(socket_.Get(), buffer + at,
                                 std::min(kDownloadChunk, bufferSize - at), MSG_DONTWAIT);
        if (n < 0 && WouldBlock(errno)) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        const char* body = buffer;
        size_t bodyBytes = static_cast<size_t>(n);
        if (!headFound) {
            kept += static_cast<size_t>(n);
            size_t headLength = 0;
            if (!FindHead(std::string_view(buffer, kept), headLength, contentLength)) {
                continue;
            }
            headFound = true;
            if (needOk && !StatusIsOk(std::string_view(buffer, headLength))) {
                TraceError("CHttpSession::RcvResponse() the reply is no success\n");
                break;
            }
            body = buffer + headLength + kEmptyLine.size();
            bodyBytes = kept - headLength - kEmptyLine.size();
        }
        // Bytes beyond Content-Length are not part of the body.
        const size_t toWrite =
            static_cast<size_t>(std::min<uint64_t>(bodyBytes, contentLength - written));
        if (toWrite > 0) {
            if (!compat::WriteAll(fd, body, toWrite).Complete()) {
                TraceError("CHttpSession::RcvResponse() cannot write the file %s\n", filePath);
                break;
            }
            written += toWrite;
        }
        complete = written >= contentLength;
    }
    Close();
    if (!complete) {
        TraceError(
            "CHttpSession::RcvResponse() the reply body is incomplete: %llu of %llu "
            "bytes\n",
            static_cast<unsigned long long>(written),
            static_cast<unsigned long long>(contentLength));
    }
    return complete;
}
