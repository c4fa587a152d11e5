// Non-blocking UDP sockets on loopback addresses.
#include "devsim/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "devsim/device_profile.h"
#include "ostrawick/address_text.h"

namespace devsim {

namespace {

sockaddr_in Endpoint(uint32_t ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ip);
    sa.sin_port = htons(port);
    return sa;
}

// Linux names its loopback interface "lo" in every network namespace.
constexpr char kLoopbackInterface[] = "lo";

// A message of one buffer, with an address and room for one IP_PKTINFO record.
struct PktinfoMessage {
    PktinfoMessage(void* data, size_t len) : iov{data, len} {
        msg.msg_name = &address;
        msg.msg_namelen = sizeof(address);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
    }
    PktinfoMessage(const PktinfoMessage&) = delete;
    PktinfoMessage& operator=(const PktinfoMessage&) = delete;

    sockaddr_in address{};
    iovec iov;
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
};

}  // namespace

UdpSocket UdpSocket::Bind(uint32_t ip, uint16_t port, bool reuseAddress, std::string* error) {
    if (!IsLoopbackIpv4(ip)) {
        *error = "address " + Ipv4ToText(ip) +
                 " refused: the simulator binds only loopback addresses (127.0.0.0/8)";
        return UdpSocket();
    }
    UdpSocket s(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.Valid()) {
        *error = std::string("socket: ") + std::strerror(errno);
        return UdpSocket();
    }
    return s.BindTo(ip, port, reuseAddress, error) ? std::move(s) : UdpSocket();
}

UdpSocket UdpSocket::BindLoopbackInterface(uint16_t port, bool reuseAddress, std::string* error) {
    UdpSocket s(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.Valid()) {
        *error = std::string("socket: ") + std::strerror(errno);
        return UdpSocket();
    }
    // Held to the loopback interface before it is bound, so not one datagram from another host
    // is ever taken.
    const int one = 1;
    if (setsockopt(s.Fd(), SOL_SOCKET, SO_BINDTODEVICE, kLoopbackInterface,
                   sizeof(kLoopbackInterface) - 1) != 0) {
        *error = std::string("cannot hold the socket to the loopback interface: ") +
                 std::strerror(errno);
        return UdpSocket();
    }
    if (setsockopt(s.Fd(), IPPROTO_IP, IP_PKTINFO, &one, sizeof(one)) != 0) {
        *error = std::string("IP_PKTINFO: ") + std::strerror(errno);
        return UdpSocket();
    }
    // The socket receives for a whole fleet, each of whose devices would have a buffer of its
    // own: a program that sends a command to a thousand devices at once must not lose any to a
    // full buffer here. The kernel caps the size at net.core.rmem_max; a smaller buffer only
    // means bursts may be lost, so the result is not checked.
    const int wantedBuffer = kLoopbackReceiveBuffer;
    setsockopt(s.Fd(), SOL_SOCKET, SO_RCVBUF, &wantedBuffer, sizeof(wantedBuffer));
    return s.BindTo(INADDR_ANY, port, reuseAddress, error) ? std::move(s) : UdpSocket();
}

bool UdpSocket::BindTo(uint32_t ip, uint16_t port, bool reuseAddress, std::string* error) {
    auto allowReuse = [&] {
        const int one = 1;
        if (setsockopt(m_fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
            *error = std::string("SO_REUSEADDR: ") + std::strerror(errno);
            return false;
        }
        return true;
    };
    // An ephemeral port is taken before sharing is allowed, so it is one nobody else uses;
    // a given port is shared from the start.
    if (reuseAddress && port != 0 && !allowReuse()) {
        return false;
    }
    const sockaddr_in sa = Endpoint(ip, port);
    if (bind(m_fd.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
        *error = "cannot bind " + Ipv4ToText(ip) + ":" + std::to_string(port) + ": " +
                 std::strerror(errno);
        return false;
    }
    return !(reuseAddress && port == 0 && !allowReuse());
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (!m_fd || getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

bool UdpSocket::EnableBroadcast() {
    const int one = 1;
    return m_fd.Valid() && setsockopt(m_fd.Get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) == 0;
}

bool UdpSocket::SendTo(const void* data, size_t len, uint32_t ip, uint16_t port) const {
    if (!m_fd || !IsLoopbackIpv4(ip)) {
        return false;
    }
    const sockaddr_in sa = Endpoint(ip, port);
    for (;;) {
        const ssize_t n = sendto(m_fd.Get(), data, len, MSG_DONTWAIT | MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == static_cast<ssize_t>(len);
    }
}

bool UdpSocket::SendFrom(const void* data, size_t len, uint32_t fromIp, uint32_t ip,
                         uint16_t port) const {
    if (!m_fd || !IsLoopbackIpv4(fromIp) || !IsLoopbackIpv4(ip)) {
        return false;
    }
    PktinfoMessage m(const_cast<void*>(data), len);
    m.address = Endpoint(ip, port);
    cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(fromIp);
    std::memcpy(CMSG_DATA(c), &info, sizeof(info));
    for (;;) {
        const ssize_t n = sendmsg(m_fd.Get(), &m.msg, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == static_cast<ssize_t>(len);
    }
}

long UdpSocket::ReceiveWithDestination(void* buffer, size_t size, uint32_t* ip, uint16_t* port,
                                       uint32_t* destIp) const {
    if (!m_fd) {
        return -1;
    }
    PktinfoMessage m(buffer, size);
    ssize_t n;
    do {
        n = recvmsg(m_fd.Get(), &m.msg, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return -1;
    }
    *ip = ntohl(m.address.sin_addr.s_addr);
    *port = ntohs(m.address.sin_port);
    *destIp = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m.msg); c != nullptr; c = CMSG_NXTHDR(&m.msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof(info));
            *destIp = ntohl(info.ipi_addr.s_addr);
        }
    }
    return static_cast<long>(n);
}

long UdpSocket::Receive(void* buffer, size_t size, int timeoutMs, uint32_t* ip,
                        uint16_t* port) const {
    if (!m_fd) {
        return -1;
    }
    pollfd p{m_fd.Get(), POLLIN, 0};
    for (;;) {
        const int rc = poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            return -1;
        }
        break;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    ssize_t n;
    do {
        n = recvfrom(m_fd.Get(), buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa),
                     &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return -1;
    }
    if (ip != nullptr) {
        *ip = ntohl(sa.sin_addr.s_addr);
    }
    if (port != nullptr) {
        *port = ntohs(sa.sin_port);
    }
    return static_cast<long>(n);
}

}  // namespace devsim
