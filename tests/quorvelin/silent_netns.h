#pragma once
// Runs a piece of a test in a child process inside a network namespace of its own, with its
// loopback up (and, for RunInSilentNetns, answering no echo request, ICMP and ICMPv6), and puts
// further addresses on that loopback.
// Creating the namespace needs CAP_SYS_ADMIN; without it the caller skips with the reason given.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "compat/send_all.h"
#include "compat/unique_fd.h"

namespace testsupport {

struct NetnsOutcome {
    bool ran = false;  // false: the namespace could not be made (see skipReason)
    std::string skipReason;
    int code = -1;     // the body's result code
    std::string text;  // the body's text
};

namespace netns_detail {

inline bool WriteSysctl(const char* path, const char* value) {
    const compat::UniqueFd fd(open(path, O_WRONLY | O_CLOEXEC));
    return fd && compat::WriteAll(fd.Get(), value, std::strlen(value)).Complete();
}

inline bool LoopbackUp() {
    const compat::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool ok = ioctl(fd.Get(), SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    return ok && ioctl(fd.Get(), SIOCSIFFLAGS, &request) == 0;
}

inline void WriteAll(int fd, const std::string& text) {
    compat::WriteAll(fd, text.data(), text.size());
}

}  // namespace netns_detail

// body runs in the child and returns its code (0..255) and a text for the parent. With
// silenceEcho false, loopback answers echo requests as usual; setup then runs in the child,
// after the namespace is made, before body.
inline NetnsOutcome RunInOwnNetns(bool silenceEcho, const std::function<bool()>& setup,
                                  const std::function<std::pair<int, std::string>()>& body) {
    constexpr int kSkipCode = 77;
    NetnsOutcome outcome;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.skipReason = "pipe failed";
        return outcome;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (unshare(CLONE_NEWNET) != 0) {
            netns_detail::WriteAll(pipeFds[1], std::string("cannot create a network namespace: ") +
                                                   std::strerror(errno));
            _exit(kSkipCode);
        }
        if (!netns_detail::LoopbackUp() ||
            (silenceEcho &&
             (!netns_detail::WriteSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1") ||
              !netns_detail::WriteSysctl("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1")))) {
            netns_detail::WriteAll(pipeFds[1],
                                   "cannot bring up loopback or silence echo in the namespace");
            _exit(kSkipCode);
        }
        if (setup && !setup()) {
            netns_detail::WriteAll(pipeFds[1], "the namespace could not be set up for the test");
            _exit(kSkipCode);
        }
        const auto [code, text] = body();
        netns_detail::WriteAll(pipeFds[1], text);
        _exit(code == kSkipCode ? code + 1 : code);
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        outcome.skipReason = "fork failed";
        return outcome;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        outcome.ran = true;
        outcome.code = -1;
        outcome.text = "child did not exit normally";
        return outcome;
    }
    if (WEXITSTATUS(status) == kSkipCode) {
        outcome.skipReason = text;
        return outcome;
    }
    outcome.ran = true;
    outcome.code = WEXITSTATUS(status);
    outcome.text = text;
    return outcome;
}

// In a namespace of the test's own: puts one more IPv4 address (a single address, /32) on the
// loopback as the alias lo:1, so that it answers while the rest of its network stays
// unreachable.
inline bool AddIpv4ToLoopback(const char* address) {
    const compat::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* addr = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    addr->sin_family = AF_INET;
    if (inet_pton(AF_INET, address, &addr->sin_addr) != 1 ||
        ioctl(fd.Get(), SIOCSIFADDR, &request) != 0) {
        return false;
    }
    auto* mask = reinterpret_cast<sockaddr_in*>(&request.ifr_netmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xFFFFFFFF);
    return ioctl(fd.Get(), SIOCSIFNETMASK, &request) == 0;
}

// The same for one IPv6 address (/128) on lo.
inline bool AddIpv6ToLoopback(const char* address) {
    struct In6Ifreq {  // the kernel's in6_ifreq
        in6_addr addr;
        uint32_t prefixLen;
        int ifIndex;
    };
    const compat::UniqueFd fd(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return false;
    }
    In6Ifreq request{};
    request.prefixLen = 128;
    request.ifIndex = static_cast<int>(if_nametoindex("lo"));
    return request.ifIndex > 0 && inet_pton(AF_INET6, address, &request.addr) == 1 &&
           ioctl(fd.Get(), SIOCSIFADDR, &request) == 0;
}

// Loopback up, echo requests unanswered.
inline NetnsOutcome RunInSilentNetns(const std::function<std::pair<int, std::string>()>& body) {
    return RunInOwnNetns(true, nullptr, body);
}

}  // namespace testsupport
