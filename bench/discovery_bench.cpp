// Discovery benchmark: 10,000 and 50,000 simulated devices, run in a separate devsim process,
// answer one broadcast search, all at once and spread over 2 s. Three receivers in this process
// take the answers in turn:
//   plain socket   the yardstick: a UDP socket with the same receive buffer request, read in a
//                  loop that notes each device
//   library        libOstrawick.so, loaded as the program loads it, with a callback that notes
//                  each device
//   library slow   the same with a callback that takes --callback-us for every device, as a
//                  program that shows each device does
// Each run reports the devices found, the time from the search to the last new device, the CPU
// time this process used meanwhile (the receiver's: the devices run elsewhere) and the datagrams
// the kernel dropped on this process's sockets. Medians over the rounds follow; the exit status
// is 1 when a library run missed a device or the kernel dropped an answer to it.
//
//   discovery_bench [--rounds R] [--counts 10000,50000] [--spreads 0,2000] [--callback-us 100]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "devsim_process.h"
#include "ostrawick/ostrawick.h"
#include "ostrawick_binding.h"
#include "support/udp_drops.h"
#include "wire/ostrawick_wire.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace wire = ostrawick::wire;

constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;  // 127.255.255.255
constexpr int kReceiveBuffer = 64 * 1024 * 1024;     // capped by the system as the library's is

struct Result {
    size_t found = 0;
    double ms = 0;     // search to the last new device
    double cpuMs = 0;  // this process, meanwhile
    uint64_t drops = 0;
};

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

uint64_t MacKey(const uint8_t mac[6]) {
    uint64_t key = 0;
    std::memcpy(&key, mac, 6);
    return key;
}

// Devices noted by a receiver, with the time of the last new one.
struct Tally {
    std::mutex mutex;
    std::condition_variable cv;  // signalled when the expected count is reached
    std::unordered_set<uint64_t> macs;
    size_t expected = 0;
    Clock::time_point last;
    unsigned delayUs = 0;  // what the library's callback takes per device

    void Note(const uint8_t mac[6]) {
        std::lock_guard lock(mutex);
        if (macs.insert(MacKey(mac)).second) {
            last = Clock::now();
            if (macs.size() == expected) {
                cv.notify_all();
            }
        }
    }
};

void OnAnswer(uint32_t type, const void* payload, void* user) {
    if (type != DEV_ACK_FOUND) {
        return;
    }
    auto* tally = static_cast<Tally*>(user);
    if (tally->delayUs > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(tally->delayUs));
    }
    tally->Note(static_cast<const TDevItem*>(payload)->tMac.abyMac);
}

// Waits until every device was noted, or every missing one is a known drop, or the time is up.
// The drops are read now and then only: reading them costs CPU time that would count as the
// receiver's.
void AwaitAll(Tally& tally, uint64_t dropsBefore, Clock::time_point deadline, Result* r) {
    std::unique_lock lock(tally.mutex);
    for (;;) {
        tally.cv.wait_for(lock, std::chrono::milliseconds(100),
                          [&] { return tally.macs.size() >= tally.expected; });
        r->found = tally.macs.size();
        r->drops = testsupport::UdpDropsOfThisProcess() - dropsBefore;
        if (r->found + r->drops >= tally.expected || Clock::now() > deadline) {
            return;
        }
    }
}

// The yardstick: a plain socket sends the search and reads the answers itself.
Result RunPlainSocket(uint16_t port, size_t count, Clock::time_point deadline) {
    Result r;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof(kReceiveBuffer));
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
    const uint64_t dropsBefore = testsupport::UdpDropsOfThisProcess();

    const uint32_t seq = static_cast<uint32_t>(Clock::now().time_since_epoch().count());
    const uint8_t body[sizeof(wire::TSearchBody)] = {1, 0, 0, 0};
    std::vector<uint8_t> search;
    wire::BuildDatagram(wire::kSearch, seq, nullptr, body, sizeof(body), &search);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kLoopbackBroadcast);
    to.sin_port = htons(port);

    Tally tally;
    const double cpuBefore = CpuMs();
    const auto start = Clock::now();
    sendto(fd, search.data(), search.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    uint8_t buffer[wire::kMaxDatagram + 1];
    size_t idlePolls = 0;
    while (tally.macs.size() < count && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) {
            // Quiet for a while: stop early when the kernel dropped what is missing.
            if (++idlePolls % 10 == 0 &&
                tally.macs.size() + testsupport::UdpDropsOfThisProcess() - dropsBefore >= count) {
                break;
            }
            continue;
        }
        const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        wire::THeader head{};
        const uint8_t* payload = nullptr;
        if (n > 0 && wire::ParseDatagram(buffer, static_cast<size_t>(n), &head, &payload) &&
            head.byKind == wire::kFound && head.dwSeq == seq && head.wBodyLen == sizeof(TDevItem)) {
            if (tally.macs.insert(MacKey(head.abyMac)).second) {
                tally.last = Clock::now();
            }
        }
    }
    r.cpuMs = CpuMs() - cpuBefore;
    r.found = tally.macs.size();
    r.ms = std::chrono::duration<double, std::milli>(tally.last - start).count();
    r.drops = testsupport::UdpDropsOfThisProcess() - dropsBefore;
    close(fd);
    return r;
}

// The library as the program uses it: a search, the answers through the callback. The tally
// outlives the library, which may still be inside the callback when a run gives up.
Result RunLibrary(Tally& tally, size_t count, unsigned delayUs, Clock::time_point deadline) {
    Result r;
    tally.delayUs = delayUs;
    tally.expected = count;
    ostrawick::SetMsgAckCB(&OnAnswer, &tally);
    const uint64_t dropsBefore = testsupport::UdpDropsOfThisProcess();
    const double cpuBefore = CpuMs();
    const auto start = Clock::now();
    ostrawick::SendDevDetectMsg(1);
    AwaitAll(tally, dropsBefore, deadline, &r);
    r.cpuMs = CpuMs() - cpuBefore;
    std::lock_guard lock(tally.mutex);
    r.ms = std::chrono::duration<double, std::milli>(tally.last - start).count();
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

struct Series {
    std::vector<double> ms;
    std::vector<double> cpu;
    size_t worstFound = SIZE_MAX;
    uint64_t drops = 0;
};

std::vector<size_t> ParseList(const char* text) {
    std::vector<size_t> out;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        out.push_back(std::stoul(item));
    }
    return out;
}

bool RunConfig(size_t count, unsigned spreadMs, int rounds, unsigned callbackUs) {
    DevsimProcess devsim(count, spreadMs);
    if (devsim.Port() == 0) {
        std::fprintf(stderr, "devsim did not start\n");
        return false;
    }
    setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
    setenv("OSTRAWICK_PORT", std::to_string(devsim.Port()).c_str(), 1);
    setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
    if (!LoadOstrawick(OSTRAWICK_DIR) || ostrawick::InitOstrawick() != 1) {
        std::fprintf(stderr, "libOstrawick.so: %s\n", LastOstrawickError().c_str());
        return false;
    }
    const char* names[] = {"plain socket", "library", "library slow"};
    Series series[3];
    std::deque<Tally> tallies;
    bool complete = true;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            // Each receiver goes first in turn.
            const int which = (round + k) % 3;
            // Generous: the spread, the slow callback's own time and a margin for a busy machine.
            const auto deadline =
                Clock::now() + std::chrono::milliseconds(spreadMs) +
                std::chrono::microseconds(3 * count * (which == 2 ? callbackUs + 50 : 0)) +
                std::chrono::seconds(30);
            const Result r = which == 0 ? RunPlainSocket(devsim.Port(), count, deadline)
                                        : RunLibrary(tallies.emplace_back(), count,
                                                     which == 2 ? callbackUs : 0, deadline);
            std::printf(
                "devices %6zu  spread %5u ms  %-13s round %d  found %6zu  dropped %6llu  "
                "last device after %8.1f ms  CPU %8.1f ms\n",
                count, spreadMs, names[which], round + 1, r.found,
                static_cast<unsigned long long>(r.drops), r.found > 0 ? r.ms : 0.0, r.cpuMs);
            std::fflush(stdout);
            Series& s = series[which];
            s.ms.push_back(r.ms);
            s.cpu.push_back(r.cpuMs);
            s.worstFound = std::min(s.worstFound, r.found);
            s.drops += r.drops;
            if (which != 0 && (r.found != count || r.drops != 0)) {
                complete = false;
            }
            // Answers still on their way to a receiver that gave up must not reach the next.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    UnloadOstrawick();
    const double yardstick = Median(series[0].ms);
    for (int k = 0; k < 3; ++k) {
        const double ms = Median(series[k].ms);
        std::printf(
            "median  devices %6zu  spread %5u ms  %-13s last device after %8.1f ms (%.2f x plain "
            "socket)  CPU %8.1f ms  fewest found %6zu  dropped in all %llu\n",
            count, spreadMs, names[k], ms, yardstick > 0 ? ms / yardstick : 0.0,
            Median(series[k].cpu), series[k].worstFound,
            static_cast<unsigned long long>(series[k].drops));
    }
    std::fflush(stdout);
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    unsigned callbackUs = 100;
    std::vector<size_t> counts = {10000, 50000};
    std::vector<size_t> spreads = {0, 2000};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--callback-us") {
            callbackUs = static_cast<unsigned>(std::max(0, std::atoi(argv[i + 1])));
        } else if (name == "--counts") {
            counts = ParseList(argv[i + 1]);
        } else if (name == "--spreads") {
            spreads = ParseList(argv[i + 1]);
        }
    }
    bool ok = true;
    for (size_t count : counts) {
        for (size_t spread : spreads) {
            ok = RunConfig(count, static_cast<unsigned>(spread), rounds, callbackUs) && ok;
        }
    }
    return ok ? 0 : 1;
}
