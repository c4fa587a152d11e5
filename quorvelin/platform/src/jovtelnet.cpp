// The shell's connection side: the accept task on a loopback port, the reading task that serves
// the logged-in client and every connection still logging in, the output to the client, and the
// terminal window.
//
// An accepted connection is greeted at once and waits among the pending connections; it gets
// its first prompt a second later and must log in within the login time-out. Only once it has
// logged in does it become the shell's client, which closes the previous client: printed output
// and the log reach the logged-in client alone.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "compat/send_all.h"
#include "compat/socket.h"
#include "compat/tcp_listener.h"
#include "compat/telnet_filter.h"
#include "compat/unique_fd.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovscreen.h"
#include "jov/jovtelnet.h"
#include "src/jovcontext.h"
#include "src/jovtaskobj.h"
#include "src/jovsock.h"
#include "src/jovtelnet.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kFirstPort = 2500;
constexpr uint16_t kLastPort = 7999;
constexpr uint8_t kTaskPriority = 70;
constexpr uint32_t kDaemonStack = 20480;
constexpr uint32_t kEchoStack = 40960;
constexpr int kIdleWaitMs = 500;
constexpr auto kGreetWait = std::chrono::milliseconds(1000);
constexpr uint32_t kDefaultLoginTimeoutMs = 60000;
// Longest a print waits for the logged-in client while it takes nothing; then the client is
// dropped, so that a stalled client never holds up the log task.
constexpr int kSendStallMs = 2000;
// Longest the stop waits for the reading task busy with a command.
constexpr uint32_t kStopWaitMs = 2000;
constexpr int kShellExitWaitMs = 2000;
// Longest text the shell prints for a client still logging in.
constexpr size_t kSessionPrintLen = 256;

constexpr char kStarLine[] = "*===============================================================\n";
constexpr char kWelcome[] = "Welcome to use the telnet server.\n";

std::atomic<uint32_t> g_dwLoginTimeoutMs{kDefaultLoginTimeoutMs};

// The text as the client sees it: every "\n" followed by "\r".
std::string ToClientText(const char* data, size_t len) {
    std::string out;
    out.reserve(len + 8);
    for (size_t i = 0; i < len; ++i) {
        out += data[i];
        if (data[i] == '\n') {
            out += '\r';
        }
    }
    return out;
}

// One accepted client: its socket and its session. The socket closes with the last owner.
class CTeleConn {
public:
    CTeleConn(compat::UniqueFd fd, Clock::time_point accepted)
        : promptAt(accepted + kGreetWait),
          loginDeadline(accepted + std::chrono::milliseconds(g_dwLoginTimeoutMs.load())),
          m_fd(std::move(fd)) {
        session.conn = this;
    }
    CTeleConn(const CTeleConn&) = delete;
    CTeleConn& operator=(const CTeleConn&) = delete;

    int Fd() const { return m_fd.Get(); }
    // Ends the connection for the client and for the reading task; the descriptor stays valid
    // for whoever still holds the connection.
    void Shutdown() { shutdown(m_fd.Get(), SHUT_RDWR); }
    // Sends every byte, waiting while the client's window is full. False when the client is
    // gone or has taken nothing for stallMs.
    bool Send(const char* data, size_t len, int stallMs);

    CTeleSession session;
    // Owned by the reading task: when the first prompt is due, and until when the connection
    // may log in.
    const Clock::time_point promptAt;
    const Clock::time_point loginDeadline;
    bool prompted = false;

private:
    const compat::UniqueFd m_fd;
    std::mutex m_sendLock;
};

bool CTeleConn::Send(const char* data, size_t len, int stallMs) {
    std::lock_guard<std::mutex> lock(m_sendLock);
    return compat::SendAll(m_fd.Get(), data, len, {.stallMs = stallMs, .dontWait = true})
        .Complete();
}

// One reference to a task, given up with its holder.
class CTaskRef {
public:
    CTaskRef() = default;
    ~CTaskRef() { Reset(nullptr); }
    CTaskRef(CTaskRef&& other) noexcept : m_hTask(other.m_hTask) { other.m_hTask = nullptr; }
    CTaskRef& operator=(CTaskRef&& other) noexcept {
        if (this != &other) {
            Reset(other.m_hTask);
            other.m_hTask = nullptr;
        }
        return *this;
    }
    CTaskRef(const CTaskRef&) = delete;
    CTaskRef& operator=(const CTaskRef&) = delete;

    TASKHANDLE Get() const { return m_hTask; }
    void Reset(TASKHANDLE task) {
        if (m_hTask != nullptr) {
            JovTaskHandleClose(m_hTask);
        }
        m_hTask = task;
    }

private:
    TASKHANDLE m_hTask = nullptr;
};

// A task of the shell. The task list holds a reference of its own, given up by whoever takes
// the record out: the shell's stop once the task has ended, or JovQuit.
struct TShellTask {
    CTaskRef ref;
    TASKID id = 0;
    bool registered = false;
};

bool StartShellTask(JOVTASKENTRY entry, const char* name, const char* listName, uint32_t stack,
                    void* param, TShellTask* out) {
    TASKID tid = 0;
    TASKHANDLE task = JovTaskCreate(entry, name, kTaskPriority, stack, param, 0, &tid);
    if (task == nullptr) {
        return false;
    }
    JovTaskOf(task)->AddRef();
    const bool registered = JovCtx().m_tTaskList.Add(task, tid, listName) != 0;
    if (!registered) {
        JovTaskHandleClose(task);
    }
    out->ref.Reset(task);
    out->id = tid;
    out->registered = registered;
    return true;
}

// Waits for a task of the shell to end, at most ms; once it has ended, its record leaves the
// task list. A task that has not ended stays listed, so that JovQuit waits for it.
bool EndShellTask(TShellTask& t, uint32_t ms) {
    if (t.ref.Get() == nullptr || JovTaskWait(t.ref.Get(), ms) == 0) {
        return false;
    }
    if (t.registered && JovCtx().m_tTaskList.Remove(t.id)) {
        JovTaskHandleClose(t.ref.Get());
    }
    t.registered = false;
    return true;
}

// One run of the shell, from JovTelnetStart to JovTelnetStop. Its tasks hold it, so a task that
// outlives its stop never sees the next run.
struct CTeleRun {
    CTeleRun() = default;
    CTeleRun(const CTeleRun&) = delete;
    CTeleRun& operator=(const CTeleRun&) = delete;

    bool Quitting() const { return stop.load() || JovCtx().m_dwQuit.load() != 0; }
    // Waits up to ms, or until the stop.
    void Wait(int ms) const {
        pollfd p{stopFd.Get(), POLLIN, 0};
        if (poll(&p, 1, ms) < 0 && errno != EINTR) {
            JovTaskDelay(static_cast<uint32_t>(ms));
        }
    }
    static void Signal(const compat::UniqueFd& fd) {
        const uint64_t one = 1;
        if (write(fd.Get(), &one, sizeof(one)) < 0) {
            // The counter is already far from zero: the reader wakes anyway.
        }
    }

    std::atomic<bool> stop{false};
    // Readable from the stop on.
    compat::UniqueFd stopFd;
    // Readable while the accept task has handed over connections the reading task has not yet
    // looked at.
    compat::UniqueFd changeFd;
    // Accepted connections that have not logged in (under the shell lock).
    std::vector<std::shared_ptr<CTeleConn>> pending;
    // The reading task; set by the accept task under the shell lock, ended by the stop.
    TShellTask echo;
};

// The shell: its current run and the logged-in client, each under the lock.
struct TTeleShell {
    std::mutex lock;
    std::shared_ptr<CTeleRun> run;
    std::shared_ptr<CTeleConn> conn;
    std::atomic<uint16_t> port{0};
    // Start and stop of the shell exclude each other.
    std::mutex lifeLock;
    TShellTask daemon;
    // The terminal window of JovShellStart.
    std::mutex shellLock;
    pid_t shellPid = -1;
};

TTeleShell& Shell() {
    static TTeleShell shell;
    return shell;
}

std::shared_ptr<CTeleRun> CurrentRun() {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> lock(sh.lock);
    return sh.run;
}

std::shared_ptr<CTeleConn> CurrentConn() {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> lock(sh.lock);
    return sh.conn;
}

bool IsCurrentConn(const CTeleConn* conn) {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> lock(sh.lock);
    return sh.conn.get() == conn;
}

// Makes conn the client (null: none) and ends the previous one.
void ReplaceConn(std::shared_ptr<CTeleConn> conn) {
    std::shared_ptr<CTeleConn> old;
    {
        TTeleShell& sh = Shell();
        std::lock_guard<std::mutex> lock(sh.lock);
        old = std::move(sh.conn);
        sh.conn = std::move(conn);
    }
    if (old) {
        old->Shutdown();
    }
}

// Ends conn, the logged-in client or a pending connection of run.
void DropConn(CTeleRun* run, const CTeleConn* conn) {
    std::shared_ptr<CTeleConn> dropped;
    {
        TTeleShell& sh = Shell();
        std::lock_guard<std::mutex> lock(sh.lock);
        if (sh.conn.get() == conn) {
            dropped = std::move(sh.conn);
        } else if (run != nullptr) {
            auto it = std::find_if(run->pending.begin(), run->pending.end(),
                                   [conn](const auto& p) { return p.get() == conn; });
            if (it != run->pending.end()) {
                dropped = std::move(*it);
                run->pending.erase(it);
            }
        }
    }
    if (dropped) {
        dropped->Shutdown();
    }
}

// Sends to the logged-in client with every "\n" as "\n\r". False when there is no client.
bool SendText(const char* text) {
    std::shared_ptr<CTeleConn> conn = CurrentConn();
    if (!conn) {
        return false;
    }
    const std::string out = ToClientText(text, std::strlen(text));
    if (!conn->Send(out.data(), out.size(), kSendStallMs)) {
        DropConn(nullptr, conn.get());
    }
    return true;
}

void ScreenSink(const char* text, uint32_t len, void* ctx) {
    (void)len;
    (void)ctx;
    TelePrint(text);
}

// Listens on 127.0.0.1, on the given port or else the first free one from 2500 to 7999, without
// address reuse so that a port in use is passed over.
compat::UniqueFd OpenListenerOnFreePort(uint16_t port, uint16_t* bound) {
    return compat::ListenOnFirstFreePort(
        port, kFirstPort, kLastPort,
        [](uint16_t p) { return JovPassiveTcp(htonl(INADDR_LOOPBACK), p, false); }, bound);
}

void StartEchoTask(CTeleRun& run) {
    TShellTask echo;
    if (!StartShellTask(TeleSockEcho, "TeleSockEcho", "TeleSockEcho", kEchoStack, nullptr, &echo)) {
        JovLog(1, "Jov: create task TeleSockEcho fail\n");
        return;
    }
    std::lock_guard<std::mutex> lock(Shell().lock);
    run.echo = std::move(echo);
}

// Accepts one connection, greets it and hands it to the reading task, which prompts it and
// waits for its login. Nothing here waits for the client.
void Accept(CTeleRun& run, int listenFd) {
    compat::UniqueFd fd(compat::MoveAboveStdio(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC)));
    if (run.Quitting()) {
        return;
    }
    if (!fd) {
        // Out of descriptors and the like: wait a little before the next try.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
            run.Wait(kIdleWaitMs);
        }
        return;
    }
    auto conn = std::make_shared<CTeleConn>(std::move(fd), Clock::now());
    std::string greeting(reinterpret_cast<const char*>(compat::telnet::kShellOptions),
                         sizeof(compat::telnet::kShellOptions));
    for (const char* line : {kStarLine, kWelcome, kStarLine}) {
        greeting += ToClientText(line, std::strlen(line));
    }
    // A fresh connection takes a few dozen bytes at once; one that does not is not kept.
    if (!conn->Send(greeting.data(), greeting.size(), 0)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(Shell().lock);
        run.pending.push_back(std::move(conn));
    }
    CTeleRun::Signal(run.changeFd);
}

// Shows the first prompt of pending connections that are due and drops those whose login time
// is up. The time until the next of these, at most kIdleWaitMs.
int ServePending(CTeleRun& run, const std::vector<std::shared_ptr<CTeleConn>>& conns) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + std::chrono::milliseconds(kIdleWaitMs);
    for (const auto& conn : conns) {
        if (IsCurrentConn(conn.get())) {
            continue;
        }
        if (now >= conn->loginDeadline) {
            DropConn(&run, conn.get());
            continue;
        }
        next = std::min(next, conn->loginDeadline);
        if (!conn->prompted) {
            if (now >= conn->promptAt) {
                conn->prompted = true;
                CTeleSessionScope scope(conn->session);
                PromptShow();
            } else {
                next = std::min(next, conn->promptAt);
            }
        }
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<int64_t>(wait + 1, 0, kIdleWaitMs));
}

// The connections the reading task serves: the logged-in client and the pending ones.
std::vector<std::shared_ptr<CTeleConn>> ServedConns(const CTeleRun& run) {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> lock(sh.lock);
    std::vector<std::shared_ptr<CTeleConn>> conns = run.pending;
    if (sh.conn) {
        conns.push_back(sh.conn);
    }
    return conns;
}

void DrainCounter(int fd) {
    uint64_t count = 0;
    if (read(fd, &count, sizeof(count)) < 0) {
        // Nothing was waiting.
    }
}

// Takes one byte from a readable connection into its session.
void ReadByte(CTeleRun& run, const std::shared_ptr<CTeleConn>& conn) {
    unsigned char byte = 0;
    const ssize_t got = recv(conn->Fd(), &byte, 1, MSG_DONTWAIT);
    if (got == 1) {
        CTeleSessionScope scope(conn->session);
        TeleInputByte(conn->session, byte);
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // The client closed, or the connection failed.
    DropConn(&run, conn.get());
}

}  // namespace

void TeleCloseSession(CTeleSession& session) {
    if (session.conn != nullptr) {
        auto* conn = static_cast<CTeleConn*>(session.conn);
        if (IsCurrentConn(conn)) {
            DropConn(nullptr, conn);
        } else {
            conn->Shutdown();
        }
    }
    session.userMatched = false;
    session.loginState = JOV_TELE_WAIT_USER;
}

void TeleSessionWrite(const char* data, size_t len) {
    if (data == nullptr || len == 0) {
        return;
    }
    auto* conn = static_cast<CTeleConn*>(TeleCurrentSession().conn);
    if (conn == nullptr || IsCurrentConn(conn)) {
        TeleCmdEcho(data, static_cast<uint32_t>(len));
        return;
    }
    // A connection still logging in reads only what its own typing brings; one that does not
    // take these few bytes at once is ended.
    const std::string out = ToClientText(data, len);
    if (!conn->Send(out.data(), out.size(), 0)) {
        conn->Shutdown();
    }
}

void TeleSessionPrintf(const char* fmt, ...) {
    char text[kSessionPrintLen];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (n > 0) {
        TeleSessionWrite(text, std::min<size_t>(static_cast<size_t>(n), sizeof(text) - 1));
    }
}

void TeleSessionLoggedIn() {
    auto* conn = static_cast<CTeleConn*>(TeleCurrentSession().conn);
    if (conn == nullptr) {
        return;  // the local session has no client to promote
    }
    std::shared_ptr<CTeleConn> promoted;
    std::shared_ptr<CTeleConn> old;
    {
        TTeleShell& sh = Shell();
        std::lock_guard<std::mutex> lock(sh.lock);
        if (!sh.run) {
            return;
        }
        auto& pending = sh.run->pending;
        auto it = std::find_if(pending.begin(), pending.end(),
                               [conn](const auto& p) { return p.get() == conn; });
        if (it == pending.end()) {
            return;
        }
        promoted = std::move(*it);
        pending.erase(it);
        old = std::move(sh.conn);
        sh.conn = std::move(promoted);
    }
    if (old) {
        old->Shutdown();
    }
    JovResumeScrnLog();
}

BOOL JovTelnetStart(uint16_t port) {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> life(sh.lifeLock);
    if (CurrentRun()) {
        return 1;  // still running after a start-up that failed later on
    }
    auto run = std::make_shared<CTeleRun>();
    run->stopFd.Reset(compat::MoveAboveStdio(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
    run->changeFd.Reset(compat::MoveAboveStdio(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
    if (!run->stopFd || !run->changeFd) {
        return 0;
    }
    TeleLoadCredentialsFromEnv();
    sh.port = 0;
    {
        std::lock_guard<std::mutex> lock(sh.lock);
        sh.run = run;
    }
    jov::SetScreenSink(&ScreenSink, nullptr);

    if (!StartShellTask(JovTeleDaemon, "JovTeleDaemon", "JovTeleDeamon", kDaemonStack,
                        reinterpret_cast<void*>(static_cast<uintptr_t>(port)), &sh.daemon)) {
        std::lock_guard<std::mutex> lock(sh.lock);
        sh.run.reset();
        return 0;
    }
    return 1;
}

void JovTelnetStop() {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> life(sh.lifeLock);
    std::shared_ptr<CTeleRun> run = CurrentRun();
    if (!run) {
        return;
    }
    run->stop = true;
    CTeleRun::Signal(run->stopFd);

    // The daemon never blocks for long: it ends at once. Once it has, the reading task is known.
    EndShellTask(sh.daemon, JOV_WAIT_FOREVER);
    sh.daemon = {};

    // The reading task may be running a command; a stop that the command itself asked for, or
    // a command that does not return, leaves the task to end by itself (JovQuit still waits for
    // it, and the run it holds lets go of its handle when it ends).
    if (run->echo.id != JovTaskSelfID()) {
        EndShellTask(run->echo, kStopWaitMs);
    }

    ReplaceConn(nullptr);
    std::vector<std::shared_ptr<CTeleConn>> pending;
    {
        std::lock_guard<std::mutex> lock(sh.lock);
        pending.swap(run->pending);
        sh.run.reset();
    }
    for (const auto& conn : pending) {
        conn->Shutdown();
    }
    sh.port = 0;
    JovShellExit();
}

uint16_t JovTelnetPort() {
    return Shell().port.load();
}

void JovTeleSetLoginTimeout(uint32_t ms) {
    g_dwLoginTimeoutMs.store(ms);
}

extern "C" {

void* JovTeleDaemon(void* param) {
    const auto port = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(param));
    std::shared_ptr<CTeleRun> run = CurrentRun();
    if (!run) {
        return nullptr;
    }
    uint16_t bound = 0;
    const compat::UniqueFd listener = OpenListenerOnFreePort(port, &bound);
    if (!listener) {
        // No port: the shell stays unavailable until the stop.
        while (!run->Quitting()) {
            run->Wait(kIdleWaitMs);
        }
        return nullptr;
    }
    Shell().port = bound;
    StartEchoTask(*run);

    while (!run->Quitting()) {
        pollfd fds[2] = {{listener.Get(), POLLIN, 0}, {run->stopFd.Get(), POLLIN, 0}};
        const int n = poll(fds, 2, kIdleWaitMs);
        if (run->Quitting()) {
            break;
        }
        if (n > 0 && (fds[0].revents & POLLIN) != 0) {
            Accept(*run, listener.Get());
        }
    }
    return nullptr;
}

void* TeleSockEcho(void* param) {
    (void)param;
    std::shared_ptr<CTeleRun> run = CurrentRun();
    if (!run) {
        return nullptr;
    }
    std::vector<pollfd> fds;
    while (!run->Quitting()) {
        std::vector<std::shared_ptr<CTeleConn>> conns = ServedConns(*run);
        const int waitMs = ServePending(*run, conns);
        fds.assign({{run->stopFd.Get(), POLLIN, 0}, {run->changeFd.Get(), POLLIN, 0}});
        for (const auto& conn : conns) {
            fds.push_back({conn->Fd(), POLLIN, 0});
        }
        const int n = poll(fds.data(), fds.size(), waitMs);
        if (run->Quitting()) {
            break;
        }
        if (n <= 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            DrainCounter(run->changeFd.Get());
        }
        for (size_t i = 0; i < conns.size(); ++i) {
            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ReadByte(*run, conns[i]);
            }
        }
    }
    return nullptr;
}

BOOL TelePrint(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    return SendText(text) ? 1 : 0;
}

void TeleCmdEcho(const char* data, uint32_t len) {
    if (data == nullptr || len == 0) {
        return;
    }
    JovCtx().m_tLogSys.Put(JOV_LOG_KIND_PRINT, 1, 0, data, len);
}

void TeleSendCmd(uint8_t cmd, uint8_t option) {
    const char bytes[3] = {static_cast<char>(compat::telnet::IAC), static_cast<char>(cmd),
                           static_cast<char>(option)};
    TeleCmdEcho(bytes, sizeof(bytes));
}

void PromptShow(void) {
    switch (TeleCurrentSession().loginState.load()) {
        case JOV_TELE_WAIT_USER:
            TeleSessionWrite("Username:", 9);
            return;
        case JOV_TELE_WAIT_PASSWORD:
            TeleSessionWrite("Password:", 9);
            return;
        case JOV_TELE_LOGGED_IN:
            break;
        default:
            JovLog(1, "Jov Telnet Prompt State error!\n");
            return;
    }
    std::string name = TelePromptName();
    if (name.empty()) {
        char path[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n <= 0) {
            TeleSessionWrite("\n", 1);
            return;
        }
        path[n] = '\0';
        name = GetBaseModName(path);
    }
    name += "->";
    TeleSessionWrite(name.data(), name.size());
}

void JovShellStart(void) {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> lock(sh.shellLock);
    if (sh.shellPid > 0) {
        return;  // the window is open already
    }
    // A terminal window running the telnet client on the shell's loopback port.
    std::string term = "x-terminal-emulator";
    std::string dashE = "-e";
    std::string telnet = "telnet";
    std::string host = "127.0.0.1";
    std::string port = std::to_string(JovTelnetPort());
    char* argv[] = {term.data(), dashE.data(), telnet.data(), host.data(), port.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, term.c_str(), nullptr, nullptr, argv, environ) != 0) {
        JovLog(1, "Jov: create process for shell failed.\n");
        return;
    }
    sh.shellPid = pid;
}

void JovShellExit(void) {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> lock(sh.shellLock);
    const pid_t pid = sh.shellPid;
    if (pid <= 0) {
        return;
    }
    sh.shellPid = -1;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
        return;  // it has ended already
    }
    kill(pid, SIGTERM);
    for (int waited = 0; waited < kShellExitWaitMs; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            return;
        }
        JovTaskDelay(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // extern "C"
