// The shell driven by the real telnet client through a pseudo-terminal, against the shared
// library as a caller loads it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "vopkit/osapi.h"

namespace {

class TelnetClient {
public:
    explicit TelnetClient(uint16_t port) {
        const std::string portText = std::to_string(port);
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            execlp("telnet", "telnet", "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TelnetClient() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }
    TelnetClient(const TelnetClient&) = delete;
    TelnetClient& operator=(const TelnetClient&) = delete;

    bool Started() const { return m_pid > 0 && m_master >= 0; }

    void Type(const std::string& text) {
        for (char c : text) {
            // One key at a time, as a person types.
            if (write(m_master, &c, 1) != 1) {
                return;
            }
            usleep(2000);
        }
    }

    bool ReadUntil(const std::string& text, int ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_seen.find(text, m_mark) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return false;
            }
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            char buf[1024];
            const ssize_t n = read(m_master, buf, sizeof(buf));
            if (n <= 0) {
                return m_seen.find(text, m_mark) != std::string::npos;
            }
            m_seen.append(buf, static_cast<size_t>(n));
        }
        m_mark = m_seen.find(text, m_mark) + text.size();
        return true;
    }

    const std::string& Seen() const { return m_seen; }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_seen;
    size_t m_mark = 0;
};

// The loopback port of the one listening socket this process holds: the shell's.
uint16_t ListeningPort() {
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t len = sizeof(listening);
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) {
            continue;
        }
        sockaddr_in a{};
        len = sizeof(a);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
            a.sin_family == AF_INET && a.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
            return ntohs(a.sin_port);
        }
    }
    return 0;
}

TEST(TelnetClient, DrivesTheShellEndToEnd) {
    ASSERT_EQ(OsApi_Init(0, 0), 1);
    ASSERT_EQ(OsApi_RegistModule("vopkit.dll"), 1);
    ASSERT_EQ(OsApi_SetPrompt("vopkit"), 1);
    const uint16_t port = ListeningPort();
    ASSERT_GE(port, 2500);

    {
        TelnetClient telnet(port);
        ASSERT_TRUE(telnet.Started());
        ASSERT_TRUE(telnet.ReadUntil("Telnet")) << telnet.Seen();
        ASSERT_TRUE(telnet.ReadUntil("vopkit->")) << telnet.Seen();

        telnet.Type("help\r");
        EXPECT_TRUE(telnet.ReadUntil("Command: TimerStatus")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("vopkit->"));

        // A registered command, then an exported function with a number and a text.
        telnet.Type("TimerStatus\r");
        EXPECT_TRUE(telnet.ReadUntil("The total timers in running is 0")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("value = 0"));
        telnet.Type("OsApi_Printf 1 0 \"answer=%d;\" 42\r");
        EXPECT_TRUE(telnet.ReadUntil("answer=42;")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("value = 0")) << telnet.Seen();

        // Traces reach the client once switched on from the shell.
        TraceError("quiet-%d\n", 1);
        telnet.Type("sdklogon 255\r");
        EXPECT_TRUE(telnet.ReadUntil("open info print level")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("vopkit->"));
        TraceError("traced-%d\n", 7);
        EXPECT_TRUE(telnet.ReadUntil("traced-7")) << telnet.Seen();
        EXPECT_EQ(telnet.Seen().find("quiet-1"), std::string::npos);
        sdklogoff();

        telnet.Type("bye\r");
        EXPECT_TRUE(telnet.ReadUntil("bye......")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("Connection closed")) << telnet.Seen();
    }
    OsApi_Quit();
}

}  // namespace
