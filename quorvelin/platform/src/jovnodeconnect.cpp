// Making nodes: the node server's listening socket, connecting to another process, and the
// socket options every node socket gets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "compat/send_all.h"
#include "compat/socket.h"
#include "compat/unique_fd.h"
#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovnode.h"
#include "src/jovnodepool.h"
#include "src/jovsock.h"

namespace {

// 0x40000 is 262144 bytes, used for both directions. Linux caps the request at its system-wide
// limits without an error, so a smaller buffer than this leaves no trace in the log.
constexpr int kSockBuf = 0x40000;

// Reads the current flags first and changes just O_NONBLOCK, so that other status flags on the
// socket survive. False when either fcntl call fails.
bool SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    const int want = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, want) == 0;
}

// The node server listens on every address only when peers other than loopback are allowed.
uint32_t ServerBindAddr() {
    return jov::NodeSettings().dwAllowedPeerNum > 0 ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
}

// Writes the dotted text of a network-order address into the caller's buffer and returns that
// buffer, so the call can stand inside a log statement. On failure the text is empty, which needs
// a size of at least 1.
const char* IpText(uint32_t ipNet, char* buf, size_t size) {
    in_addr a{};
    a.s_addr = ipNet;
    if (inet_ntop(AF_INET, &a, buf, static_cast<socklen_t>(size)) == nullptr) {
        buf[0] = '\0';
    }
    return buf;
}

}  // namespace

// Sets TCP_NODELAY, 256 KB buffers and keep-alive; failures are logged with the given texts.
void JovNodeSockOptions(SOCKHANDLE sock, const char* failText, const char* keepAliveFailText) {
    const int one = 1;
    const int buf = kSockBuf;
    // The chain stops at the first option that fails, so the ones after it are not tried and one
    // message covers all three. Nothing is returned: the socket stays in use with whatever was
    // set.
    if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0 ||
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf)) != 0 ||
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf)) != 0) {
        JovLog(1, failText, errno);
    }
    if (setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)) != 0) {
        JovLog(1, keepAliveFailText, errno);
    }
}

namespace jov {

// Connects without blocking so that timeoutMs can bound the wait, then turns the socket back to
// blocking for its later sends. Failures end in an empty descriptor, and localIp is written just
// once the connection stands.
compat::UniqueFd NodeConnectSocket(uint32_t peerIp, uint16_t port, uint32_t timeoutMs,
                                   uint32_t* localIp) {
    compat::UniqueFd fd(compat::MoveAboveStdio(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    if (!fd) {
        JovLog(1, "Jov: JovConnectTcpNode() create socket failed!\n");
        return fd;
    }
    char text[INET_ADDRSTRLEN];
    JovLog(1, "Jov: connecting to %s@%d, please wait...\n", IpText(peerIp, text, sizeof(text)),
           static_cast<int>(port));
    // Returning an empty descriptor also ends the scope of fd, which closes the half-made socket.
    // Texts without a %d get 0 as an unused argument.
    auto fail = [](const char* why, int err) {
        JovLog(1, why, err);
        return compat::UniqueFd();
    };
    if (!SetBlocking(fd.Get(), false)) {
        return fail("\nJov: JovConnectTcpNode() Set Socket NonBlock Failed!\n", 0);
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = peerIp;
    // connect() may succeed at once, in which case the wait below is skipped. EINPROGRESS is the
    // normal answer of a non-blocking socket; another errno means that the attempt is over.
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0) {
        if (errno != EINPROGRESS) {
            return fail("\nJov: JovConnectTcpNode() Connecting Failed!\n", errno);
        }
        // A timeout of 0 becomes -1, which by poll's convention means no limit. The 64-bit type
        // keeps large values positive: 3000000000 ms would turn negative in a 32-bit int.
        const int64_t wait = timeoutMs == 0 ? -1 : static_cast<int64_t>(timeoutMs);
        if (compat::PollOne(fd.Get(), POLLOUT, wait) != compat::PollResult::Ready) {
            return fail("\nJov: JovConnectTcpNode() Connect TimeOut!\n", 0);
        }
        // Becoming writable tells just that the attempt has ended, not how. SO_ERROR holds the
        // outcome: 0 for connected, otherwise the errno of the failure, such as ECONNREFUSED.
        int err = 0;
        socklen_t len = sizeof(err);
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
            return fail("\nJov: JovConnectTcpNode() Get Socket Error !\n", 0);
        }
        if (err != 0) {
            return fail("\nJov: JovConnectTcpNode() Socket Error %d !\n", err);
        }
    }
    // JovSockSend relies on this: with a non-blocking socket a full send buffer would count as a
    // failed send instead of a wait in the kernel.
    if (!SetBlocking(fd.Get(), true)) {
        return fail("\nJov: JovConnectTcpNode() Set Socket NonBlock Failed!\n", 0);
    }
    // The kernel has chosen the local address by now, so it can be read back, in network order. A
    // failed query yields 0 and does not fail the connection.
    if (localIp != nullptr) {
        sockaddr_in local{};
        socklen_t len = sizeof(local);
        *localIp = getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &len) == 0
                       ? local.sin_addr.s_addr
                       : 0;
    }
    JovNodeSockOptions(fd.Get(), "\nJov: JovConnectTcpNode() set sock option fail  %d\n",
                       "\nJov: JovConnectTcpNode() set sock option fail, errno %d\n");
    return fd;
}

// Hands a connected socket to the node table and returns its node id, or 0 when the table has no
// free entry. The socket is taken over in both cases, so the caller must not use it afterwards.
uint32_t NodeAttachSocket(compat::UniqueFd sock, uint32_t peerIp, uint16_t hbInterval,
                          uint8_t hbTries) {
    const uint32_t node = JovNodePool().RegistNode(std::move(sock), peerIp, hbInterval, hbTries);
    if (node == 0) {
        JovLog(1, "\nJov: JovConnectTcpNode() regist socket failed, close it.\n");
        return 0;
    }
    // The post daemon must wait on the new socket before the peer can answer.
    SockChangeNotify();
    // Opens the compression exchange: the peer's node manager marks this node and sends the same
    // event back, which marks the peer here.
    JovPost(JOV_NODEMAN_IID, JOV_COMPRESS_SUPPORT, nullptr, 0, node, CInstance::BY_ALIAS, 0, 2000);
    return node;
}

}  // namespace jov

extern "C" {

// The address asked for is ignored; the node settings decide between loopback and all addresses.
// Release() gives up ownership, so the caller has to close the returned socket.
SOCKHANDLE CreateTcpNodeNoRegist(uint32_t addr, uint16_t port, BOOL reuseAddr) {
    (void)addr;
    return JovPassiveTcp(ServerBindAddr(), port, reuseAddr != 0).Release();
}

// The socket is made without the pool lock, so the check for an existing server is done twice:
// early, to avoid useless work, and again when storing, because another task may have stored one
// in between. The losing socket is closed on return.
SOCKHANDLE JovCreateTcpNode(uint32_t addr, uint16_t port, BOOL reuseAddr) {
    CNodePool& pool = JovNodePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.serverSock) {
            JovLog(1, "Jov: JovCreateTcpNode() failed: create server node twice NOT allowed.\n");
            return INVALID_SOCKET;
        }
    }
    compat::UniqueFd fd(CreateTcpNodeNoRegist(addr, port, reuseAddr));
    SOCKHANDLE sock = INVALID_SOCKET;
    if (!fd) {
        return INVALID_SOCKET;
    }
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    // Asks for the real port, since a request for port 0 lets the kernel choose one.
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &len);
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.serverSock) {
            JovLog(1, "Jov: JovCreateTcpNode() failed: create server node twice NOT allowed.\n");
            return INVALID_SOCKET;
        }
        pool.serverSock = std::move(fd);
        pool.wServerPort = ntohs(local.sin_port);
        // The number is returned for information; the pool still owns the socket, so the caller
        // must not close it.
        sock = pool.serverSock.Get();
    }
    SockChangeNotify();
    return sock;
}

// Connects first and registers second. A result of 0 can therefore also mean that the connection
// was made but the table was full, and localIp may then already be filled in. An hbInterval of 0
// leaves the node without heartbeat checks.
uint32_t JovConnectTcpNode(uint32_t peerIp, uint16_t port, uint16_t hbInterval, uint8_t hbTries,
                           uint32_t timeoutMs, uint32_t* localIp) {
    compat::UniqueFd fd = jov::NodeConnectSocket(peerIp, port, timeoutMs, localIp);
    if (!fd) {
        return 0;
    }
    const uint32_t node = jov::NodeAttachSocket(std::move(fd), peerIp, hbInterval, hbTries);
    if (node != 0) {
        char text[INET_ADDRSTRLEN];
        JovLog(1, "Jov: connect to %s@%d OK, the nodeid = %d!\n",
               IpText(peerIp, text, sizeof(text)), static_cast<int>(port), static_cast<int>(node));
    }
    return node;
}

// Returns 1 just when all bytes went out. After a 0 part of the data may already be on the stream,
// so sending the same message again would not line up for the receiver. A null pointer is accepted
// with length 0.
BOOL JovSockSend(SOCKHANDLE sock, const uint8_t* data, uint32_t len) {
    if (sock < 0 || (data == nullptr && len != 0)) {
        return 0;
    }
    // A socket without room fails at once: only a blocking socket waits, inside the kernel.
    const compat::SendResult r = compat::SendAll(sock, data, len, {.stallMs = 0});
    if (!r.Complete()) {
        JovLog(1, "Jov: sock send error, errno %d\n", r.error);
        return 0;
    }
    return 1;
}

}  // extern "C"
