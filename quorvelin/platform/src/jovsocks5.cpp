// SOCKS5 proxy client: connection and authentication, CONNECT into a node, UDP ASSOCIATE.
// Replies are read to their full protocol length, however the proxy splits them.
#include "jov/jovsocks5.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/socket.h"
#include "compat/unique_fd.h"
#include "jov/jovlog.h"
#include "jov/jovnode.h"
#include "src/jovstdout.h"

namespace {

constexpr uint8_t kSocksVersion = 0x05;
constexpr uint8_t kAuthVersion = 0x01;
constexpr uint8_t kCmdConnect = 0x01;
constexpr uint8_t kCmdUdpAssociate = 0x03;
constexpr uint8_t kAddrIpv4 = 0x01;
// Version, reply code, reserved, address type, IPv4 address, port.
constexpr size_t kAddrReplyLen = 10;
constexpr uint32_t kMinProxyTimeoutMs = 1000;
constexpr int kSockBuf = 0x40000;
constexpr uint8_t kProxyLogLevel = 21;
// Result of JovConnectTcpNodeThroughSock5Proxy when the CONNECT exchange fails.
constexpr uint32_t kConnectExchangeFailed = 0xFFFFFFFFu;

std::string IpText(uint32_t ipNet) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = ipNet;
    if (inet_ntop(AF_INET, &a, text, sizeof(text)) == nullptr) {
        text[0] = '\0';
    }
    return text;
}

void SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    const int want = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (flags < 0 || fcntl(fd, F_SETFL, want) != 0) {
        jov::StderrPrintf(blocking ? "Jov: fcntl unregist nonblock failed.\n"
                                   : "Jov: fcntl regist nonblock failed.\n");
    }
}

// Sends a whole request on the (blocking) proxy socket; a socket without room fails at once.
bool SendAll(int fd, const uint8_t* data, size_t len) {
    return compat::SendAll(fd, data, len, {.stallMs = 0}).Complete();
}

// How reading one reply ended.
enum class ReadEnd {
    Complete,  // all bytes of the reply arrived
    NoReply,   // the wait timed out (wait result 0) or failed (wait result -1)
    Wrong,     // the connection ended early, or more arrived than the reply holds
};

struct TReplyRead {
    ReadEnd eEnd;
    int nWait;  // result of the last wait: 1 ready, 0 timed out, -1 failed
    int nErr;   // socket error when the wait failed
};

// Reads a reply of exactly len bytes within timeoutMs (< 0: no limit), across as many receives
// as the proxy's pieces need. With nothingAfter, bytes already waiting beyond the reply make it
// wrong: the proxy may send nothing more before the next request.
TReplyRead ReadReply(int fd, uint8_t* buf, size_t len, int64_t timeoutMs, bool nothingAfter) {
    const uint64_t deadline = timeoutMs < 0 ? 0 : compat::RealMonotonicMs() + timeoutMs;
    size_t got = 0;
    while (got < len) {
        int64_t left = -1;
        if (timeoutMs >= 0) {
            const uint64_t now = compat::RealMonotonicMs();
            left = now >= deadline ? 0 : static_cast<int64_t>(deadline - now);
        }
        const compat::PollResult r = compat::PollOne(fd, POLLIN, left);
        if (r == compat::PollResult::TimedOut) {
            return {ReadEnd::NoReply, 0, 0};
        }
        if (r == compat::PollResult::Error) {
            return {ReadEnd::NoReply, -1, errno};
        }
        const ssize_t n = recv(fd, buf + got, len - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {ReadEnd::Wrong, 1, 0};
        }
        got += static_cast<size_t>(n);
    }
    if (nothingAfter) {
        uint8_t extra = 0;
        if (recv(fd, &extra, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            return {ReadEnd::Wrong, 1, 0};
        }
    }
    return {ReadEnd::Complete, 1, 0};
}

// Logs a missing reply with the texts of the step that waited for it.
void LogNoReply(const TReplyRead& r, const char* recvFailText, const char* waitFailText) {
    JovLog(1, recvFailText, r.nWait);
    if (r.nWait < 0) {
        JovLog(1, waitFailText, r.nErr);
    }
}

// Non-blocking connect bounded by timeoutMs; then back to blocking mode.
bool ConnectWithin(int fd, uint32_t proxyIp, uint16_t proxyPort, uint32_t timeoutMs) {
    SetBlocking(fd, false);
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_port = htons(proxyPort);
    proxy.sin_addr.s_addr = proxyIp;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&proxy), sizeof(proxy)) != 0) {
        if (errno != EINPROGRESS) {
            return false;
        }
        if (compat::PollOne(fd, POLLOUT, timeoutMs) != compat::PollResult::Ready) {
            return false;
        }
        int err = 0;
        socklen_t len = sizeof(err);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            return false;
        }
    }
    SetBlocking(fd, true);
    return true;
}

void SetProxySockOptions(int fd) {
    const int one = 1;
    const int buf = kSockBuf;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf));
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one));
}

bool Offered(const JovSock5ProxyParam& p, uint8_t method) {
    const uint8_t* end = p.abyMethods + p.byMethodNum;
    return std::find(p.abyMethods, end, method) != end;
}

// RFC 1929 sub-negotiation. The request, which holds the password, is wiped once sent.
bool UserPasswordAuth(int fd, const JovSock5ProxyParam& p, uint32_t timeoutMs) {
    const size_t nameLen = strnlen(p.achUserName, sizeof(p.achUserName));
    const size_t passLen = strnlen(p.achPassword, sizeof(p.achPassword));
    uint8_t req[3 + JOV_SOCK5_MAX_NAME_LEN + JOV_SOCK5_MAX_PASSWORD_LEN];
    size_t at = 0;
    req[at++] = kAuthVersion;
    req[at++] = static_cast<uint8_t>(nameLen);
    std::memcpy(req + at, p.achUserName, nameLen);
    at += nameLen;
    req[at++] = static_cast<uint8_t>(passLen);
    std::memcpy(req + at, p.achPassword, passLen);
    at += passLen;
    const bool sent = SendAll(fd, req, at);
    explicit_bzero(req, sizeof(req));
    if (!sent) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() send detailed authenticate request failed!\n");
        return false;
    }
    uint8_t reply[2] = {};
    const TReplyRead r = ReadReply(fd, reply, sizeof(reply), timeoutMs, true);
    if (r.eEnd == ReadEnd::NoReply) {
        LogNoReply(r,
                   "Jov: JovConnectToSock5Proxy() recv detailed authenticate reply failed! "
                   "nRet =%d\n",
                   "Jov: JovConnectToSock5Proxy select again failed! WSAGetLastError = %d\n");
        return false;
    }
    if (r.eEnd != ReadEnd::Complete || reply[0] != kAuthVersion || reply[1] != 0) {
        JovLog(1,
               "Jov: JovConnectToSock5Proxy() detailed authenticate UserName or Password "
               "incorrect!\n");
        return false;
    }
    return true;
}

// Greeting, method choice and, when chosen, user-name/password authentication.
bool Authenticate(int fd, const JovSock5ProxyParam& p, uint32_t timeoutMs) {
    uint8_t greeting[2 + JOV_SOCK5_MAX_METHOD_NUM];
    greeting[0] = kSocksVersion;
    greeting[1] = p.byMethodNum;
    std::memcpy(greeting + 2, p.abyMethods, p.byMethodNum);
    if (!SendAll(fd, greeting, 2u + p.byMethodNum)) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() send authenticate request failed!\n");
        return false;
    }
    uint8_t reply[2] = {};
    const TReplyRead r = ReadReply(fd, reply, sizeof(reply), timeoutMs, true);
    if (r.eEnd == ReadEnd::NoReply) {
        LogNoReply(r, "Jov: JovConnectToSock5Proxy() recv authenticate reply failed! nRet =%d\n",
                   "Jov: JovConnectToSock5Proxy select failed! WSAGetLastError = %d\n");
        return false;
    }
    if (r.eEnd != ReadEnd::Complete || reply[0] != kSocksVersion) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() authenticate reply message unknown!\n");
        return false;
    }
    // Only a method this side offered is followed: a proxy that picks another one is refused.
    const uint8_t method = reply[1];
    const bool known =
        method == JOV_SOCK5_METHOD_NO_AUTH || method == JOV_SOCK5_METHOD_USER_PASSWORD;
    if (!known || !Offered(p, method)) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() authenticate be denied!\n");
        return false;
    }
    if (method == JOV_SOCK5_METHOD_USER_PASSWORD && !UserPasswordAuth(fd, p, timeoutMs)) {
        return false;
    }
    JovLog(kProxyLogLevel, "Jov: JovConnectToSock5Proxy() authenticate success!\n\n");
    return true;
}

// Log texts of one kind of address request.
struct TAddrExchange {
    const char* sendFailText;
    const char* recvFailText;  // with the wait's result
    const char* waitFailText;  // with the socket error, when the wait itself failed
    const char* refusedText;   // another reply code or address type, or a garbled reply
};

// Sends a CONNECT or UDP ASSOCIATE request for an IPv4 address and reads the 10-byte reply
// within timeoutMs (0: no limit). On success the reply's address (network order) and port
// (host order).

bool AddrRequest(int fd, uint8_t cmd, uint32_t ipNet, uint16_t port, uint32_t timeoutMs,
                 const TAddrExchange& texts, uint32_t* boundIp, uint16_t* boundPort) {
    uint8_t req[kAddrReplyLen] = {kSocksVersion, cmd, 0x00, kAddrIpv4};
    std::memcpy(req + 4, &ipNet, 4);
    const uint16_t portNet = htons(port);
    std::memcpy(req + 8, &portNet, 2);
    if (!SendAll(fd, req, sizeof(req))) {
        JovLog(1, "%s", texts.sendFailText);
        return false;
    }
    // After a CONNECT reply the stream belongs to the peer: nothing beyond the reply is read.
    uint8_t reply[kAddrReplyLen] = {};
    const int64_t wait = timeoutMs == 0 ? -1 : static_cast<int64_t>(timeoutMs);
    const TReplyRead r = ReadReply(fd, reply, sizeof(reply), wait, false);
    if (r.eEnd == ReadEnd::NoReply) {
        LogNoReply(r, texts.recvFailText, texts.waitFailText);
        return false;
    }
    if (r.eEnd != ReadEnd::Complete || reply[0] != kSocksVersion || reply[1] != 0x00 ||
        reply[2] != 0x00 || reply[3] != kAddrIpv4) {
        JovLog(1, "%s", texts.refusedText);
        return false;
    }
    std::memcpy(boundIp, reply + 4, 4);
    uint16_t bound = 0;
    std::memcpy(&bound, reply + 8, 2);
    *boundPort = ntohs(bound);
    return true;
}

}  // namespace

extern "C" {

SOCKHANDLE JovConnectToSock5Proxy(const JovSock5ProxyParam* param, uint32_t timeoutMs) {
    if (param == nullptr) {
        return INVALID_SOCKET;
    }
    const JovSock5ProxyParam& p = *param;
    if (p.byMethodNum == 0) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() authenticate method Num incorrect!\n");
        return INVALID_SOCKET;
    }
    if (Offered(p, JOV_SOCK5_METHOD_USER_PASSWORD) &&
        (strnlen(p.achUserName, sizeof(p.achUserName)) > JOV_SOCK5_MAX_NAME_LEN ||
         strnlen(p.achPassword, sizeof(p.achPassword)) > JOV_SOCK5_MAX_PASSWORD_LEN)) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() UserName or Password length incorrect!\n");
        return INVALID_SOCKET;
    }
    compat::UniqueFd fd(compat::MoveAboveStdio(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    if (!fd) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() create socket failed!\n");
        return INVALID_SOCKET;
    }
    const std::string proxyText = IpText(p.dwProxyIp);
    JovLog(kProxyLogLevel, "Jov: JovConnectToSock5Proxy %s@%d, please wait...\n", proxyText.c_str(),
           static_cast<int>(p.wProxyPort));
    const uint32_t timeout = std::max(timeoutMs, kMinProxyTimeoutMs);
    if (!ConnectWithin(fd.Get(), p.dwProxyIp, p.wProxyPort, timeout)) {
        JovLog(1, "Jov: JovConnectToSock5Proxy() connecting failed!\n");
        return INVALID_SOCKET;
    }
    SetProxySockOptions(fd.Get());
    JovLog(kProxyLogLevel, "Jov: JovConnectToSock5Proxy %s@%d OK!\n", proxyText.c_str(),
           static_cast<int>(p.wProxyPort));
    if (!Authenticate(fd.Get(), p, timeout)) {
        return INVALID_SOCKET;
    }
    return fd.Release();
}

uint32_t JovConnectTcpNodeThroughSock5Proxy(const JovSock5ProxyParam* param, uint32_t peerIp,
                                            uint16_t peerPort, uint16_t hbInterval, uint8_t hbTries,
                                            uint32_t timeoutMs, uint32_t* localIp) {
    compat::UniqueFd fd(JovConnectToSock5Proxy(param, timeoutMs));
    if (!fd) {
        return 0;
    }
    const std::string peerText = IpText(peerIp);
    JovLog(1, "Jov: JovConnectTcpNodeThroughSock5Proxy to %s@%d, please wait...\n",
           peerText.c_str(), static_cast<int>(peerPort));
    static const TAddrExchange kTexts = {
        "Jov: JovConnectTcpNodeThroughSock5Proxy() send connect request failed!\n",
        "Jov: JovConnectTcpNodeThroughSock5Proxy() recv connect reply failed! nRet =%d\n",
        "Jov: JovConnectTcpNodeThroughSock5Proxy select failed! WSAGetLastError = %d\n",
        "Jov: JovConnectTcpNodeThroughSock5Proxy() connect failed!\n",
    };
    uint32_t boundIp = 0;
    uint16_t boundPort = 0;
    if (!AddrRequest(fd.Get(), kCmdConnect, peerIp, peerPort, timeoutMs, kTexts, &boundIp,
                     &boundPort)) {
        return kConnectExchangeFailed;
    }
    uint32_t local = 0;
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        local = addr.sin_addr.s_addr;
    }
    // The node's peer is the proxy, not the address asked for: its peer address stays 0.
    // Registering asks the peer for compression and wakes the post daemon; on failure the
    // socket is closed.
    const uint32_t node = jov::NodeAttachSocket(std::move(fd), 0, hbInterval, hbTries);
    if (node == 0) {
        JovLog(1, "Jov: JovConnectTcpNodeThroughSock5Proxy() regist socket failed, close it.\n");
        return 0;
    }
    if (localIp != nullptr) {
        *localIp = local;
    }
    JovLog(1, "Jov: JovConnectTcpNodeThroughSock5Proxy to %s@%d OK, the nodeid = %d!\n\n",
           peerText.c_str(), static_cast<int>(peerPort), static_cast<int>(node));
    return node;
}

BOOL JovUdpAssociateThroughSock5Proxy(SOCKHANDLE sock, uint32_t localIp, uint16_t localPort,
                                      uint32_t* boundIp, uint16_t* boundPort, uint32_t timeoutMs) {
    JovLog(1, "Jov: JovUdpAssociateThroughSock5Proxy from local %s@%d, please wait...\n",
           IpText(localIp).c_str(), static_cast<int>(localPort));
    static const TAddrExchange kTexts = {
        "Jov: JovUdpAssociateThroughSock5Proxy() send udp associate request failed!\n",
        "Jov: JovUdpAssociateThroughSock5Proxy() recv udp associate reply failed! nRet =%d\n",
        "Jov: JovUdpAssociateThroughSock5Proxy select failed! WSAGetLastError = %d\n",
        "Jov: JovUdpAssociateThroughSock5Proxy() udp associate failed!\n",
    };
    if (sock < 0) {
        JovLog(1, "%s", kTexts.sendFailText);
        return 0;
    }
    uint32_t relayIp = 0;
    uint16_t relayPort = 0;
    if (!AddrRequest(sock, kCmdUdpAssociate, localIp, localPort, timeoutMs, kTexts, &relayIp,
                     &relayPort)) {
        return 0;
    }
    JovLog(1, "Jov: JovUdpAssociateThroughSock5Proxy to %s@%d OK!\n\n", IpText(relayIp).c_str(),
           static_cast<int>(relayPort));
    if (boundIp != nullptr) {
        *boundIp = relayIp;
    }
    if (boundPort != nullptr) {
        *boundPort = relayPort;
    }
    return 1;
}

BOOL JovDisConnectFromSock5Proxy(SOCKHANDLE sock) {
    if (sock < 0) {
        return 0;
    }
    close(sock);
    return 1;
}

}  // extern "C"
