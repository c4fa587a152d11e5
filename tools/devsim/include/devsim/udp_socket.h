#pragma once
// A non-blocking UDP socket on loopback. It binds and sends only inside 127.0.0.0/8, or on the
// loopback interface alone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compat/unique_fd.h"

namespace devsim {

class UdpSocket {
public:
    UdpSocket() = default;

    // Binds ip:port (host order; port 0 takes an ephemeral port). reuseAddress lets several
    // sockets share a broadcast address and port. An address outside 127.0.0.0/8 is refused.
    // On failure the socket stays invalid and error says why.
    static UdpSocket Bind(uint32_t ip, uint16_t port, bool reuseAddress, std::string* error);

    // Binds the port on every address of the loopback interface and on that interface only
    // (the wildcard address held to "lo" with SO_BINDTODEVICE), so a datagram from another host
    // never reaches it. One such socket receives for a whole range of loopback addresses and
    // learns each datagram's destination (IP_PKTINFO), with a receive buffer of up to
    // kLoopbackReceiveBuffer bytes for the whole range. Port 0 and reuseAddress as for Bind.
    static constexpr int kLoopbackReceiveBuffer = 16 * 1024 * 1024;
    static UdpSocket BindLoopbackInterface(uint16_t port, bool reuseAddress, std::string* error);

    bool Valid() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }
    uint16_t LocalPort() const;

    // Allows sending to a broadcast address (127.255.255.255 on loopback).
    bool EnableBroadcast();

    // Sends one datagram; false when the destination lies outside 127.0.0.0/8 or the kernel
    // refuses it.
    bool SendTo(const void* data, size_t len, uint32_t ip, uint16_t port) const;

    // Sends one datagram with the source address fromIp (IP_PKTINFO); false when either address
    // lies outside 127.0.0.0/8 or the kernel refuses it.
    bool SendFrom(const void* data, size_t len, uint32_t fromIp, uint32_t ip, uint16_t port) const;

    // Receives one datagram, waiting at most timeoutMs (0: only what is there now). Returns its
    // length, or -1 when none came. The source goes to ip and port when they are not null.
    long Receive(void* buffer, size_t size, int timeoutMs, uint32_t* ip = nullptr,
                 uint16_t* port = nullptr) const;

    // Receives one datagram that is already waiting, on a socket of BindLoopbackInterface.
    // Returns its length, or -1 when none is there. ip and port receive its source, destIp the
    // address it was sent to (0 when the kernel did not say).
    long ReceiveWithDestination(void* buffer, size_t size, uint32_t* ip, uint16_t* port,
                                uint32_t* destIp) const;

private:
    explicit UdpSocket(int fd) : m_fd(fd) {}
    bool BindTo(uint32_t ip, uint16_t port, bool reuseAddress, std::string* error);
    compat::UniqueFd m_fd;
};

}  // namespace devsim
