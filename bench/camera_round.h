#pragma once
// What the many-call camera benchmarks share: a round's simulated camera on a loopback address
// of its own with a handle logged in to it (with one address, the camera side's closed
// connections would meet reused client ports and stall new connections for a retransmission),
// and the time per call and median of the rounds.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "vopkit/vykhandle.h"

namespace benchsupport {

inline constexpr char kBenchUser[] = "admin";
inline constexpr char kBenchPassword[] = "bench-pw";

inline uint32_t HostIp(const std::string& address) {
    in_addr a{};
    inet_pton(AF_INET, address.c_str(), &a);
    return ntohl(a.s_addr);
}

// One round's camera on the next address of `subnet` ("127.0.9." gives 127.0.9.1 to
// 127.0.9.250), and a handle logged in to it. The camera keeps the last `journalLimit` requests.
class CameraRound {
public:
    CameraRound(const std::string& subnet, size_t journalLimit)
        : address(NextAddress(subnet)), ip(HostIp(address)) {
        devsim::CameraSettings s;
        s.address = address;
        s.user = kBenchUser;
        s.password = kBenchPassword;
        s.journalLimit = journalLimit;
        camera = std::make_unique<devsim::CameraServer>(s);
        int error = 0;
        handle = VYK_CreateHandle(ip, camera->Port(), kBenchUser, kBenchPassword);
        loggedIn = handle != 0 && VYK_Login(&handle, kBenchUser, kBenchPassword, &error) == 1;
    }

    std::string address;
    uint32_t ip;
    std::unique_ptr<devsim::CameraServer> camera;
    int handle = 0;
    bool loggedIn = false;

private:
    static std::string NextAddress(const std::string& subnet) {
        static int rounds = 0;
        return subnet + std::to_string(1 + rounds++ % 250);
    }
};

using BenchClock = std::chrono::steady_clock;

inline double MicrosPerCall(BenchClock::time_point start, int calls) {
    return std::chrono::duration<double, std::micro>(BenchClock::now() - start).count() / calls;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

}  // namespace benchsupport
