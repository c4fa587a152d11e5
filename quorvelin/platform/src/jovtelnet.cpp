// The shell's connection side: the accept task on a loopback port, the reading task with the
// option filter and the line editor, the output to the client, and the terminal window.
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

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "compat/socket.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovscreen.h"
#include "jov/jovtelnet.h"
#include "jovcontext.h"
#include "jovtaskobj.h"
#include "jovtelnet.h"

extern char** environ;

namespace {

constexpr uint16_t kFirstPort = 2500;
constexpr uint16_t kLastPort = 7999;
constexpr int kBacklog = 15;
constexpr uint8_t kTaskPriority = 70;
constexpr uint32_t kDaemonStack = 20480;
constexpr uint32_t kEchoStack = 40960;
constexpr int kIdleWaitMs = 500;
constexpr int kGreetWaitMs = 1000;
// Longest a print waits for a client that takes nothing; then the client is dropped, so that
// a stalled client never holds up the log task.
constexpr int kSendStallMs = 2000;
// Longest the stop waits for the reading task busy with a command.
constexpr uint32_t kStopWaitMs = 2000;
constexpr int kShellExitWaitMs = 2000;
constexpr uint32_t kMaxSubNegBytes = 100;

constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WILL = 251;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
constexpr unsigned char OPT_ECHO = 1;
constexpr unsigned char OPT_SGA = 3;
constexpr unsigned char OPT_LFLOW = 33;
constexpr unsigned char OPT_LINEMODE = 34;

enum : int { FILTER_NORMAL = 0, FILTER_OPTION = 1, FILTER_SUBNEG = 2 };

constexpr char kStarLine[] = "*===============================================================\n";
constexpr char kWelcome[] = "Welcome to use the telnet server.\n";

// One accepted client: its socket and its session. The socket closes with the last owner.
class CTeleConn {
public:
    explicit CTeleConn(int fd) : m_fd(fd) { session.conn = this; }
    ~CTeleConn() { close(m_fd); }
    CTeleConn(const CTeleConn&) = delete;
    CTeleConn& operator=(const CTeleConn&) = delete;

    int Fd() const { return m_fd; }
    // Ends the connection for the client and for the reading task; the descriptor stays valid
    // for whoever still holds the connection.
    void Shutdown() { shutdown(m_fd, SHUT_RDWR); }
    // Sends every byte, waiting while the client's window is full. False when the client is
    // gone or has taken nothing for kSendStallMs.
    bool Send(const char* data, size_t len);

    CTeleSession session;

private:
    const int m_fd;
    std::mutex m_sendLock;
};

bool CTeleConn::Send(const char* data, size_t len) {
    std::lock_guard<std::mutex> lock(m_sendLock);
    size_t sent = 0;
    while (sent < len) {
        const ssize_t n = send(m_fd, data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (compat::PollOne(m_fd, POLLOUT, kSendStallMs) == compat::PollResult::Ready) {
                continue;
            }
        }
        return false;
    }
    return true;
}

// One run of the shell, from JovTelnetStart to JovTelnetStop. Its tasks hold it, so a task that
// outlives its stop never sees the next run.
struct CTeleRun {
    CTeleRun() = default;
    ~CTeleRun() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }
    CTeleRun(const CTeleRun&) = delete;
    CTeleRun& operator=(const CTeleRun&) = delete;

    bool Quitting() const { return stop.load() || JovCtx().m_dwQuit.load() != 0; }
    // Waits up to ms, or until the stop.
    void Wait(int ms) const {
        pollfd p{wakeFd, POLLIN, 0};
        if (poll(&p, 1, ms) < 0 && errno != EINTR) {
            JovTaskDelay(static_cast<uint32_t>(ms));
        }
    }
    void Wake() const {
        const uint64_t one = 1;
        if (write(wakeFd, &one, sizeof(one)) < 0) {
            // The counter is already far from zero: the stop is visible anyway.
        }
    }

    std::atomic<bool> stop{false};
    int wakeFd = -1;
    // The reading task, set by the daemon (under the shell lock).
    TASKHANDLE echoTask = nullptr;
    TASKID echoId = 0;
    bool echoRegistered = false;
    // The stop could not wait for the reading task: it releases its handles itself.
    bool echoOrphaned = false;
};

// The shell: its current run and the current client, each under the lock.
struct TTeleShell {
    std::mutex lock;
    std::shared_ptr<CTeleRun> run;
    std::shared_ptr<CTeleConn> conn;
    std::atomic<uint16_t> port{0};
    // Start and stop of the shell exclude each other.
    std::mutex lifeLock;
    TASKHANDLE daemonTask = nullptr;
    TASKID daemonId = 0;
    bool daemonRegistered = false;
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

// Ends conn when it is still the client.
void DropConn(const std::shared_ptr<CTeleConn>& conn) {
    {
        TTeleShell& sh = Shell();
        std::lock_guard<std::mutex> lock(sh.lock);
        if (sh.conn != conn) {
            return;
        }
        sh.conn.reset();
    }
    conn->Shutdown();
}

// Sends to the client with every "\n" as "\n\r". False when there is no client.
bool SendText(const char* text) {
    std::shared_ptr<CTeleConn> conn = CurrentConn();
    if (!conn) {
        return false;
    }
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        out += *p;
        if (*p == '\n') {
            out += '\r';
        }
    }
    if (!conn->Send(out.data(), out.size())) {
        DropConn(conn);
    }
    return true;
}

void ScreenSink(const char* text, uint32_t len, void* ctx) {
    (void)len;
    (void)ctx;
    TelePrint(text);
}

// Opens the listening socket on 127.0.0.1:port without address reuse. -1 on failure.
int OpenListener(uint16_t port) {
    const int fd = compat::MoveAboveStdio(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd < 0) {
        JovLog(1, "\nJov: Tcp server can't create socket!\n");
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        JovLog(1, "\nJov: PassiveTcp: bind error!\n");
        close(fd);
        return -1;
    }
    if (listen(fd, kBacklog) != 0) {
        JovLog(1, "\nJov: PassiveTcp can't listen on port = %d!\n", static_cast<int>(port));
        close(fd);
        return -1;
    }
    return fd;
}

// The given port, else the first free one from 2500 to 7999.
int OpenListenerOnFreePort(uint16_t port, uint16_t* bound) {
    if (port != 0) {
        const int fd = OpenListener(port);
        if (fd >= 0) {
            *bound = port;
            return fd;
        }
    }
    for (uint32_t p = kFirstPort; p <= kLastPort; ++p) {
        const int fd = OpenListener(static_cast<uint16_t>(p));
        if (fd >= 0) {
            *bound = static_cast<uint16_t>(p);
            return fd;
        }
    }
    return -1;
}

void StartEchoTask(CTeleRun& run) {
    TASKID tid = 0;
    TASKHANDLE task =
        JovTaskCreate(TeleSockEcho, "TeleSockEcho", kTaskPriority, kEchoStack, nullptr, 0, &tid);
    if (task == nullptr) {
        JovLog(1, "Jov: create task TeleSockEcho fail\n");
        return;
    }
    // One reference for the task registry, one for the stop.
    JovTaskOf(task)->AddRef();
    const bool registered = JovCtx().m_tTaskList.Add(task, tid, "TeleSockEcho") != 0;
    if (!registered) {
        JovTaskHandleClose(task);
    }
    std::lock_guard<std::mutex> lock(Shell().lock);
    run.echoTask = task;
    run.echoId = tid;
    run.echoRegistered = registered;
}

// Gives up the handles of a task that has ended or is left to end by itself: the registry's
// reference goes with its record (unless JovQuit already took that record), then our own.
void ReleaseTask(TASKHANDLE task, TASKID id, bool registered) {
    if (registered && JovCtx().m_tTaskList.Remove(id)) {
        JovTaskHandleClose(task);
    }
    JovTaskHandleClose(task);
}

// Accepts one client: it replaces the previous one, is greeted and gets the prompt.
void Greet(CTeleRun& run, int listenFd) {
    const int fd = compat::MoveAboveStdio(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
    if (run.Quitting()) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    if (fd < 0) {
        // A failed accept leaves the current client alone; out of descriptors, wait a little.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
            run.Wait(kIdleWaitMs);
        }
        return;
    }
    auto conn = std::make_shared<CTeleConn>(fd);
    ReplaceConn(conn);
    TeleSendCmd(DO, OPT_ECHO);
    TeleSendCmd(DO, OPT_LINEMODE);
    TeleSendCmd(DO, OPT_LFLOW);
    TeleSendCmd(WILL, OPT_ECHO);
    TeleSendCmd(WILL, OPT_SGA);
    TelePrint(kStarLine);
    TelePrint(kWelcome);
    TelePrint(kStarLine);
    JovResumeScrnLog();
    run.Wait(kGreetWaitMs);
    if (run.Quitting()) {
        return;
    }
    CTeleSessionScope scope(conn->session);
    PromptShow();
}

void Echo(const char* text, size_t len) {
    TeleCmdEcho(text, static_cast<uint32_t>(len));
}

void ClearLine(CTeleSession& s) {
    s.lineLen = 0;
    s.lineOverflow = false;
    std::memset(s.line, 0, sizeof(s.line));
}

// Edits the line with one byte from the client.
void LineEdit(CTeleSession& s, unsigned char c) {
    const int state = s.loginState.load();
    switch (c) {
        case 8:
        case 127:  // backspace, and the delete key that Linux terminals send for it
            if (s.lineLen > 0 && !s.lineOverflow) {
                --s.lineLen;
                s.line[s.lineLen] = '\0';
                if (state != JOV_TELE_WAIT_PASSWORD) {
                    Echo("\b \b", 3);
                }
            }
            return;
        case 0:  // the filler after a carriage return
        case 10:
        case 27:
        case 28:
        case 29:
        case 30:
            return;
        case 13:
            Echo("\r\n", 2);
            if (!s.lineOverflow) {
                CmdParse(s.line, s.lineLen);
            }
            ClearLine(s);
            PromptShow();
            return;
        case 18:
        case 19:
            // Switching the screen log is for a logged-in user only.
            if (state != JOV_TELE_LOGGED_IN) {
                return;
            }
            if (c == 18) {
                JovResumeScrnLog();
                JovPrintf(1, 0, "\nScreen log resumed again.\n");
            } else {
                JovStopScrnLog();
                JovPrintf(1, 0,
                          "\nScreen log disabled temporarily. Use ^R to resume it if "
                          "necessary.\n\n");
            }
            PromptShow();
            return;
        default:
            break;
    }
    if (s.lineOverflow) {
        return;
    }
    if (s.lineLen >= JOV_TELE_LINE_LEN) {
        // The whole line is refused: the rest up to the carriage return is dropped unseen.
        s.lineOverflow = true;
        JovPrintf(1, 0, "\nJov: command line too long, ignored.\n");
        return;
    }
    const char ch = static_cast<char>(c);
    if (state != JOV_TELE_WAIT_PASSWORD) {
        Echo(&ch, 1);
    }
    s.line[s.lineLen++] = ch;
}

void Report(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Swallows the client's telnet commands and option negotiations; other bytes go on to the
// line editor.
void FilterByte(CTeleSession& s, unsigned char c) {
    if (!s.iacSeen) {
        if (c == IAC) {
            s.iacSeen = true;
            return;
        }
        if (s.filterState == FILTER_OPTION) {
            s.filterState = FILTER_NORMAL;
            return;
        }
        if (s.filterState == FILTER_SUBNEG) {
            if (++s.subNegCount >= kMaxSubNegBytes) {
                s.filterState = FILTER_NORMAL;
            }
            return;
        }
        LineEdit(s, c);
        return;
    }
    s.iacSeen = false;
    if (c == SE) {
        if (s.filterState != FILTER_SUBNEG) {
            Report(" illegal sub end.\n");
        }
        s.filterState = FILTER_NORMAL;
    } else if (c == SB) {
        if (s.filterState != FILTER_NORMAL) {
            Report(" illegal sub negotiation.\n");
        }
        s.subNegCount = 0;
        s.filterState = FILTER_SUBNEG;
    } else if (c >= WILL && c <= DONT) {
        if (s.filterState != FILTER_NORMAL) {
            Report(" illegal negotiation.\n");
        }
        s.filterState = FILTER_OPTION;
    } else if (c >= 241 && c <= 249 && s.filterState == FILTER_NORMAL) {
        // Go-ahead, break, erase and the like: nothing to do.
    } else {
        Report("illegal command.\n");
        s.filterState = FILTER_NORMAL;
    }
}

}  // namespace

void TeleCloseSession(CTeleSession& session) {
    if (session.conn != nullptr) {
        auto* conn = static_cast<CTeleConn*>(session.conn);
        std::shared_ptr<CTeleConn> current = CurrentConn();
        if (current.get() == conn) {
            DropConn(current);
        } else {
            conn->Shutdown();
        }
    }
    session.userMatched = false;
    session.loginState = JOV_TELE_WAIT_USER;
}

BOOL JovTelnetStart(uint16_t port) {
    TTeleShell& sh = Shell();
    std::lock_guard<std::mutex> life(sh.lifeLock);
    if (CurrentRun()) {
        return 1;  // still running after a start-up that failed later on
    }
    auto run = std::make_shared<CTeleRun>();
    run->wakeFd = compat::MoveAboveStdio(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (run->wakeFd < 0) {
        return 0;
    }
    TeleLoadCredentialsFromEnv();
    sh.port = 0;
    {
        std::lock_guard<std::mutex> lock(sh.lock);
        sh.run = run;
    }
    jov::SetScreenSink(&ScreenSink, nullptr);

    TASKID tid = 0;
    TASKHANDLE task = JovTaskCreate(JovTeleDaemon, "JovTeleDaemon", kTaskPriority, kDaemonStack,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(port)), 0, &tid);
    if (task == nullptr) {
        std::lock_guard<std::mutex> lock(sh.lock);
        sh.run.reset();
        return 0;
    }
    // One reference for the task registry, one for the stop.
    JovTaskOf(task)->AddRef();
    sh.daemonRegistered = JovCtx().m_tTaskList.Add(task, tid, "JovTeleDeamon") != 0;
    if (!sh.daemonRegistered) {
        JovTaskHandleClose(task);
    }
    sh.daemonTask = task;
    sh.daemonId = tid;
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
    run->Wake();

    // The daemon never blocks for long: it ends at once.
    JovTaskWait(sh.daemonTask, JOV_WAIT_FOREVER);
    ReleaseTask(sh.daemonTask, sh.daemonId, sh.daemonRegistered);
    sh.daemonTask = nullptr;
    sh.daemonId = 0;

    // The reading task may be running a command; a stop that the command itself asked for, or
    // a command that does not return, leaves the task to end by itself.
    TASKHANDLE echo = nullptr;
    TASKID echoId = 0;
    bool echoRegistered = false;
    {
        std::lock_guard<std::mutex> lock(sh.lock);
        echo = run->echoTask;
        echoId = run->echoId;
        echoRegistered = run->echoRegistered;
    }
    if (echo != nullptr) {
        const bool ended = echoId != JovTaskSelfID() && JovTaskWait(echo, kStopWaitMs) != 0;
        bool release = ended;
        if (!ended) {
            std::lock_guard<std::mutex> lock(sh.lock);
            release = run->echoTask == nullptr;  // it ended just now and released nothing
            run->echoOrphaned = true;
        }
        if (release) {
            ReleaseTask(echo, echoId, echoRegistered);
        }
    }

    ReplaceConn(nullptr);
    {
        std::lock_guard<std::mutex> lock(sh.lock);
        sh.run.reset();
    }
    sh.port = 0;
    JovShellExit();
}

uint16_t JovTelnetPort() {
    return Shell().port.load();
}

extern "C" {

void* JovTeleDaemon(void* param) {
    const auto port = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(param));
    std::shared_ptr<CTeleRun> run = CurrentRun();
    if (!run) {
        return nullptr;
    }
    uint16_t bound = 0;
    const int listenFd = OpenListenerOnFreePort(port, &bound);
    if (listenFd < 0) {
        // No port: the shell stays unavailable until the stop.
        while (!run->Quitting()) {
            run->Wait(kIdleWaitMs);
        }
        return nullptr;
    }
    Shell().port = bound;
    StartEchoTask(*run);

    while (!run->Quitting()) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {run->wakeFd, POLLIN, 0}};
        const int n = poll(fds, 2, kIdleWaitMs);
        if (run->Quitting()) {
            break;
        }
        if (n > 0 && (fds[0].revents & POLLIN) != 0) {
            Greet(*run, listenFd);
        }
    }
    close(listenFd);
    return nullptr;
}

void* TeleSockEcho(void* param) {
    (void)param;
    std::shared_ptr<CTeleRun> run = CurrentRun();
    if (!run) {
        return nullptr;
    }
    while (!run->Quitting()) {
        std::shared_ptr<CTeleConn> conn = CurrentConn();
        if (!conn) {
            run->Wait(kIdleWaitMs);
            continue;
        }
        pollfd fds[2] = {{conn->Fd(), POLLIN, 0}, {run->wakeFd, POLLIN, 0}};
        const int n = poll(fds, 2, kIdleWaitMs);
        if (run->Quitting()) {
            break;
        }
        if (n <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        unsigned char byte = 0;
        const ssize_t got = recv(conn->Fd(), &byte, 1, MSG_DONTWAIT);
        if (got == 1) {
            CTeleSessionScope scope(conn->session);
            FilterByte(conn->session, byte);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        // The client closed, or the connection failed: wait for the next one.
        const bool failed = got < 0;
        DropConn(conn);
        if (failed) {
            run->Wait(kIdleWaitMs);
        }
    }
    // A stop that could not wait for this task leaves its handles to it.
    TASKHANDLE task = nullptr;
    TASKID id = 0;
    bool registered = false;
    {
        std::lock_guard<std::mutex> lock(Shell().lock);
        if (run->echoOrphaned) {
            task = run->echoTask;
            id = run->echoId;
            registered = run->echoRegistered;
        }
        run->echoTask = nullptr;
    }
    if (task != nullptr) {
        ReleaseTask(task, id, registered);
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
    const char bytes[3] = {static_cast<char>(IAC), static_cast<char>(cmd),
                           static_cast<char>(option)};
    TeleCmdEcho(bytes, sizeof(bytes));
}

void PromptShow(void) {
    switch (TeleCurrentSession().loginState.load()) {
        case JOV_TELE_WAIT_USER:
            Echo("Username:", 9);
            return;
        case JOV_TELE_WAIT_PASSWORD:
            Echo("Password:", 9);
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
            Echo("\n", 1);
            return;
        }
        path[n] = '\0';
        name = GetBaseModName(path);
    }
    name += "->";
    Echo(name.data(), name.size());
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
