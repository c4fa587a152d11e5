#pragma once
// The yardstick of the camera benchmarks: one request on a new loopback connection, sent whole,
// the reply read up to its head and Content-Length bytes (or the peer's close), closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "compat/send_all.h"
#include "compat/unique_fd.h"

namespace benchsupport {

// ip in host byte order, inside 127.0.0.0/8.
inline std::string RawExchange(uint32_t ip, uint16_t port, const std::string& request) {
    const compat::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    std::string reply;
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        compat::SendAll(fd.Get(), request.data(), request.size()).Complete()) {
        size_t expected = std::string::npos;
        char buf[4096];
        while (reply.size() < expected) {
            const ssize_t n = recv(fd.Get(), buf, sizeof(buf), 0);
            if (n <= 0) {
                break;
            }
            reply.append(buf, static_cast<size_t>(n));
            const size_t head = reply.find("\r\n\r\n");
            const size_t cl = reply.find("Content-Length:");
            if (expected == std::string::npos && head != std::string::npos &&
                cl != std::string::npos) {
                expected = head + 4 + std::strtoul(reply.c_str() + cl + 15, nullptr, 10);
            }
        }
    }
    return reply;
}

}  // namespace benchsupport
