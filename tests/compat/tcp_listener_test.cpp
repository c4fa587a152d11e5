// Listening sockets and the search for a free port.
#include "compat/tcp_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <set>
#include <vector>

namespace {

using compat::ListenStep;
using compat::UniqueFd;

// Asks the kernel for the port it picked, which is needed after a bind to port 0.
uint16_t LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

TEST(TcpListener, APortInUseFailsAtBindAndIsReported) {
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    UniqueFd first = compat::OpenTcpListener(loopback, 0, 4, false);
    ASSERT_TRUE(first);
    const uint16_t port = LocalPort(first.Get());
    // Descriptors 0 to 2 belong to the standard streams.
    EXPECT_GE(first.Get(), 3);

    std::vector<ListenStep> failed;
    UniqueFd second = compat::OpenTcpListener(loopback, port, 4, false,
                                              [&](ListenStep step) { failed.push_back(step); });
    EXPECT_FALSE(second);
    EXPECT_EQ(failed, std::vector<ListenStep>{ListenStep::Bind});
    // errno has to outlast the callback and the cleanup of the failed socket, so that callers can
    // still read the reason for the failure.
    EXPECT_EQ(errno, EADDRINUSE);

    // The first accepts connections.
    UniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = loopback;
    // No accept is needed: the kernel completes the handshake and queues the connection in the
    // backlog.
    EXPECT_EQ(connect(client.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
}

// The range is 10 to 12. With 3300 and 10 taken, the search tries 3300, 10 and 11 and binds 11. A
// preferred port of 0 is skipped, and one inside the range is tried again in its turn.
TEST(TcpListener, TheSearchTakesThePreferredPortElseTheFirstFreeOne) {
    struct Case {
        const char* name;
        uint16_t preferred;
        std::set<uint16_t> taken;
        std::vector<uint16_t> tried;
        uint16_t bound;  // 0: none
    } const cases[] = {
        {"preferred free", 3300, {}, {3300}, 3300},
        {"preferred taken", 3300, {3300, 10}, {3300, 10, 11}, 11},
        {"none preferred", 0, {}, {10}, 10},
        {"all taken", 12, {10, 11, 12}, {12, 10, 11, 12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> tried;
        uint16_t bound = 0;
        UniqueFd fd = compat::ListenOnFirstFreePort(
            c.preferred, 10, 12,
            [&](uint16_t port) {
                tried.push_back(port);
                // No real port is opened: an empty descriptor means taken, and an eventfd is a
                // valid descriptor that counts as success.
                return c.taken.count(port) != 0 ? UniqueFd() : UniqueFd(eventfd(0, EFD_CLOEXEC));
            },
            &bound);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(fd.Valid(), c.bound != 0);
        EXPECT_EQ(bound, c.bound);
    }
}

}  // namespace
