/*
 * Sends ICMP echo requests over IPv4 or IPv6 one at a time, waits for the matching reply to each,
 * and turns the counts into a result, a statistics text and messages to an owner. Without an owner
 * the run takes place on the calling thread; with one, the arguments are copied into members and a
 * worker thread resolves the host name and runs the IPv4 loop. Both loops open a socket, settle
 * the identifier, then repeat send and wait until the count is reached; a completed run ends in
 * FinishRun. A stop flag guarded by a mutex lets the destructor cut a run short before it joins
 * the worker.
 */
#include "ping.h"

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "compat/clock.h"
#include "compat/msg_target.h"
#include "compat/socket.h"
#include "compat/unique_fd.h"
#include "public.h"

namespace {

using compat::UniqueFd;

constexpr int PAUSE_AFTER_ANSWER_MS = 500;
constexpr size_t RECEIVE_BUFFER_SIZE = 1024;

// An echo socket of the family: raw when the process may open one, else an unprivileged ICMP
// datagram socket. raw tells which; -1 when neither can be opened.
int OpenEchoSocket(int family, bool* raw) {
    const int protocol =
        family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
    int fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd >= 0) {
        *raw = true;
        return fd;
    }
    // Only a refusal for lack of rights leads on to the datagram socket. Any other error, such as
    // an address family the system does not support, ends here, and *raw then keeps the caller's
    // value.
    if (errno != EPERM && errno != EACCES) {
        return -1;
    }
    fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    *raw = false;
    return fd;
}

// The identifier this process writes into its requests: the low 16 bits of its id.
uint16_t ProcessEchoId() {
    // Process ids can exceed 16 bits: 70000 (0x11170) becomes 4464 (0x1170).
    return static_cast<uint16_t>(static_cast<uint32_t>(getpid()) & 0xFFFF);
}

// The identifier the kernel puts into the requests of a datagram echo socket: the socket's
// local "port", bound here so it is known before the first request. The port bytes are the
// identifier bytes as they go on the wire.
bool BindDatagramEchoId(int fd, int family, uint16_t* id) {
    // The zeroed structure means any address and port 0, so bind lets the kernel pick a free
    // identifier and getsockname reads back which one it picked.
    sockaddr_storage local{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&local);
        in4->sin_family = AF_INET;
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
        in6->sin6_family = AF_INET6;
        length = sizeof(sockaddr_in6);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return false;
    }
    const uint16_t port = family == AF_INET ? reinterpret_cast<sockaddr_in*>(&local)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&local)->sin6_port;
    // Going through the bytes makes the result independent of the host's byte order: the first
    // wire byte becomes the low half, so a port stored as 0x12 0x34 gives the identifier 0x3412.
    uint8_t bytes[2];
    std::memcpy(bytes, &port, 2);
    *id = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

enum class WaitResult { Answer, Timeout, Error };

// Receives datagrams until one matches or the time-out since the call has passed. Datagrams
// that do not match are skipped.
template <typename Match>
WaitResult WaitForReply(int fd, int timeoutMs, Match match) {
    // The deadline is fixed once, so skipped datagrams cannot prolong the wait: with a time-out of
    // 1000 ms and a foreign datagram after 400 ms, the next poll waits at most 600 ms.
    const uint64_t deadline = compat::RealMonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        const uint64_t now = compat::RealMonotonicMs();
        if (now >= deadline) {
            return WaitResult::Timeout;
        }
        const compat::PollResult ready =
            compat::PollOne(fd, POLLIN, static_cast<int64_t>(deadline - now));
        if (ready == compat::PollResult::TimedOut) {
            return WaitResult::Timeout;
        }
        if (ready == compat::PollResult::Error) {
            return WaitResult::Error;
        }
        uint8_t buffer[RECEIVE_BUFFER_SIZE] = {};
        sockaddr_storage from{};
        socklen_t fromLength = sizeof(from);
        // Readiness from poll is no promise that a datagram is still there, and a blocking receive
        // could then sit past the deadline. With MSG_DONTWAIT that case comes back as EAGAIN and
        // returns to the loop, which checks the time again.
        const ssize_t n = recvfrom(fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return WaitResult::Error;
        }
        if (match(buffer, static_cast<size_t>(n), from)) {
            return WaitResult::Answer;
        }
    }
}

// The 32-bit value wraps about every 49.7 days. Unsigned subtraction of two readings still gives
// the elapsed time across the wrap: 5 - 4294967290 is 11.
uint32_t TickCount() {
    return static_cast<uint32_t>(compat::MonotonicMs());
}

}  // namespace

CPing::CPing()
    : m_szHostName{},
      m_nResolveCount(0),
      m_nResolveTimeout(0),
      m_hOwnerWnd(nullptr),
      m_bResolveRunning(false),
      m_bStop(false) {}

CPing::~CPing() {
    {
        // Setting the flag under the mutex keeps a worker in PauseAfterAnswer from missing the
        // wake-up between testing the flag and going to sleep.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_bStop = true;
    }
    m_stopCv.notify_all();
    // The worker uses this object's members, so it must be gone before they are. The join can last
    // as long as a name lookup or the current reply wait, because neither looks at the flag.
    if (m_pResolveThread.joinable()) {
        m_pResolveThread.join();
    }
}

int CPing::Ping(const char* address, int count, int timeoutMs, compat::CMsgTarget* owner,
                int ipv6) {
    if (count < 1) {
        count = 1;
    }
    if (timeoutMs < 1) {
        timeoutMs = 1;
    }
    if (owner == nullptr) {
        if (address == nullptr) {
            Notify(PING_FAILED);
            return 0;
        }
        return ipv6 == 0 ? PingIpv4(address, count, timeoutMs)
                         : PingIpv6(address, count, timeoutMs);
    }
    // The null test has to come before strlen. The longest accepted name has 255 characters, which
    // leaves room for the terminator. A refusal here is told by the return value alone; no message
    // is posted.
    if (m_bResolveRunning.load() || address == nullptr ||
        std::strlen(address) >= sizeof(m_szHostName)) {
        return 0;
    }
    // A finished thread stays joinable until it is joined, and assigning a new thread over a
    // joinable one terminates the program.
    if (m_pResolveThread.joinable()) {
        m_pResolveThread.join();  // the previous run has ended
    }
    // These members are written before the thread is created, which is what lets the worker read
    // them without a lock.
    m_hOwnerWnd = owner;
    std::snprintf(m_szHostName, sizeof(m_szHostName), "%s", address);
    m_nResolveCount = count;
    m_nResolveTimeout = timeoutMs;
    // Set before the thread starts: a worker that ended quickly would otherwise clear the flag
    // first, and setting it afterwards would block later asynchronous calls.
    m_bResolveRunning.store(true);
    try {
        m_pResolveThread = std::thread(&CPing::ResolveThread, this);
    } catch (const std::system_error&) {
        // No worker exists to clear the flag, so it is taken back here; otherwise this object
        // would refuse every later asynchronous call.
        m_bResolveRunning.store(false);
        return 0;
    }
    return 1;
}

AddrInfoPtr CPing::ResolveAddress(int family, const char* address) {
    addrinfo hints{};
    hints.ai_family = family;
    // With no address, AI_PASSIVE yields the wildcard address, which suits bind. The service "0"
    // must be given because getaddrinfo rejects a call with both host and service null.
    hints.ai_flags = address == nullptr ? AI_PASSIVE : 0;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(address, "0", &hints, &list);
    if (rc != 0) {
        const char* shown = address != nullptr ? address : "";
        std::fprintf(stderr, "Invalid address %s, getaddrinfo failed: %d\n", shown, rc);
        MainLogInfo("Invalid address %s, getaddrinfo failed: %d\n", shown, rc);
        return nullptr;
    }
    return AddrInfoPtr(list);
}

uint16_t CPing::Checksum(int length, const void* data) {
    // A negative length counts as zero bytes; converted directly to size_t it would become a huge
    // one.
    return IcmpChecksum(data, length > 0 ? static_cast<size_t>(length) : 0);
}

void CPing::FillEchoRequest(uint8_t* buffer) {
    FillEchoRequest6(buffer, ProcessEchoId());
}

// Unlike the IPv4 one, the ICMPv6 checksum also covers the source and destination addresses, so
// the local address has to be known before the request is sent.
uint16_t CPing::Icmp6Checksum(int /*socket*/, const uint8_t* request,
                              const sockaddr_in6& destination) {
    // The system's choice of source address: a datagram socket connected to the destination
    // (connecting sends nothing) reports the local address of the route.
    UniqueFd probe(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 target = destination;
    // The port only completes the address for connect; it does not enter the checksum, and the
    // caller's destination stays unchanged.
    target.sin6_port = htons(9);
    sockaddr_in6 source{};
    socklen_t length = sizeof(source);
    if (probe.Get() < 0 ||
        connect(probe.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0 ||
        getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&source), &length) != 0) {
        std::fprintf(stderr, "source address query failed: %d\n", errno);
        return 0xFFFF;
    }
    // The leading :: selects the free function; without it the name would find this member.
    return ::Icmp6Checksum(source.sin6_addr.s6_addr, destination.sin6_addr.s6_addr, request,
                           ICMP6_REQUEST_SIZE);
}

std::string CPing::StatisticsText(const std::string& address, int sent, int received, int lost,
                                  int minMs, int maxMs, long long sumMs, int count) {
    // The cast comes before the division, since 1 / 4 in integers is 0; one lost of four sent
    // gives 25.0. Zero sent gives 0.0 instead of a division by zero.
    const double lostPercent = sent > 0 ? static_cast<double>(lost) / sent * 100.0 : 0.0;
    const long long average = count > 0 ? sumMs / count : 0;
    char text[512];
    std::snprintf(text, sizeof(text),
                  "Ping statistics for %s:\n"
                  "   Packets: Sent=%d, Received=%d, Lost=%d (%.1f%% lost),\n"
                  "Approximate round trip times in milli-seconds:\n"
                  "   Minimum = %dms, Maximum = %dms, Average = %dms\n",
                  address.c_str(), sent, received, lost, lostPercent, minMs, maxMs,
                  static_cast<int>(average));
    return text;
}

// A time-out in the middle of a run passes final as false, so the running flag stays set and a
// second asynchronous call is still refused.
void CPing::Notify(uintptr_t state, bool final) {
    // The object takes a new call from the moment the owner can learn of the end of a run.
    if (final) {
        m_bResolveRunning.store(false);
    }
    // Queued, so the worker never waits for the owner's thread; that thread may be the one
    // destroying this object and joining the worker.
    if (m_hOwnerWnd != nullptr) {
        compat::PostMessageTo(m_hOwnerWnd, WM_PING_RESULT, state, 0);
    }
}

bool CPing::StopRequested() {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return m_bStop;
}

bool CPing::PauseAfterAnswer(int ms) {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // wait_for returns the value of the predicate, so the negation gives true for a full pause and
    // false on a stop. The predicate also covers spurious wake-ups and a flag that was set before
    // the wait began.
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop; });
}

int CPing::FinishRun(const std::string& address, int count, int sent, int received, int lost,
                     int minMs, int maxMs, long long sumMs) {
    // The text is stored before Notify, because the owner may read Result as soon as the message
    // reaches it.
    m_strResult = StatisticsText(address, sent, received, lost, minMs, maxMs, sumMs, count);
    MainLogInfo("ping结果,%s\n", m_strResult.c_str());
    // One answer is enough for success: 1 received of 10 sent still reports PING_ANSWERED and
    // returns 1.
    const uintptr_t state = received > 0 ? PING_ANSWERED : PING_TIMEOUT;
    Notify(state);
    return state == PING_ANSWERED ? 1 : 0;
}

int CPing::PingIpv4(const char* address, int count, int timeoutMs) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    bool raw = false;
    uint16_t id = ProcessEchoId();
    // Only a dotted IPv4 address is accepted; no name lookup is made.
    if (inet_pton(AF_INET, address, &destination.sin_addr) != 1) {
        Notify(PING_FAILED);
        return 0;
    }
    UniqueFd fd(OpenEchoSocket(AF_INET, &raw));
    // A raw socket keeps the process identifier; only a datagram socket needs the one the kernel
    // assigns, which then replaces it in id.
    if (fd.Get() < 0 || (!raw && !BindDatagramEchoId(fd.Get(), AF_INET, &id))) {
        Notify(PING_FAILED);
        return 0;
    }
    int sent = 0;
    int received = 0;
    int lost = 0;
    int completed = 0;
    int minMs = 0;
    int maxMs = 0;
    long long sumMs = 0;
    while (completed < count) {
        if (StopRequested()) {
            Notify(PING_FAILED);
            return 0;
        }
        // Sequences start at 1 and wrap at 16 bits: the 65535th request carries 65535 and the next
        // one 0.
        const auto seq = static_cast<uint16_t>(completed + 1);
        uint8_t request[ICMP4_REQUEST_SIZE];
        FillEchoRequest4(request, id, seq, TickCount());
        if (sendto(fd.Get(), request, sizeof(request), 0,
                   reinterpret_cast<const sockaddr*>(&destination), sizeof(destination)) < 0) {
            Notify(PING_FAILED);
            return 0;
        }
        ++sent;
        // A raw IPv4 socket delivers the IP header ahead of the ICMP message and a datagram socket
        // does not, so the matcher is told which kind this is.
        EchoExpect expect{id, seq, reinterpret_cast<const uint8_t*>(&destination.sin_addr), raw};
        uint32_t sendTick = 0;
        const WaitResult got = WaitForReply(
            fd.Get(), timeoutMs,
            [&](const uint8_t* data, size_t length, const sockaddr_storage& from) {
                const uint32_t peer = reinterpret_cast<const sockaddr_in*>(&from)->sin_addr.s_addr;
                return MatchEchoReply4(data, length, expect, peer, &sendTick);
            });
        if (got == WaitResult::Error) {
            Notify(PING_FAILED);
            return 0;
        }
        // Counts answered and timed-out requests alike, so after a full run completed equals
        // received plus lost. Errors leave the function before this point.
        ++completed;
        if (got == WaitResult::Timeout) {
            m_strResult = "timeout.";
            Notify(PING_TIMEOUT, false);
            ++lost;
            continue;
        }
        // The start time is the one the matcher hands back through sendTick, not a reading kept in
        // this loop.
        const auto roundTrip = static_cast<int>(TickCount() - sendTick);
        ++received;
        // The first answer sets both limits; compared with the initial 0, the minimum would never
        // rise. Round trips of 12, 8 and 20 ms end as minimum 8, maximum 20 and sum 40.
        if (received == 1) {
            minMs = maxMs = roundTrip;
        } else {
            minMs = std::min(minMs, roundTrip);
            maxMs = std::max(maxMs, roundTrip);
        }
        sumMs += roundTrip;
        // The pause follows the last answer too, so three answered requests spend 1500 ms here
        // before the statistics appear. A timed-out request skips it.
        if (!PauseAfterAnswer(PAUSE_AFTER_ANSWER_MS)) {
            Notify(PING_FAILED);
            return 0;
        }
    }
    return FinishRun(address, count, sent, received, lost, minMs, maxMs, sumMs);
}

int CPing::PingIpv6(const char* address, int count, int timeoutMs) {
    AddrInfoPtr target = ResolveAddress(AF_UNSPEC, address);
    // Only the first entry of the list is looked at, so a name that yields an IPv4 address first
    // fails the run here.
    if (target == nullptr || target->ai_family != AF_INET6) {
        MainLogInfo("bad name %s\n", address);
        Notify(PING_FAILED);
        return 0;
    }
    AddrInfoPtr local = ResolveAddress(target->ai_family, nullptr);
    if (local == nullptr) {
        MainLogInfo("Unable to obtain the bind address!\n");
        Notify(PING_FAILED);
        return 0;
    }
    sockaddr_in6 destination{};
    // Copying the whole structure keeps the scope id, which a link-local destination needs to name
    // its interface.
    std::memcpy(&destination, target->ai_addr, sizeof(destination));
    destination.sin6_port = 0;

    bool raw = false;
    UniqueFd fd(OpenEchoSocket(AF_INET6, &raw));
    if (fd.Get() < 0) {
        Notify(PING_FAILED);
        return 0;
    }
    uint16_t id = ProcessEchoId();
    if (raw) {
        // Only echo replies reach the socket, not the request itself looped back, nor the
        // neighbour and router messages of the link.
        icmp6_filter filter;
        // The order matters: everything is blocked first and one type is let through afterwards;
        // the other way round would block that type again.
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
        setsockopt(fd.Get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof(filter));
        if (bind(fd.Get(), local->ai_addr, local->ai_addrlen) != 0) {
            MainLogInfo("ping bind sockaddr error:%d!\n", errno);
            Notify(PING_FAILED);
            return 0;
        }
    } else if (!BindDatagramEchoId(fd.Get(), AF_INET6, &id)) {
        MainLogInfo("ping bind sockaddr error:%d!\n", errno);
        Notify(PING_FAILED);
        return 0;
    }
    uint8_t request[ICMP6_REQUEST_SIZE];
    // The request is built once; each round of the loop rewrites only its sequence and checksum.
    FillEchoRequest6(request, id);

    int sent = 0;
    int received = 0;
    int lost = 0;
    int completed = 0;
    while (completed < count) {
        if (StopRequested()) {
            Notify(PING_FAILED);
            return 0;
        }
        // The sequence is the low 16 bits of the millisecond clock, not a counter: a tick of 65540
        // gives 4.
        const auto seq = static_cast<uint16_t>(TickCount());
        SetEchoSequence(request, seq);
        // The checksum field lies within the summed bytes and must be zero during the calculation;
        // from the second round on it still holds the previous checksum.
        request[ICMP_OFF_CHECKSUM] = 0;
        request[ICMP_OFF_CHECKSUM + 1] = 0;
        const uint16_t checksum = Icmp6Checksum(fd.Get(), request, destination);
        std::memcpy(request + ICMP_OFF_CHECKSUM, &checksum, 2);
        if (sendto(fd.Get(), request, sizeof(request), 0,
                   reinterpret_cast<const sockaddr*>(&destination), sizeof(destination)) < 0) {
            Notify(PING_FAILED);
            MainLogInfo("ping sendto error:%d!\n", errno);
            return 0;
        }
        ++sent;
        // Neither kind of ICMPv6 socket delivers the IP header, so the last value is false even
        // for a raw one.
        EchoExpect expect{id, seq, destination.sin6_addr.s6_addr, false};
        const WaitResult got =
            WaitForReply(fd.Get(), timeoutMs,
                         [&](const uint8_t* data, size_t length, const sockaddr_storage& from) {
                             const auto* peer = reinterpret_cast<const sockaddr_in6*>(&from);
                             return MatchEchoReply6(data, length, expect, peer->sin6_addr.s6_addr);
                         });
        if (got == WaitResult::Error) {
            Notify(PING_FAILED);
            MainLogInfo("ping recvfrom error:%d!\n", errno);
            return 0;
        }
        ++completed;
        if (got == WaitResult::Timeout) {
            m_strResult = "timeout.";
            Notify(PING_TIMEOUT, false);
            ++lost;
            continue;
        }
        ++received;
        if (!PauseAfterAnswer(PAUSE_AFTER_ANSWER_MS)) {
            Notify(PING_FAILED);
            return 0;
        }
    }
    // Round-trip times are not measured over IPv6.
    return FinishRun(address, count, sent, received, lost, 0, 0, 0);
}

void CPing::ResolveThread() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(m_szHostName, nullptr, &hints, &list) != 0 || list == nullptr) {
        Notify(PING_FAILED);
    } else {
        // The list is owned from here on, so it is freed when this branch ends. Its first address
        // is turned back into dotted text because PingIpv4 accepts nothing else.
        AddrInfoPtr owned(list);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(owned->ai_addr)->sin_addr, text,
                  sizeof(text));
        PingIpv4(text, m_nResolveCount, m_nResolveTimeout);
    }
    m_bResolveRunning.store(false);
}
