// The shell driven by the real telnet client through a pseudo-terminal, against the shared
// library as a caller loads it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/telnet_pty.h"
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
        testsupport::TelnetPty telnet(port);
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
