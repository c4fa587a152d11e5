// The telnet debug shell: one client at a time on a loopback port, a telnet option filter, a
// line editor, and the output path that every print of the library takes.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/telnet_filter.h"
#include "compat/unique_fd.h"
#include "core/os/osshell.h"
#include "core/os/ostask.h"
#include "vopkit/osapi.h"

// Serves one telnet client at a time from a single thread that telnetInit starts and telnetEnd
// stops. Each cycle polls the listening and client sockets, and a received byte passes through the
// option filter to the line editor, which runs the finished line on that same thread. Output may
// come from other threads: OsApi_TelePrint expands line ends and telSend sends directly or queues
// what the client does not take, which later cycles flush. The output lock guards the queue and
// the closing of the client, while the atomic client socket allows a quick check before the lock
// is taken.
extern char** environ;

namespace {

constexpr uint16_t kFirstPort = 2500;
constexpr uint16_t kLastPort = 7999;
constexpr size_t kOutBufSize = 2048;
constexpr uint32_t kRetryMs = 50;
// Used twice: as the number of receive attempts, and times kRetryMs as the send stall limit, 3 *
// 50 = 150 ms.
constexpr int kTries = 3;
constexpr int kPollMs = 100;
constexpr uint32_t kShellStack = 409600;
constexpr uint8_t kShellPriority = 50;
constexpr size_t kPromptLen = 21;

constexpr char kStarLine[] = "*===============================================================\n";
// "Welcome to the Telnet server." in GBK, as the shell has always greeted.
constexpr char kWelcome[] =
    "\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3 Telnet \xB7\xFE\xCE\xF1\xC6\xF7\xA1\xA3\n";

// The shell's state, one per process. The line and the filter need no lock, because the shell
// thread alone works on them while it runs; outBuf and outLen are shared with printing threads.
struct TShell {
    bool everStarted = false;
    uint16_t port = 0;
    std::atomic<OS_SOCKET> listenSock{-1};
    std::atomic<OS_SOCKET> client{-1};
    std::string line;
    char prompt[kPromptLen + 1] = {};
    char outBuf[kOutBufSize] = {};
    size_t outLen = 0;
    std::atomic<bool> stop{false};
    OS_TASK thread = nullptr;
    uint32_t threadId = 0;
    OS_SEM outLock = nullptr;
    compat::telnet::OptionFilter filter;
};
TShell g_sh;

// Remembers whether the take succeeded, so that the give stays paired with it; with no semaphore,
// as before telnetInit, nothing is taken or given back.
class COutLock {
public:
    COutLock() : m_bHeld(g_sh.outLock != nullptr && OsApi_SemTake(g_sh.outLock) == 1) {}
    ~COutLock() {
        if (m_bHeld) {
            OsApi_SemGive(g_sh.outLock);
        }
    }
    COutLock(const COutLock&) = delete;
    COutLock& operator=(const COutLock&) = delete;

private:
    bool m_bHeld;
};

// Closes the client socket; the caller holds the output lock.
void CloseClientLocked() {
    // The shared value becomes -1 before the close, so a later load cannot pick up a descriptor
    // number that is already closed.
    const OS_SOCKET c = g_sh.client.exchange(-1);
    if (c >= 0) {
        close(c);
    }
    // Unsent bytes belong to the client that is gone and must not reach the next one.
    g_sh.outLen = 0;
}

// Sends what the client takes within three waits of 50 ms without progress. Returns the bytes
// sent (the rest waits in the output buffer), or -1 on a send error.
ssize_t SendSome(OS_SOCKET sock, const char* data, size_t len) {
    const compat::SendResult r =
        compat::SendAll(sock, data, len, {.stallMs = kTries * kRetryMs, .dontWait = true});
    // These errors mean a slow client, not a lost one, so the partial count, possibly 0, is
    // returned and the connection stays.
    if (!r.Complete() && r.error != EAGAIN && r.error != EWOULDBLOCK && r.error != ENOBUFS) {
        return -1;
    }
    return static_cast<ssize_t>(r.sent);
}

// Takes the output lock itself, so PollCycle gives its own back before calling. The client is read
// again here because it may have been closed since the poll.
void Flush() {
    COutLock lock;
    const OS_SOCKET c = g_sh.client.load();
    if (c < 0 || g_sh.outLen == 0) {
        return;
    }
    const ssize_t n = SendSome(c, g_sh.outBuf, g_sh.outLen);
    if (n < 0) {
        CloseClientLocked();
        return;
    }
    // The regions can overlap, hence memmove. With 500 bytes queued and 200 sent, bytes 200 to 499
    // move to the front and outLen becomes 300.
    std::memmove(g_sh.outBuf, g_sh.outBuf + n, g_sh.outLen - static_cast<size_t>(n));
    g_sh.outLen -= static_cast<size_t>(n);
}

// Bypasses the line-end expansion of OsApi_TelePrint, for echoes and option bytes that must go out
// unchanged.
void SendRaw(const char* data, size_t len) {
    telSend(data, static_cast<int>(len));
}

void PromptShow() {
    char text[64];
    if (g_sh.prompt[0] != '\0') {
        std::snprintf(text, sizeof(text), "%s->", g_sh.prompt);
    } else {
        // The program's file name without folder and extension.
        std::string prog = program_invocation_short_name;
        // Cuts at the first dot: "tool.v2.bin" shows as "tool->". A name without a dot is kept
        // whole, and one that starts with a dot leaves nothing and falls back to "#".
        prog = prog.substr(0, prog.find('.'));
        if (!prog.empty()) {
            std::snprintf(text, sizeof(text), "%s->", prog.c_str());
        } else {
            std::snprintf(text, sizeof(text), "#");
        }
    }
    OsApi_TelePrint(text);
}

void RunLine() {
    if (!g_sh.line.empty()) {
        OsRunCmdLine(g_sh.line);
    }
    g_sh.line.clear();
    // The command, or a failed print in it, may have closed the client.
    if (g_sh.client.load() >= 0) {
        PromptShow();
    }
}

void LineEditor(unsigned char c) {
    if (c == 8 || c == 127) {
        // On an empty line nothing is sent, so the prompt cannot be erased.
        if (!g_sh.line.empty()) {
            SendRaw("\b \b", 3);
            g_sh.line.pop_back();
        }
        return;
    }
    // CR runs the line, so dropping LF keeps a CR LF pair from running it twice.
    if (c == '\n') {
        return;
    }
    if (c == '\r') {
        SendRaw("\r\n", 2);
        RunLine();
        return;
    }
    const char ch = static_cast<char>(c);
    SendRaw(&ch, 1);
    // A character that arrives at a full line is echoed but not stored, and the line runs as if
    // Enter had been pressed.
    if (g_sh.line.size() < OS_LINE_LEN) {
        g_sh.line.push_back(ch);
        return;
    }
    SendRaw("\r\n", 2);
    RunLine();
}

// Swallows telnet commands and option negotiations; typed bytes go on to the line editor.
void Filter(unsigned char c) {
    if (g_sh.filter.Typed(c)) {
        LineEditor(c);
    }
}

// Takes one byte per cycle; further bytes stay in the socket and make the next poll return at
// once.
void ReadOneByte(OS_SOCKET c) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        unsigned char b = 0;
        const ssize_t n = recv(c, &b, 1, MSG_DONTWAIT);
        if (n == 1) {
            Filter(b);
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            OsApi_TaskDelay(kRetryMs);
            continue;
        }
        // Reached when the peer has closed (0 bytes) or on a lasting error; running out of
        // attempts leaves the client connected.
        OsShellCloseClient();
        return;
    }
}

void Accept() {
    const OS_SOCKET s = accept4(g_sh.listenSock.load(), nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) {
        std::printf("telAccept: accept Error[%d]\n", errno);
        std::fflush(stdout);
        return;
    }
    {
        // The old client is closed and the new one stored under one hold of the lock, so no print
        // can fall between the two steps.
        COutLock lock;
        CloseClientLocked();
        g_sh.client.store(s);
    }
    // A half-received option sequence or half-typed line of the previous client must not carry
    // over.
    g_sh.filter = {};
    g_sh.line.clear();
    int on = 1;
    if (ioctl(s, FIONBIO, &on) != 0) {
        std::printf("cannot set telnet client socket no block, socket:%d, errno:%d\n", s, errno);
        std::fflush(stdout);
    }
    SendRaw(reinterpret_cast<const char*>(compat::telnet::kShellOptions),
            sizeof(compat::telnet::kShellOptions));
    OsApi_TelePrint(kStarLine);
    OsApi_TelePrint(kWelcome);
    OsApi_TelePrint(kStarLine);
    PromptShow();
}

uint16_t PollCycle() {
    const OS_SOCKET ls = g_sh.listenSock.load();
    if (ls < 0) {
        return OSAPI_ERR_NO_LISTEN;
    }
    const OS_SOCKET c = g_sh.client.load();
    bool wantWrite = false;
    {
        // Held just for this read, so that printing threads are not blocked while poll waits.
        COutLock lock;
        wantWrite = g_sh.outLen > 0;
    }
    // POLLOUT is asked for only when bytes are queued; an idle socket is normally writable and
    // would make poll return without waiting.
    pollfd fds[2] = {{ls, POLLIN, 0},
                     {c, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
    const int n = poll(fds, c >= 0 ? 2 : 1, kPollMs);
    if (n < 0) {
        if (errno != EINTR) {
            OsApi_TelePrint("asflib select error\n");
        }
        return OSAPI_OK;
    }
    if (n == 0) {
        return OSAPI_OK;
    }
    if (c >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        int avail = 0;
        // A readable TCP socket with no bytes available signals the end of the stream.
        if (ioctl(c, FIONREAD, &avail) != 0 || avail <= 0) {
            OsShellCloseClient();
        } else {
            ReadOneByte(c);
        }
    }
    if (c >= 0 && (fds[1].revents & POLLOUT)) {
        Flush();
    }
    // Comes last, since accepting replaces the client that the events above refer to.
    if (fds[0].revents & POLLIN) {
        Accept();
    }
    return OSAPI_OK;
}

void* ShellThread(void*) {
    TThreadInfo info{};
    std::snprintf(info.name, sizeof(info.name), "Telnet--Thread");
    info.threadId = OsApi_TaskSelfID();
    OsApi_AddThreadInfo(&info);
    while (!g_sh.stop.load()) {
        if (PollCycle() == OSAPI_ERR_NO_LISTEN) {
            OsApi_TaskDelay(kPollMs);
        }
    }
    return nullptr;
}

void LaunchClient() {
    // A terminal window running the telnet client on the shell's port.
    const std::string port = std::to_string(g_sh.port);
    char term[] = "x-terminal-emulator";
    char dashE[] = "-e";
    char telnet[] = "telnet";
    char host[] = "localhost";
    std::string portArg = port;
    char* argv[] = {term, dashE, telnet, host, portArg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, term, nullptr, nullptr, argv, environ) != 0) {
        std::printf("Jov: create process for shell failed.\n");
        std::fflush(stdout);
    }
}

}  // namespace

OS_SOCKET OsShellListenSocket() {
    return g_sh.listenSock.load();
}

uint16_t OsShellPort() {
    return g_sh.port;
}

void OsShellCloseClient() {
    COutLock lock;
    CloseClientLocked();
}

extern "C" {

// The thread starts last because it uses the socket and the lock. After a semaphore or thread
// error the listening socket stays in g_sh, and telnetEnd closes it.
uint16_t telnetInit(uint8_t openClient, uint16_t port) {
    if (!g_sh.everStarted) {
        g_sh.everStarted = true;
        g_sh.listenSock = -1;
        g_sh.client = -1;
        g_sh.line.clear();
        g_sh.outLen = 0;
    }
    // Left set by an earlier telnetEnd, the flag would end the new thread at once.
    g_sh.stop = false;
    // Only the loopback interface: the shell runs code for whoever connects.
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    uint16_t bound = 0;
    compat::UniqueFd sock = compat::ListenOnFirstFreePort(
        port, kFirstPort, kLastPort,
        [loopback](uint16_t p) {
            compat::UniqueFd fd(OsApi_TcpOpen(loopback, p));
            // A failed listen yields an empty descriptor, the same result as a failed bind.
            if (fd && OsApi_TcpListen(fd.Get(), 1) != OSAPI_OK) {
                fd.Reset();
            }
            return fd;
        },
        &bound);
    if (!sock) {
        return OSAPI_ERR_NO_PORT;
    }
    g_sh.port = bound;
    g_sh.listenSock = sock.Release();
    if (!OsApi_SemBCreate(&g_sh.outLock)) {
        g_sh.outLock = nullptr;
        return OSAPI_ERR_SEM;
    }
    uint32_t tid = 0;
    g_sh.thread = OsApi_TaskCreate(ShellThread, "Telnet--Thread", kShellPriority, kShellStack,
                                   nullptr, 0, &tid);
    if (g_sh.thread == nullptr) {
        return OSAPI_ERR_THREAD;
    }
    g_sh.threadId = tid;
    if (openClient != 0) {
        OsApi_TaskDelay(1000);
        LaunchClient();
    }
    return OSAPI_OK;
}

// Waits for the shell thread before releasing what that thread uses, so it belongs on another
// thread; a command still running delays it.
uint16_t telnetEnd(void) {
    g_sh.stop = true;
    if (g_sh.thread != nullptr) {
        OsApi_DelThreadInfo(g_sh.threadId);
        OsApi_TaskWaitEnd(g_sh.thread);
        OsApi_TaskHandleClose(g_sh.thread);
        g_sh.thread = nullptr;
        g_sh.threadId = 0;
    }
    {
        // The inner scope gives the lock back before its semaphore is deleted.
        COutLock lock;
        CloseClientLocked();
    }
    if (g_sh.outLock != nullptr) {
        OsApi_SemDelete(g_sh.outLock);
        g_sh.outLock = nullptr;
    }
    const OS_SOCKET ls = g_sh.listenSock.exchange(-1);
    if (ls >= 0) {
        OsApi_SockClose(ls);
    }
    g_sh.port = 0;
    g_sh.line.clear();
    g_sh.outLen = 0;
    return OSAPI_OK;
}

uint16_t telSend(const char* data, int len) {
    if (g_sh.client.load() < 0) {
        return OSAPI_ERR_NO_CLIENT;
    }
    if (data == nullptr) {
        return OSAPI_ERR_NULL_TEXT;
    }
    if (len <= 0) {
        return OSAPI_OK;
    }
    COutLock lock;
    // Checked again because the client may have been closed while this thread waited for the lock.
    const OS_SOCKET c = g_sh.client.load();
    if (c < 0) {
        return OSAPI_ERR_NO_CLIENT;
    }
    size_t done = 0;
    const size_t total = static_cast<size_t>(len);
    // With bytes already queued, a direct send would overtake them.
    if (g_sh.outLen == 0) {
        const ssize_t n = SendSome(c, data, total);
        if (n < 0) {
            CloseClientLocked();
            return OSAPI_ERR_SEND;
        }
        done = static_cast<size_t>(n);
    }
    const size_t rest = total - done;
    if (rest == 0) {
        return OSAPI_OK;
    }
    // The rest is queued whole or not at all: with 1800 bytes waiting, 248 are free and a rest of
    // 300 is refused. Part of the data may already have been sent by then.
    if (rest > kOutBufSize - g_sh.outLen) {
        return OSAPI_ERR_BUF_FULL;
    }
    std::memcpy(g_sh.outBuf + g_sh.outLen, data + done, rest);
    g_sh.outLen += rest;
    return OSAPI_OK;
}

// The lock is taken per piece, so long texts from two threads can interleave at piece boundaries.
// The first failing piece ends the call and the remaining text is dropped.
uint16_t OsApi_TelePrint(const char* text) {
    if (text == nullptr || g_sh.client.load() < 0) {
        return OSAPI_ERR_NO_CLIENT;
    }
    // Every CR and every LF goes out as CR LF, in pieces of up to 256 bytes.
    char piece[256];
    size_t len = 0;
    uint16_t result = OSAPI_OK;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            piece[len++] = '\r';
            piece[len++] = '\n';
        } else {
            piece[len++] = *p;
        }
        // A character adds at most two bytes, so from 253 the length reaches 255 at most and stays
        // inside the 256-byte piece.
        if (len >= 254) {
            result = telSend(piece, static_cast<int>(len));
            if (result != OSAPI_OK) {
                return result;
            }
            len = 0;
        }
    }
    if (len > 0) {
        result = telSend(piece, static_cast<int>(len));
    }
    return result;
}

// Accepts up to 21 characters, which leaves room for the closing zero; a longer text returns 0 and
// keeps the old prompt. An empty text brings back the prompt made from the program name.
int OsApi_SetPrompt(const char* text) {
    if (text == nullptr || std::strlen(text) > kPromptLen) {
        return 0;
    }
    std::strcpy(g_sh.prompt, text);
    return 1;
}

}  // extern "C"
