// Discovery benchmark: 1,000 and 10,000 simulated devices, run in a separate devsim process,
// answer one broadcast search of the real libOstrawick.so. Reports the time from the search
// until the last device record reached the callback, and the CPU time this process used
// meanwhile, which is the library's (its receive thread and the callback; the devices run
// elsewhere).
//
//   discovery_bench [--rounds R] [--counts 1000,10000] [--spread-ms MS]
//
// The devices spread their answers over 500 ms (up to 5,000 devices) or 2,000 ms unless
// --spread-ms says otherwise, as real devices do to avoid an answer storm.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/child_process.h"
#include "devitem.h"
#include "ostrawick_binding.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The simulated devices in a process of their own, so this process's CPU time is the library's.
class DevsimProcess {
public:
    DevsimProcess(size_t count, unsigned spreadMs) {
        if (!m_child.Start({DEVSIM_PATH, "--generate", std::to_string(count), "--discovery-port",
                            "0", "--broadcast", "127.255.255.255", "--spread-ms",
                            std::to_string(spreadMs)}) ||
            !m_child.WaitForLine("discovery on")) {
            return;
        }
        // "devsim: discovery on 127.255.255.255 port P, N devices"
        const std::string& out = m_child.Output();
        const size_t at = out.find(" port ", out.find("discovery on"));
        if (at != std::string::npos) {
            m_port = static_cast<uint16_t>(std::stoul(out.substr(at + 6)));
        }
    }

    ~DevsimProcess() {
        m_child.Signal(SIGTERM);
        m_child.Wait();
    }

    uint16_t Port() const { return m_port; }

private:
    testsupport::ChildProcess m_child;
    uint16_t m_port = 0;
};

struct Found {
    std::mutex mutex;
    std::condition_variable cv;
    std::set<std::string> keys;
    Clock::time_point last;
};

void OnAnswer(uint32_t type, const void* payload, void* user) {
    if (type != DEV_ACK_FOUND) {
        return;
    }
    auto* found = static_cast<Found*>(user);
    const auto* item = static_cast<const TDevItem*>(payload);
    std::lock_guard lock(found->mutex);
    if (found->keys.insert(FieldText(item->szDevKey)).second) {
        found->last = Clock::now();
        found->cv.notify_all();
    }
}

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

bool RunSize(size_t count, int rounds, int spreadOverride) {
    const unsigned spreadMs =
        spreadOverride >= 0 ? static_cast<unsigned>(spreadOverride) : (count > 5000 ? 2000 : 500);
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
    Found found;
    ostrawick::SetMsgAckCB(&OnAnswer, &found);
    bool complete = true;
    for (int r = 0; r < rounds; ++r) {
        {
            std::lock_guard lock(found.mutex);
            found.keys.clear();
        }
        const double cpuBefore = CpuMs();
        const auto start = Clock::now();
        ostrawick::SendDevDetectMsg(1);
        std::unique_lock lock(found.mutex);
        found.cv.wait_for(lock, std::chrono::seconds(30),
                          [&] { return found.keys.size() >= count; });
        const size_t got = found.keys.size();
        const auto last = found.last;
        lock.unlock();
        const double cpu = CpuMs() - cpuBefore;
        const double ms = std::chrono::duration<double, std::milli>(last - start).count();
        std::printf(
            "devices %6zu  spread %5u ms  round %d  found %6zu  last record after %8.1f ms"
            "  library CPU %7.1f ms\n",
            count, spreadMs, r + 1, got, got > 0 ? ms : 0.0, cpu);
        std::fflush(stdout);
        complete = complete && got == count;
        // Let the last round's stragglers (none are expected) go by before the next search.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    UnloadOstrawick();
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int spreadMs = -1;
    std::vector<size_t> counts = {1000, 10000};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--spread-ms") {
            spreadMs = std::max(0, std::atoi(argv[i + 1]));
        } else if (name == "--counts") {
            counts.clear();
            std::stringstream list(argv[i + 1]);
            std::string item;
            while (std::getline(list, item, ',')) {
                counts.push_back(std::stoul(item));
            }
        }
    }
    bool ok = true;
    for (size_t count : counts) {
        ok = RunSize(count, rounds, spreadMs) && ok;
    }
    return ok ? 0 : 1;
}
