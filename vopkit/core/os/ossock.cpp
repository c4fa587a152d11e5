// Sockets and the millisecond tick of the OS layer. POSIX sockets need no start-up, so the
// socket layer's start and end only report success.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "compat/clock.h"
#include "compat/socket.h"
#include "compat/unique_fd.h"
#include "vopkit/osapi.h"

extern "C" {

VYK_API int OsApi_SockInit(void) {
    return 1;
}

VYK_API int OsApi_SockCleanup(void) {
    return 1;
}

VYK_API OS_SOCKET OsApi_TcpOpen(uint32_t addrNetOrder, uint16_t port) {
    compat::UniqueFd owned(compat::MoveAboveStdio(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    const int sock = owned.Get();
    if (!owned) {
        std::printf("\nJov: Tcp server can't create socket!\n");
        std::fflush(stdout);
        return -1;
    }
    // A close resets the connection at once; small writes go out without delay; a dead peer is
    // found by keep-alive probes.
    const linger lingerOpt{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &lingerOpt, sizeof(lingerOpt));
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    if (!compat::SetNonBlocking(sock, true)) {
        std::printf("ioctl FIONBIO error\n");
        std::fflush(stdout);
        return -1;
    }
    // No address reuse: binding to a port that is in use fails, which lets a caller move on to
    // the next port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = addrNetOrder;
    addr.sin_port = htons(port);
    if (bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        return -1;
    }
    // The caller owns the socket from here on and closes it with OsApi_SockClose.
    return owned.Release();
}

VYK_API int OsApi_TcpListen(OS_SOCKET sock, int backlog) {
    if (listen(sock, backlog) != 0) {
        std::perror("LISTEN");
        return OSAPI_ERR_LISTEN;
    }
    return OSAPI_OK;
}

VYK_API int OsApi_sockBytesAvailable(OS_SOCKET sock) {
    int bytes = 0;
    if (ioctl(sock, FIONREAD, &bytes) != 0) {
        return -1;
    }
    return bytes;
}

VYK_API int OsApi_SockClose(OS_SOCKET sock) {
    if (sock == -1) {
        return 0;
    }
    return close(sock) == 0 ? 1 : 0;
}

VYK_API uint32_t OsApi_TickGet(void) {
    return static_cast<uint32_t>(compat::MonotonicMs());
}

VYK_API uint32_t OsApi_ClkRateGet(void) {
    return 1000;
}

}  // extern "C"
