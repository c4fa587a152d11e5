// Socket wrappers over loopback TCP and socket pairs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "jov/jovos.h"
#include "jov_os_fixtures.h"
#include "src/jovsemstats.h"

namespace {

using CFd = compat::UniqueFd;

// Both ends close themselves when the pair goes out of scope. A test that closes one earlier must
// use Release or Reset, so that the descriptor is not closed twice.
struct TConn {
    CFd a;
    CFd b;
};

// A connected TCP pair on 127.0.0.1. Buffer sizes, when given, are set before connecting.
TConn LoopbackTcp(int bufBytes = 0) {
    CFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_GE(listener.Get(), 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(listen(listener.Get(), 1), 0);
    // The bind used port 0, so the kernel picked a free port. Reading the address back puts that
    // port into addr for the connect below.
    socklen_t len = sizeof(addr);
    EXPECT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    TConn c;
    c.a = CFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (bufBytes > 0) {
        setsockopt(c.a.Get(), SOL_SOCKET, SO_SNDBUF, &bufBytes, sizeof(bufBytes));
        // Set on the listener because the accepted socket inherits its receive buffer, and before
        // connecting because the TCP window scale is settled during the handshake.
        setsockopt(listener.Get(), SOL_SOCKET, SO_RCVBUF, &bufBytes, sizeof(bufBytes));
    }
    // One thread can connect and then accept: the kernel completes the handshake in the listen
    // backlog.
    EXPECT_EQ(connect(c.a.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    c.b = CFd(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_GE(c.b.Get(), 0);
    return c;
}

TConn UnixPair() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    TConn c;
    c.a = CFd(fds[0]);
    c.b = CFd(fds[1]);
    return c;
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        // The i / 251 term breaks the 256-byte cycle of the product, so lost or repeated blocks
        // show up. Position 0 holds 0, position 1 holds 131, and position 256 holds 1 instead of 0
        // again.
        v[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
    }
    return v;
}

// Receives exactly n bytes through SockRecv.
std::string RecvAll(int fd, size_t n) {
    std::string out;
    uint8_t buf[256];
    while (out.size() < n) {
        uint32_t got = 0;
        // Never asks for more than is still missing, so bytes beyond n stay in the socket. A
        // failed receive ends the loop and returns a short string, which the caller's comparison
        // reports.
        const uint32_t want = static_cast<uint32_t>(std::min(sizeof(buf), n - out.size()));
        if (!SockRecv(fd, buf, want, &got)) {
            break;
        }
        out.append(reinterpret_cast<char*>(buf), got);
    }
    return out;
}

class SockTest : public JovScreenTest {};

TEST_F(SockTest, RoundTripBothWays) {
    struct Case {
        const char* name;
        std::function<TConn()> make;
    };
    const Case cases[] = {{"loopback tcp", [] { return LoopbackTcp(); }},
                          {"socket pair", [] { return UnixPair(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConn conn = c.make();
        // The length is given because the text contains a zero byte: 4 + 1 + 1 + 4 = 10. It checks
        // that the data is treated as bytes and not as a C string.
        const std::string ask("ask:\0\xff jov", 10);
        const std::string answer(3000, 'r');
        ASSERT_EQ(SockSend(conn.a.Get(), reinterpret_cast<const uint8_t*>(ask.data()),
                           static_cast<uint32_t>(ask.size())),
                  1);
        EXPECT_EQ(RecvAll(conn.b.Get(), ask.size()), ask);
        ASSERT_EQ(SockSend(conn.b.Get(), reinterpret_cast<const uint8_t*>(answer.data()),
                           static_cast<uint32_t>(answer.size())),
                  1);
        EXPECT_EQ(RecvAll(conn.a.Get(), answer.size()), answer);
    }
}

TEST_F(SockTest, ReceiveFromClosedPeerFailsWithMessage) {
    TConn conn = LoopbackTcp();
    // Release hands the descriptor over, so SockClose is the only one to close it.
    ASSERT_EQ(SockClose(conn.b.Release()), 1);
    uint8_t buf[16];
    // 77 is a marker: after the failed receive it must still be there, so the count is written
    // only on success.
    uint32_t got = 77;
    EXPECT_EQ(SockRecv(conn.a.Get(), buf, sizeof(buf), &got), 0);
    EXPECT_EQ(got, 77u);
    EXPECT_TRUE(ScreenShows("Jov: sock receive error, errno 0\n")) << Screen();
}

TEST_F(SockTest, ReceiveErrorPrintsTheErrno) {
    TConn conn = UnixPair();
    // Non-blocking with nothing waiting makes the receive fail at once with EAGAIN, unlike a
    // closed peer, which is reported with errno 0.
    ASSERT_EQ(fcntl(conn.a.Get(), F_SETFL, O_NONBLOCK), 0);
    uint8_t buf[16];
    uint32_t got = 0;
    EXPECT_EQ(SockRecv(conn.a.Get(), buf, sizeof(buf), &got), 0);
    EXPECT_TRUE(ScreenShows("Jov: sock receive error, errno " + std::to_string(EAGAIN) + "\n"))
        << Screen();
}

TEST_F(SockTest, ArgumentsOutsideTheContract) {
    TConn conn = UnixPair();
    const int fd = conn.a.Get();
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t buf[4];
    uint32_t got = 77;
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        BOOL expected;
    };
    const Case cases[] = {
        {"send on socket -1", [&] { return SockSend(-1, data, 4); }, 0},
        {"send of null data", [&] { return SockSend(fd, nullptr, 4); }, 0},
        {"send of 0 bytes", [&] { return SockSend(fd, data, 0); }, 1},
        {"receive on socket -1", [&] { return SockRecv(-1, buf, 4, &got); }, 0},
        {"receive into null buffer", [&] { return SockRecv(fd, nullptr, 4, &got); }, 0},
        {"close of socket -1", [&] { return SockClose(-1); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    // A receive of 0 bytes succeeds at once with a count of 0, even with nothing waiting.
    EXPECT_EQ(SockRecv(fd, buf, 0, &got), 1);
    // got still held the marker 77 or whatever a refused call left, so the 0 must have been
    // written by this call.
    EXPECT_EQ(got, 0u);
    // Nothing went out for the refused and empty sends.
    EXPECT_EQ(recv(conn.b.Get(), buf, sizeof(buf), MSG_DONTWAIT), -1);
    // EAGAIN means an open connection with nothing waiting, as opposed to an end of stream or
    // another error.
    EXPECT_EQ(errno, EAGAIN);
}

// The small buffers and the reader's small pieces leave the send no room time and again. The
// reader never pauses on purpose: the send gives up when no room comes for about 100 ms, and a
// pausing reader that a busy machine did not wake in time would make it fail.
TEST_F(SockTest, LargeSendToSlowReaderCompletes) {
    TConn conn = LoopbackTcp(16 * 1024);
    // Non-blocking mode makes a full buffer visible to SockSend as EAGAIN, so its waiting for room
    // is exercised rather than the kernel's.
    ASSERT_EQ(fcntl(conn.a.Get(), F_SETFL, O_NONBLOCK), 0);
    const std::vector<uint8_t> data = Pattern(1 << 20);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        uint8_t chunk[8192];
        while (received.size() < data.size()) {
            const ssize_t n = recv(conn.b.Get(), chunk, sizeof(chunk), 0);
            if (n <= 0) {
                break;
            }
            received.insert(received.end(), chunk, chunk + n);
        }
    });
    const BOOL ok = SockSend(conn.a.Get(), data.data(), static_cast<uint32_t>(data.size()));
    // The reader thread fills received without a lock, so it may be looked at only after the join.
    reader.join();
    EXPECT_EQ(ok, 1) << Screen();
    EXPECT_TRUE(received == data) << "received " << received.size() << " bytes";
}

TEST_F(SockTest, SendToPeerThatNeverReadsFailsWithoutResending) {
    TConn conn = LoopbackTcp(16 * 1024);
    ASSERT_EQ(fcntl(conn.a.Get(), F_SETFL, O_NONBLOCK), 0);
    // 8 MB is far more than the small buffers on both sides can hold, so the send must run out of
    // room with part of the data delivered.
    const std::vector<uint8_t> data = Pattern(8 << 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SockSend(conn.a.Get(), data.data(), static_cast<uint32_t>(data.size())), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(ScreenShows("Jov: SockSend error : " + std::to_string(EAGAIN) + "\n")) << Screen();
    // What reached the peer is the start of the data, each byte once.
    conn.a.Reset();
    std::vector<uint8_t> received;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = recv(conn.b.Get(), chunk, sizeof(chunk), 0);
        if (n <= 0) {
            break;
        }
        received.insert(received.end(), chunk, chunk + n);
    }
    ASSERT_GT(received.size(), 0u);
    ASSERT_LT(received.size(), data.size());
    // A piece sent twice would shift everything behind it and break the match with the start of
    // the pattern.
    EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));
}

TEST_F(SockTest, ReceiveKeepsTheLongestCallDuration) {
    JovSockStats().dwTopRecvInterval.store(0);
    TConn conn = UnixPair();
    std::thread late([&] {
        // The bound checked below is 200 ms, not 300, because the receive may start a little after
        // this thread begins its sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        send(conn.b.Get(), "x", 1, MSG_NOSIGNAL);
    });
    uint8_t buf[4];
    uint32_t got = 0;
    EXPECT_EQ(SockRecv(conn.a.Get(), buf, sizeof(buf), &got), 1);
    late.join();
    const uint32_t top = JovSockStats().dwTopRecvInterval.load();
    EXPECT_GE(top, 200u);
    // A quick receive does not lower the maximum.
    ASSERT_EQ(send(conn.b.Get(), "y", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(SockRecv(conn.a.Get(), buf, sizeof(buf), &got), 1);
    // Greater or equal, since the second call may by chance take longer; what must not happen is a
    // lower value.
    EXPECT_GE(JovSockStats().dwTopRecvInterval.load(), top);
}

}  // namespace
