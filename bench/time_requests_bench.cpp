// 10,000 calls of VYK_GetSystemTime and of VYK_SetDST on one logged-in handle to the simulated
// camera, next to 10,000 raw-socket exchanges of the same request bytes (taken from the camera's
// journal) with the same camera. Every call's result is checked: the library's record against
// the camera's clock, each raw reply against the first one.
//
// The calls run in 20 rounds of 500 library calls and 500 raw exchanges, the two alternating
// which goes first, so that a spell of load on a busy machine falls on both sides alike. Each
// round has a camera on a loopback address of its own (and a handle logged in to it): with one
// address, the camera side's closed connections would meet reused client ports and stall new
// connections for a retransmission. The medians of the rounds' times per call and their ratio
// (aim: at most 1.2) are printed.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "camera_round.h"
#include "raw_exchange.h"
#include "vopkit/vykhandle.h"
#include "vopkit/vykinit.h"
#include "vopkit/vyktime.h"

namespace {

constexpr int kRounds = 20;
constexpr int kCallsPerRound = 500;  // 10,000 calls in all
constexpr double kAim = 1.2;

// One round's camera and a handle logged in to it.
struct Round : benchsupport::CameraRound {
    Round() : CameraRound("127.0.8.", 4) {}
};

const TDstInfo kDst{1, {3, 5, 0, 2}, {10, 5, 0, 3}, 60};

// The camera keeps 2026-12-18T00:00:00 UTC in +08:00.
bool IsCameraClock(const TSystemTimeInfo& t) {
    return std::strcmp(t.timezone, "+08:00") == 0 && t.year == 2026 && t.month == 12 &&
           t.day == 18 && t.hour == 8 && t.minute == 0 && t.second == 0;
}

bool GetSystemTime(int* handle) {
    TSystemTimeInfo info{};
    int length = 0;
    int error = 0;
    return VYK_GetSystemTime(handle, &info, &length, &error) == 1 && length == 32 &&
           IsCameraClock(info);
}

bool SetDst(int* handle) {
    int error = 0;
    return VYK_SetDST(handle, &kDst, 0, &error) == 1;
}

using benchsupport::Median;
using benchsupport::MicrosPerCall;
using Clock = benchsupport::BenchClock;

// Runs the rounds of one export; false when a call or an exchange went wrong.
bool Compare(const char* name, bool (*call)(int*)) {
    std::vector<double> ours;
    std::vector<double> raw;
    for (int r = 0; r < kRounds; ++r) {
        Round round;
        if (!round.loggedIn) {
            std::fprintf(stderr, "%s: no login to %s\n", name, round.address.c_str());
            return false;
        }
        // The request the call sends, as the camera received it, and the camera's reply.
        round.camera->ClearJournal();
        call(&round.handle);
        const auto journal = round.camera->Journal();
        const std::string request = journal.empty() ? std::string() : journal.back();
        const std::string reply =
            benchsupport::RawExchange(round.ip, round.camera->Port(), request);
        if (request.empty() || reply.rfind("HTTP/1.1 200 OK", 0) != 0) {
            std::fprintf(stderr, "%s: no request to repeat\n", name);
            return false;
        }
        const auto library = [&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kCallsPerRound; ++i) {
                if (!call(&round.handle)) {
                    return false;
                }
            }
            ours.push_back(MicrosPerCall(start, kCallsPerRound));
            return true;
        };
        const auto yardstick = [&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kCallsPerRound; ++i) {
                if (benchsupport::RawExchange(round.ip, round.camera->Port(), request) != reply) {
                    return false;
                }
            }
            raw.push_back(MicrosPerCall(start, kCallsPerRound));
            return true;
        };
        const bool ok = r % 2 == 0 ? library() && yardstick() : yardstick() && library();
        if (!ok) {
            std::fprintf(stderr, "%s: a wrong result in round %d\n", name, r + 1);
            return false;
        }
    }
    const double a = Median(ours);
    const double b = Median(raw);
    std::printf(
        "%-18s library %7.1f us/call   raw exchange %7.1f us/call   ratio %.2f "
        "(aim at most %.1f)%s\n",
        name, a, b, a / b, kAim, a / b <= kAim ? "" : "  MISSED");
    return true;
}

}  // namespace

int main() {
    int error = 0;
    if (VYK_InitDll(0, 0, &error) != 1) {
        std::fprintf(stderr, "the library does not start\n");
        return 1;
    }
    std::printf("Medians of %d rounds of %d calls each (10,000 calls a side):\n", kRounds,
                kCallsPerRound);
    const bool ok = Compare("VYK_GetSystemTime", GetSystemTime) && Compare("VYK_SetDST", SetDst);
    VYK_ReleaseDll();
    return ok ? 0 : 1;
}
