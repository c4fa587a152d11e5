// The shell on its loopback port: the login flow, sessions and line editing with a raw TCP
// client, and a whole session with the real telnet client through a pseudo-terminal.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include "support/proc_counts.h"
#include "support/telnet_pty.h"
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat/tcp_listener.h"
#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovtelnet.h"
#include "src/jovcontext.h"
#include "src/jovtelnet.h"
#include "support/tcp_client.h"

namespace {

using testsupport::TcpClient;

constexpr const char* kPrompt = "jovtest->";
constexpr const char* kLoginOff = "JOV_TELNET_USER and JOV_TELNET_PASSWORD";

// The local address of this process's listening socket on port, or none.
bool ListenerAddress(uint16_t port, sockaddr_in* out) {
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t len = sizeof(listening);
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) {
            continue;
        }
        sockaddr_in a{};
        len = sizeof(a);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
            a.sin_family == AF_INET && ntohs(a.sin_port) == port) {
            *out = a;
            return true;
        }
    }
    return false;
}

// A listening socket of the test's own on a free loopback port.
class CBusyPort {
public:
    CBusyPort() : m_fd(compat::OpenTcpListener(htonl(INADDR_LOOPBACK), 0, 1, false)) {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        if (m_fd && getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            m_port = ntohs(a.sin_port);
        }
    }
    void Close() { m_fd.Reset(); }
    uint16_t Port() const { return m_port; }

private:
    compat::UniqueFd m_fd;
    uint16_t m_port = 0;
};

// The library started, the shell started on demand, and clients that log in.
class ShellConnTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("JOV_TELNET_USER");
        unsetenv("JOV_TELNET_PASSWORD");
        ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
        ASSERT_EQ(JovSetPrompt("jovtest"), 1);
    }
    void TearDown() override {
        JovTelnetStop();
        JovQuit();
    }

    // Starts the shell on the port (in place of any shell the start-up began) and waits until
    // it listens.
    void Start(uint16_t port = 0) {
        JovTelnetStop();
        ASSERT_EQ(JovTelnetStart(port), 1);
        for (int i = 0; i < 1000 && JovTelnetPort() == 0; ++i) {
            JovTaskDelay(10);
        }
        port_ = JovTelnetPort();
        ASSERT_NE(port_, 0);
    }

    // A new client that has been greeted and asked for its user name.
    std::unique_ptr<TcpClient> Attach() {
        auto c = std::make_unique<TcpClient>(port_);
        EXPECT_TRUE(c->Connected());
        EXPECT_TRUE(c->ReadUntil("Username:")) << c->Seen();
        c->ClearSeen();
        return c;
    }
    // Types the user name and the password; returns what came back up to the next prompt.
    std::string Login(TcpClient& c, const std::string& user, const std::string& password,
                      const std::string& next = kPrompt) {
        c.ClearSeen();
        c.Send(user + "\r");
        EXPECT_TRUE(c.ReadUntil("Password:")) << c.Seen();
        c.Send(password + "\r");
        EXPECT_TRUE(c.ReadUntil(next)) << c.Seen();
        return c.Seen();
    }
    // Types a line and returns what came back up to the next prompt.
    std::string Run(TcpClient& c, const std::string& line, const std::string& next = kPrompt) {
        c.ClearSeen();
        c.Send(line + "\r");
        EXPECT_TRUE(c.ReadUntil(next)) << c.Seen();
        return c.Seen();
    }

    // Waits until the log task has handled every record queued so far.
    static bool LogDrained() {
        CJovLogSys& sys = JovCtx().m_tLogSys;
        for (int i = 0; i < 15000 && sys.msgProcessed.load() < sys.msgIncome.load(); ++i) {
            JovTaskDelay(1);
        }
        return sys.msgProcessed.load() >= sys.msgIncome.load();
    }

    uint16_t port_ = 0;
};

TEST_F(ShellConnTest, WithoutALoginEveryClientIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto c = Attach();
    const std::string seen = Run(*c, "admin", "Username:");
    EXPECT_NE(seen.find(kLoginOff), std::string::npos) << seen;
    EXPECT_EQ(Run(*c, "JovTrcAllOn", "Username:").find("value="), std::string::npos);
}

TEST_F(ShellConnTest, LoginFromTheEnvironmentOrFromJovTelAuthor) {
    // The environment is read when the shell starts.
    setenv("JOV_TELNET_USER", "envuser", 1);
    setenv("JOV_TELNET_PASSWORD", "envpass", 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    {
        auto c = Attach();
        // The client's own negotiation ahead of the name is swallowed.
        c->Send("\xff\xfb\x01\xff\xfa\x18\x01\xff\xf0\xff\xf1");
        Login(*c, "envuser", "envpass");
        EXPECT_NE(Run(*c, "JovTrcAllOn").find("\n\rvalue=512\n\r"), std::string::npos);
    }
    JovTelnetStop();

    unsetenv("JOV_TELNET_USER");
    unsetenv("JOV_TELNET_PASSWORD");
    JovTelAuthor("admin", "secret");
    ASSERT_NO_FATAL_FAILURE(Start());
    auto c = Attach();
    Login(*c, "admin", "secret");
    EXPECT_NE(Run(*c, "JovTrcAllOff").find("value=512"), std::string::npos);
}

TEST_F(ShellConnTest, WrongLoginsAreRefusedAndThePasswordIsNeverEchoed) {
    JovTelAuthor("admin", "secret");
    ASSERT_NO_FATAL_FAILURE(Start());
    auto c = Attach();
    std::string seen = Login(*c, "admin", "wrongpass", "Username:");
    seen += Login(*c, "root", "secret", "Username:");
    EXPECT_EQ(Run(*c, "JovTrcAllOn", "Password:").find("value="), std::string::npos);
    Run(*c, "", "Username:");
    seen += Login(*c, "admin", "sec\bcret");  // a backspace in the password, not echoed either
    EXPECT_NE(seen.find("admin"), std::string::npos) << "the user name is echoed";
    EXPECT_EQ(seen.find("wrongpass"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("sec"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\b \b"), std::string::npos) << seen;
}

TEST_F(ShellConnTest, ANewClientReplacesTheOldOneOnlyOnceItHasLoggedIn) {
    JovTelAuthor("admin", "secret");
    ASSERT_NO_FATAL_FAILURE(Start());
    auto first = Attach();
    Login(*first, "admin", "secret");
    // A half-typed command and an open sub-negotiation are left behind.
    first->Send("JovTrcAll");
    ASSERT_TRUE(first->ReadUntil("JovTrcAll"));
    first->Send("\xff\xfa");

    // A new connection, and one that fails its login, leave the logged-in client alone.
    auto second = Attach();
    EXPECT_EQ(Run(*second, "JovTrcAllOn", "Password:").find("value="), std::string::npos)
        << "the new client starts at the user name";
    Run(*second, "x", "Username:");
    first->Send("\xff\xf0\r");  // the sub-negotiation ends and the half line runs
    EXPECT_TRUE(first->ReadUntil("function 'JovTrcAll' doesn't exist!")) << first->Seen();

    Login(*second, "admin", "secret");
    EXPECT_TRUE(first->ReadUntilClosed()) << "the first client is closed once the second is in";
    EXPECT_NE(Run(*second, "On").find("function 'On' doesn't exist!"), std::string::npos);

    // Leaving with bye; the next client must log in again.
    EXPECT_NE(Run(*second, "bye", "bye......").find("\n\r  bye......\n\r"), std::string::npos);
    EXPECT_TRUE(second->ReadUntilClosed());
    auto third = Attach();
    EXPECT_EQ(Run(*third, "JovTrcAllOn", "Password:").find("value="), std::string::npos);
}

TEST_F(ShellConnTest, PrintedOutputReachesOnlyTheLoggedInClient) {
    JovTelAuthor("admin", "secret");
    ASSERT_NO_FATAL_FAILURE(Start());
    auto waiting = Attach();
    // Printed while nobody is logged in: it reaches nobody, not even once someone is.
    JovPrintf(1, 0, "before any login\n");
    JovLog(1, "logged before any login\n");
    ASSERT_TRUE(LogDrained());
    Login(*waiting, "admin", "secret");
    waiting->ClearSeen();
    JovPrintf(1, 0, "after the login\n");
    ASSERT_TRUE(waiting->ReadUntil("after the login")) << waiting->Seen();

    // A second connection, greeted and typing its user name, sees none of the client's output.
    auto other = Attach();
    other->Send("adm");
    ASSERT_TRUE(other->ReadUntil("adm"));
    JovPrintf(1, 0, "for the client only\n");
    ASSERT_TRUE(waiting->ReadUntil("for the client only")) << waiting->Seen();
    const std::string seen = Run(*other, "in", "Password:");
    for (const char* text :
         {"before any login", "logged before", "after the login", "for the client only"}) {
        EXPECT_EQ(seen.find(text), std::string::npos) << text << " in " << seen;
    }
    // The other connection's echo and prompt never went through the client's output, which
    // keeps its order: they would have come before this last line.
    JovPrintf(1, 0, "last line\n");
    ASSERT_TRUE(waiting->ReadUntil("last line")) << waiting->Seen();
    const std::string first = waiting->Seen();
    EXPECT_EQ(first.find("before any login"), std::string::npos) << first;
    EXPECT_EQ(first.find("admin"), std::string::npos) << first;
    EXPECT_EQ(first.find("Password:"), std::string::npos) << first;
}

TEST_F(ShellConnTest, ConnectionsThatDoNotLogInHoldNothingUp) {
    JovTelAuthor("admin", "secret");
    ASSERT_NO_FATAL_FAILURE(Start());
    // Idle connections, each greeted at once: none of them delays the next one's greeting.
    std::vector<std::unique_ptr<TcpClient>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<TcpClient>(port_));
        ASSERT_TRUE(idle.back()->ReadUntil("Welcome to use the telnet server.")) << i;
    }
    auto c = Attach();
    Login(*c, "admin", "secret");
    EXPECT_NE(Run(*c, "JovTrcAllOff").find("value=512"), std::string::npos);

    // Past the login time, a connection that has not logged in is closed; the logged-in client
    // stays.
    JovTeleSetLoginTimeout(50);
    TcpClient late(port_);
    EXPECT_TRUE(late.ReadUntilClosed()) << late.Seen();
    EXPECT_NE(late.Seen().find("Welcome to use the telnet server."), std::string::npos);
    EXPECT_NE(Run(*c, "JovTrcAllOn").find("value=512"), std::string::npos);
    JovTeleSetLoginTimeout(60000);
}

TEST_F(ShellConnTest, ListensOnLoopbackOnTheGivenOrFirstFreePort) {
    CBusyPort busy;
    ASSERT_NE(busy.Port(), 0);
    CBusyPort freed;
    const uint16_t freePort = freed.Port();
    freed.Close();

    struct Case {
        uint16_t given;
        bool fallsBack;
    };
    const Case cases[] = {{freePort, false}, {busy.Port(), true}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_NO_FATAL_FAILURE(Start(c.given));
        if (c.fallsBack) {
            EXPECT_GE(port_, 2500);
            EXPECT_LE(port_, 7999);
        } else {
            EXPECT_EQ(port_, c.given);
        }
        sockaddr_in addr{};
        ASSERT_TRUE(ListenerAddress(port_, &addr));
        EXPECT_EQ(addr.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        JovTelnetStop();
        EXPECT_EQ(JovTelnetPort(), 0);
        EXPECT_FALSE(ListenerAddress(port_, &addr)) << "the stop closes the listening socket";
    }
}

TEST_F(ShellConnTest, LineEditing) {
    JovTelAuthor("admin", "secret");
    ASSERT_NO_FATAL_FAILURE(Start());
    auto c = Attach();
    Login(*c, "admin", "secret");

    // Backspace (8, and 127 from Linux terminals) removes the last character.
    std::string seen = Run(*c, "JovTrcAllOnx\b");
    EXPECT_NE(seen.find("\b \b"), std::string::npos);
    EXPECT_NE(seen.find("value=512"), std::string::npos) << seen;
    EXPECT_NE(Run(*c, "JovTrcAllOffyy\x7f\x7f").find("value=512"), std::string::npos);
    // Line feeds and the filler after a carriage return are not part of the next line.
    c->ClearSeen();
    c->Send("JovTrcAllOn\r\n");
    ASSERT_TRUE(c->ReadUntil(kPrompt));
    EXPECT_NE(Run(*c, std::string("\0JovTrcAllOn", 12)).find("value=512"), std::string::npos);

    // A full line of 100 characters runs only when it fits a command; a longer one is refused
    // whole, without running anything.
    const std::string cmd = "JovTrcAllOn";
    EXPECT_NE(Run(*c, cmd + std::string(99 - cmd.size(), ' ')).find("value=512"),
              std::string::npos);
    for (size_t len : {100, 101, 160}) {
        seen = Run(*c, cmd + std::string(len - cmd.size(), ' '));
        EXPECT_NE(seen.find("Jov: command line too long, ignored.\n\r"), std::string::npos) << len;
        EXPECT_EQ(seen.find("value="), std::string::npos) << len;
    }
    EXPECT_NE(Run(*c, cmd).find("value=512"), std::string::npos) << "the next line is whole";

    // Ctrl-S stops the screen log, Ctrl-R resumes it.
    c->ClearSeen();
    c->Send("\x13");
    EXPECT_TRUE(c->ReadUntil(
        "\n\rScreen log disabled temporarily. Use ^R to resume it if necessary.\n\r\n\r"));
    c->Send("\x12");
    EXPECT_TRUE(c->ReadUntil("\n\rScreen log resumed again.\n\r"));
}

TEST_F(ShellConnTest, StopEndsTheClientAndLeavesNoThreadsOrDescriptors) {
    JovTelAuthor("admin", "secret");
    ASSERT_NO_FATAL_FAILURE(Start());
    JovTelnetStop();
    const size_t threads = testsupport::Threads();
    const size_t fds = testsupport::CountEntries("/proc/self/fd");
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(Start());
        auto c = Attach();
        Login(*c, "admin", "secret");
        JovTelnetStop();
        EXPECT_TRUE(c->ReadUntilClosed());
    }
    // The first count may still include a thread on its way out: no growth is what matters.
    EXPECT_LE(testsupport::SettledThreads(threads), threads);
    EXPECT_EQ(testsupport::CountEntries("/proc/self/fd"), fds);
}

TEST_F(ShellConnTest, TelnetClientIsRefusedWithoutALogin) {
    ASSERT_NO_FATAL_FAILURE(Start());
    testsupport::TelnetPty telnet(port_);
    ASSERT_TRUE(telnet.Started());
    ASSERT_TRUE(telnet.ReadUntil("Welcome to use the telnet server.")) << telnet.Seen();
    ASSERT_TRUE(telnet.ReadUntil("Username:")) << telnet.Seen();
    telnet.Type("admin\r");
    EXPECT_TRUE(telnet.ReadUntil(kLoginOff)) << telnet.Seen();
    EXPECT_TRUE(telnet.ReadUntil("Username:")) << telnet.Seen();
}

TEST_F(ShellConnTest, TelnetClientSession) {
    setenv("JOV_TELNET_USER", "admin", 1);
    setenv("JOV_TELNET_PASSWORD", "s3cr3t", 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    testsupport::TelnetPty telnet(port_);
    ASSERT_TRUE(telnet.Started());
    ASSERT_TRUE(telnet.ReadUntil("Username:")) << telnet.Seen();
    telnet.Type("admin\r");
    ASSERT_TRUE(telnet.ReadUntil("Password:")) << telnet.Seen();
    telnet.Type("s3cr3t\r");
    ASSERT_TRUE(telnet.ReadUntil(kPrompt)) << telnet.Seen();

    telnet.Type("jovhelp\r");
    EXPECT_TRUE(telnet.ReadUntil("Jov Version: COMPRESS VYKV7 JOV_20151124.")) << telnet.Seen();
    EXPECT_TRUE(telnet.ReadUntil("Function: set loglevel for App")) << telnet.Seen();
    EXPECT_TRUE(telnet.ReadUntil(kPrompt));

    // An exported function with a text and a number, then the stored text shown again.
    telnet.Type("JovAddEventDesc \"telnet event\" 777\r");
    EXPECT_TRUE(telnet.ReadUntil("value=0")) << telnet.Seen();
    EXPECT_TRUE(telnet.ReadUntil(kPrompt));
    telnet.Type("JovEventDescShow 777\r");
    EXPECT_TRUE(telnet.ReadUntil("Event  777: telnet event")) << telnet.Seen();
    EXPECT_TRUE(telnet.ReadUntil("value=0")) << telnet.Seen();
    EXPECT_TRUE(telnet.ReadUntil(kPrompt));

    // What another task prints reaches the client.
    std::thread([] { JovPrintf(1, 0, "from another task %d\n", 42); }).join();
    EXPECT_TRUE(telnet.ReadUntil("from another task 42")) << telnet.Seen();

    telnet.Type("bye\r");
    EXPECT_TRUE(telnet.ReadUntil("bye......")) << telnet.Seen();
    EXPECT_TRUE(telnet.ReadUntil("Connection closed")) << telnet.Seen();
    EXPECT_EQ(telnet.Seen().find("s3cr3t"), std::string::npos) << "the password is not echoed";
}

}  // namespace
