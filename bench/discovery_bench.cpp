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
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

#include "devitem.h"
#include "ostrawick_binding.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The simulated devices in a child process, stopped by its pid at destruction.
class DevsimProcess {
public:
    DevsimProcess(size_t count, unsigned spreadMs) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::vector<std::string> argv = {
            DEVSIM_PATH,   "--generate",      std::to_string(count), "--discovery-port",      "0",
            "--broadcast", "127.255.255.255", "--spread-ms",         std::to_string(spreadMs)};
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // "devsim: discovery on 127.255.255.255 port P, N devices"
        std::string line;
        char c;
        while (m_pid > 0 && read(fds[0], &c, 1) == 1) {
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            const size_t at = line.find(" port ");
            if (line.find("discovery on") != std::string::npos && at != std::string::npos) {
                m_port = static_cast<uint16_t>(std::stoul(line.substr(at + 6)));
                break;
            }
            line.clear();
        }
        close(fds[0]);
    }

    ~DevsimProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    uint16_t Port() const { return m_port; }

private:
    pid_t m_pid = -1;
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
