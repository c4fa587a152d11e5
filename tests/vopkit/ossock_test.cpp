// Sockets of the OS layer on the loopback interface: the options of an opened socket, no
// address reuse, listening and the count of waiting bytes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "compat/unique_fd.h"
#include "vopkit/osapi.h"

namespace {

// Opens sockets through the OS layer and inspects them with plain system calls. The tests open
// port 0, let the system choose a number and ask PortOf for it, so they do not depend on a fixed
// free port. Sock closes a descriptor at the end of its scope, so a test that closes through the
// API has to release it first. The last test leaves sockets aside and checks that the tick counter
// advances in milliseconds.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Returns the port in host byte order. The zeroed address makes a failed getsockname return 0.
uint16_t PortOf(int sock) {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// A failed query leaves value at -1, which matches neither the 0 nor the 1 that the callers
// expect.
int IntOption(int sock, int level, int name) {
    int value = -1;
    socklen_t len = sizeof(value);
    getsockopt(sock, level, name, &value, &len);
    return value;
}

using Sock = compat::UniqueFd;

TEST(OsSock, OpenedSocketCarriesItsOptions) {
    Sock s(OsApi_TcpOpen(kLoopback, 0));
    ASSERT_GE(s.Get(), 0);
    linger lg{};
    socklen_t len = sizeof(lg);
    ASSERT_EQ(getsockopt(s.Get(), SOL_SOCKET, SO_LINGER, &lg, &len), 0);
    EXPECT_EQ(lg.l_onoff, 1);
    // Lingering for zero seconds makes close drop the connection at once with a reset, so the port
    // is not held in TIME_WAIT.
    EXPECT_EQ(lg.l_linger, 0);
    EXPECT_EQ(IntOption(s.Get(), IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(IntOption(s.Get(), SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(s.Get(), SOL_SOCKET, SO_REUSEADDR), 0);
    EXPECT_NE(fcntl(s.Get(), F_GETFL) & O_NONBLOCK, 0);
    // The socket was opened with port 0, so a real number here shows that opening already binds
    // it.
    EXPECT_NE(PortOf(s.Get()), 0);
}

TEST(OsSock, SecondOpenOfAPortInUseFails) {
    // Being bound is enough to hold a port; the second round repeats the check with a listening
    // socket.
    for (bool listening : {false, true}) {
        Sock first(OsApi_TcpOpen(kLoopback, 0));
        ASSERT_GE(first.Get(), 0);
        if (listening) {
            ASSERT_EQ(OsApi_TcpListen(first.Get(), 5), 0);
        }
        const uint16_t port = PortOf(first.Get());
        EXPECT_EQ(OsApi_TcpOpen(kLoopback, port), -1) << (listening ? "listening" : "bound");
        // Once the port is given up it can be had again.
        EXPECT_EQ(OsApi_SockClose(first.Release()), 1);
        Sock again(OsApi_TcpOpen(kLoopback, port));
        EXPECT_GE(again.Get(), 0);
    }
}

TEST(OsSock, ListenerAcceptsAndReportsWaitingBytes) {
    Sock server(OsApi_TcpOpen(kLoopback, 0));
    ASSERT_GE(server.Get(), 0);
    ASSERT_EQ(OsApi_TcpListen(server.Get(), 1), 0);

    Sock client(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = kLoopback;
    // PortOf gives host order, so the number is converted back for the address.
    to.sin_port = htons(PortOf(server.Get()));
    ASSERT_EQ(connect(client.Get(), reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);

    pollfd p{server.Get(), POLLIN, 0};
    // The listener does not block, so an accept before the connection is queued would fail; poll
    // waits for it, up to 5 s.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    Sock peer(accept(server.Get(), nullptr, nullptr));
    ASSERT_GE(peer.Get(), 0);
    EXPECT_EQ(OsApi_sockBytesAvailable(peer.Get()), 0);

    const std::string text = "hello";
    ASSERT_EQ(send(client.Get(), text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
    pollfd q{peer.Get(), POLLIN, 0};
    // Waits until the text has reached the peer, since counting right after the send could still
    // find nothing.
    ASSERT_EQ(poll(&q, 1, 5000), 1);
    EXPECT_EQ(OsApi_sockBytesAvailable(peer.Get()), 5);
}

TEST(OsSock, FailuresAreReported) {
    // A failed listen also prints a message, which is captured here and must begin with "LISTEN".
    testing::internal::CaptureStderr();
    EXPECT_EQ(OsApi_TcpListen(-1, 1), OSAPI_ERR_LISTEN);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("LISTEN", 0), 0u) << err;
    EXPECT_LT(OsApi_sockBytesAvailable(-1), 0);
    EXPECT_EQ(OsApi_SockClose(-1), 0);
    EXPECT_EQ(OsApi_SockInit(), 1);
    EXPECT_EQ(OsApi_SockCleanup(), 1);
}

TEST(OsTick, TicksAreMillisecondsThatAdvance) {
    EXPECT_EQ(OsApi_ClkRateGet(), 1000u);
    const uint32_t before = OsApi_TickGet();
    OsApi_TaskDelay(20);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32.
    const uint32_t passed = OsApi_TickGet() - before;
    EXPECT_GE(passed, 15u);
    EXPECT_LT(passed, 60000u);
}

}  // namespace
