// 10,000 mixed image gets and PTZ commands on one logged-in handle to the simulated camera, next
// to 10,000 raw-socket exchanges of the same request bytes (taken from the camera's journal) with
// the same camera, in the same order. The mix is a cycle of six calls: the PTZ placed on a fixed
// position, its position read, a move, a stop, and two image gets (color and iris of channel 1).
// Every call's result is checked: the position read is the one set, each image record equals the
// first one read, every command succeeds; each raw reply equals the reply its request got first.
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "camera_round.h"
#include "raw_exchange.h"
#include "vopkit/vykhandle.h"
#include "vopkit/vykimage.h"
#include "vopkit/vykinit.h"
#include "vopkit/vykptz.h"
#include "vopkit/vykptzpos.h"

namespace {

constexpr int kRounds = 20;
constexpr int kCallsPerRound = 500;  // 10,000 calls in all
constexpr double kAim = 1.2;
constexpr int kChannel = 1;

// One round's camera and a handle logged in to it.
struct Round : benchsupport::CameraRound {
    Round() : CameraRound("127.0.9.", 8) {}
};

// The position the cycle places the PTZ on, in tenths of a degree.
constexpr int32_t kPan = 1234;
constexpr int32_t kTilt = -321;

// The calls of one cycle; each returns whether its result is right. The image records are
// compared with the first ones read in the run.
class Mix {
public:
    std::vector<std::function<bool(int*)>> Calls() {
        return {
            [](int* h) {
                TPtzCoordinateInfo p{};
                p.x = kPan;
                p.y = kTilt;
                p.mutiple = 10;
                std::strcpy(p.ptzevent, "ptposion_set");
                int error = 0;
                return VYK_SetPtzCoorDinateEvt(h, &p, sizeof p, &error) == 1;
            },
            [](int* h) {
                TPtzCoordinateInfo p{};
                char caps[VYK_PTZ_COORD_CAPS_BYTES];
                int capsLen = 0;
                int error = 0;
                return VYK_GetPtzCoorDinate(h, &p, sizeof p, caps, &capsLen, &error) == 1 &&
                       p.x == kPan && p.y == kTilt && p.mutiple == 10 && capsLen > 0;
            },
            [](int* h) { return Move(h, "moveright"); },
            [](int* h) { return Move(h, "movestop"); },
            [this](int* h) {
                TImageColorInfo c{};
                int error = 0;
                return VYK_GetColor(h, kChannel, &c, sizeof c, &error) == 1 && Same(m_color, c);
            },
            [this](int* h) {
                TImageIrisInfo i{};
                int error = 0;
                return VYK_GetIris(h, kChannel, &i, sizeof i, &error) == 1 && Same(m_iris, i);
            },
        };
    }

private:
    static bool Move(int* h, const char* event) {
        TPtzMoveParam p{};
        std::strcpy(p.ptzevent, event);
        p.speed = 5;
        p.tiltSpeed = 5;
        int error = 0;
        return VYK_PtzMove(h, &p, sizeof p, &error) == 1;
    }

    // The first record read is kept; later ones must equal it.
    template <typename T>
    static bool Same(std::vector<unsigned char>& first, const T& record) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        if (first.empty()) {
            first.assign(bytes, bytes + sizeof record);
            return true;
        }
        return std::equal(first.begin(), first.end(), bytes);
    }

    std::vector<unsigned char> m_color;
    std::vector<unsigned char> m_iris;
};

using benchsupport::Median;
using benchsupport::MicrosPerCall;
using Clock = benchsupport::BenchClock;

}  // namespace

int main() {
    int error = 0;
    if (VYK_InitDll(0, 0, &error) != 1) {
        std::fprintf(stderr, "the library does not start\n");
        return 1;
    }
    Mix mix;
    const auto calls = mix.Calls();
    std::vector<double> ours;
    std::vector<double> raw;
    bool ok = true;
    for (int r = 0; r < kRounds && ok; ++r) {
        Round round;
        if (!round.loggedIn) {
            std::fprintf(stderr, "no login to %s\n", round.address.c_str());
            ok = false;
            break;
        }
        // Each call's request as the camera received it, and the camera's reply to it.
        std::vector<std::string> requests;
        std::vector<std::string> replies;
        for (const auto& call : calls) {
            round.camera->ClearJournal();
            if (!call(&round.handle)) {
                std::fprintf(stderr, "call %zu of the cycle failed\n", requests.size() + 1);
                ok = false;
                break;
            }
            const auto journal = round.camera->Journal();
            requests.push_back(journal.empty() ? std::string() : journal.back());
            replies.push_back(
                benchsupport::RawExchange(round.ip, round.camera->Port(), requests.back()));
            if (requests.back().empty() || replies.back().rfind("HTTP/1.1 200 OK", 0) != 0) {
                std::fprintf(stderr, "no request to repeat for call %zu\n", requests.size());
                ok = false;
                break;
            }
        }
        if (!ok) {
            break;
        }
        const auto library = [&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kCallsPerRound; ++i) {
                if (!calls[i % calls.size()](&round.handle)) {
                    return false;
                }
            }
            ours.push_back(MicrosPerCall(start, kCallsPerRound));
            return true;
        };
        const auto yardstick = [&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kCallsPerRound; ++i) {
                const size_t k = i % requests.size();
                if (benchsupport::RawExchange(round.ip, round.camera->Port(), requests[k]) !=
                    replies[k]) {
                    return false;
                }
            }
            raw.push_back(MicrosPerCall(start, kCallsPerRound));
            return true;
        };
        // A round starts with the PTZ placed: both sides run whole cycles from the first call.
        ok = r % 2 == 0 ? library() && yardstick() : yardstick() && library();
        if (!ok) {
            std::fprintf(stderr, "a wrong result in round %d\n", r + 1);
        }
    }
    VYK_ReleaseDll();
    if (!ok) {
        return 1;
    }
    const double a = Median(ours);
    const double b = Median(raw);
    std::printf("Medians of %d rounds of %d mixed calls each (10,000 calls a side):\n", kRounds,
                kCallsPerRound);
    std::printf(
        "image gets and PTZ commands   library %7.1f us/call   raw exchange %7.1f us/call   "
        "ratio %.2f (aim at most %.1f)%s\n",
        a, b, a / b, kAim, a / b <= kAim ? "" : "  MISSED");
    return 0;
}
