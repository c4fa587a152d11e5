// TCP socket wrappers over POSIX sockets: whole-buffer send, timed receive, close.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "compat/clock.h"
#include "compat/socket.h"
#include "compat/thread.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jovsemstats.h"

namespace {

// Set once by SockInit. POSIX sockets need no start-up; the flag only records that the library
// asked for them, so later calls do nothing.
std::atomic<bool> g_sockStarted{false};

// Attempts of one round that may fail for lack of buffer space.
constexpr int kNoBufAttempts = 3;
constexpr uint32_t kNoBufWaitMs = 50;

bool IsNoBuffer(int err) {
    return err == ENOBUFS || err == EAGAIN || err == EWOULDBLOCK;
}

// Waits up to 50 ms before the next attempt. A full send buffer of a non-blocking socket is
// waited for with poll, so the attempt comes as soon as there is room; a lack of kernel buffers
// (ENOBUFS) has nothing to wait for and simply sleeps.
void WaitForBuffer(SOCKHANDLE sock, int err) {
    if (err == ENOBUFS) {
        compat::SleepMs(kNoBufWaitMs);
        return;
    }
    if (compat::PollOne(sock, POLLOUT, kNoBufWaitMs) == compat::PollResult::Error) {
        compat::SleepMs(kNoBufWaitMs);
    }
}

void RaiseTopRecvInterval(uint32_t ms) {
    std::atomic<uint32_t>& top = JovSockStats().dwTopRecvInterval;
    uint32_t seen = top.load(std::memory_order_relaxed);
    while (ms > seen && !top.compare_exchange_weak(seen, ms, std::memory_order_relaxed)) {
    }
}

}  // namespace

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
    uint32_t sent = 0;
    while (sent < len) {
        // One round: send what is left; up to three attempts when buffer space is lacking.
        // When the third attempt also finds no room the peer has taken nothing for about
        // 150 ms; the send then fails with the error rather than block its task any longer.
        // The bytes already sent stay sent: the count only grows.
        int attempts = 0;
        for (;;) {
            const ssize_t n = send(sock, data + sent, len - sent, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<uint32_t>(n);
                break;
            }
            const int err = errno;
            if (err == EINTR) {
                continue;
            }
            if (!IsNoBuffer(err) || ++attempts >= kNoBufAttempts) {
                JovPrintf(1, 0, "Jov: SockSend error : %d\n", err);
                return 0;
            }
            WaitForBuffer(sock, err);
        }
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
