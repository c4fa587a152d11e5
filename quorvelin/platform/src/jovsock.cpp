// TCP socket wrappers over POSIX sockets: whole-buffer send, timed receive, close.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "src/jovsemstats.h"
#include "src/jovsock.h"

namespace {

constexpr int kListenBacklog = 15;

// Set once by SockInit. POSIX sockets need no start-up; the flag only records that the library
// asked for them, so later calls do nothing.
std::atomic<bool> g_sockStarted{false};

// A send that finds no room (a full buffer of a non-blocking socket, or the kernel short of
// buffers) tries again after waiting up to 50 ms, at most three attempts in a row without
// progress; then it fails with the error rather than block its task any longer. Bytes that did
// go out stay sent.
constexpr int64_t kNoRoomMs = 2 * 50;

void RaiseTopRecvInterval(uint32_t ms) {
    std::atomic<uint32_t>& top = JovSockStats().dwTopRecvInterval;
    uint32_t seen = top.load(std::memory_order_relaxed);
    while (ms > seen && !top.compare_exchange_weak(seen, ms, std::memory_order_relaxed)) {
    }
}

}  // namespace

compat::UniqueFd JovPassiveTcp(uint32_t addrNet, uint16_t port, bool reuseAddr) {
    return compat::OpenTcpListener(addrNet, port, kListenBacklog, reuseAddr, [port](auto step) {
        switch (step) {
            case compat::ListenStep::Socket:
                JovLog(1, "\nJov: Tcp server can't create socket!\n");
                break;
            case compat::ListenStep::Bind:
                JovLog(1, "\nJov: PassiveTcp: bind error!\n");
                break;
            case compat::ListenStep::Listen:
                JovLog(1, "\nJov: PassiveTcp can't listen on port = %d!\n", static_cast<int>(port));
                break;
        }
    });
}

TJovSockStats& JovSockStats() {
    static TJovSockStats stats;
    return stats;
}

extern "C" {

BOOL SockInit(void) {
    g_sockStarted.store(true);
    return 1;
}

BOOL SockSend(SOCKHANDLE sock, const uint8_t* data, uint32_t len) {
    if (sock < 0 || data == nullptr) {
        return 0;
    }
    const compat::SendResult r = compat::SendAll(sock, data, len, {.stallMs = kNoRoomMs});
    if (!r.Complete()) {
        JovPrintf(1, 0, "Jov: SockSend error : %d\n", r.error);
        return 0;
    }
    return 1;
}

BOOL SockRecv(SOCKHANDLE sock, uint8_t* buf, uint32_t size, uint32_t* got) {
    if (sock < 0 || buf == nullptr) {
        return 0;
    }
    if (size == 0) {
        if (got != nullptr) {
            *got = 0;
        }
        return 1;
    }
    const uint64_t start = compat::RealMonotonicMs();
    ssize_t n = 0;
    do {
        n = recv(sock, buf, size, 0);
    } while (n < 0 && errno == EINTR);
    // A peer that closed the connection (0 bytes) is reported with error 0.
    const int err = n < 0 ? errno : 0;
    RaiseTopRecvInterval(static_cast<uint32_t>(compat::RealMonotonicMs() - start));
    if (n <= 0) {
        JovPrintf(1, 0, "Jov: sock receive error, errno %d\n", err);
        return 0;
    }
    if (got != nullptr) {
        *got = static_cast<uint32_t>(n);
    }
    return 1;
}

BOOL SockClose(SOCKHANDLE sock) {
    if (sock < 0) {
        return 0;
    }
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    return close(sock) == 0 ? 1 : 0;
}

BOOL SockCleanup(void) {
    return 1;
}

}  // extern "C"
