// A login plus one request against the simulated camera, next to a minimal raw-socket exchange
// of the same bytes (fresh id and proof substituted) with the same camera.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/cgiversion.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "devsim/camera_server.h"
#include "devsim/login_proof.h"
#include "raw_exchange.h"
#include "vopkit/vykhandle.h"

namespace {

// Times two ways of doing the same camera session: through the library's handle calls, and by
// replaying recorded request text over raw sockets. Both benchmarks start their own camera and
// count one item per iteration, so their items-per-second rates compare directly. The raw one
// first runs the library against its camera to record the requests, shuts the library down, and
// only then enters its timed loop. Each replay patches the recorded login with the id the camera
// has just issued and a proof computed from that id.
constexpr char kAddress[] = "127.0.0.2";
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "bench-pw";

// Returns the address in host byte order, the form both the handle and the raw exchange are given.
uint32_t HostIp() {
    in_addr a{};
    inet_pton(AF_INET, kAddress, &a);
    return ntohl(a.s_addr);
}

std::unique_ptr<devsim::CameraServer> StartCamera() {
    devsim::CameraSettings s;
    s.address = kAddress;
    s.user = kUser;
    s.password = kPassword;
    return std::make_unique<devsim::CameraServer>(s);
}

std::string RawExchange(uint16_t port, const std::string& request) {
    return benchsupport::RawExchange(HostIp(), port, request);
}

// Needs both marks in the text. With "<a>7</a>", a is 0 and b is 4, so substr(3, 1) yields "7".
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t a = text.find(open);
    const size_t b = text.find(close, a);
    return text.substr(a + open.size(), b - a - open.size());
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at)) {
        text->replace(at, from.size(), to);
        // Stepping past the inserted text keeps the search from matching inside it and looping.
        at += to.size();
    }
}

void BM_LibraryLoginAndRequest(benchmark::State& state) {
    auto camera = StartCamera();
    CMemeryManager::Init();
    LoginMgrStart();
    int handle = VYK_CreateHandle(HostIp(), camera->Port(), kUser, kPassword);
    int error = 0;
    std::string version;
    for (auto _ : state) {
        if (VYK_Login(&handle, kUser, kPassword, &error) != 1 ||
            GetCgiVersion(&handle, &version, &error) != 1) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("login failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    VYK_DestroyHandle();
    CgiVersion_ClearAll();
    LoginMgrStop();
    CMemeryManager::Release();
}

void BM_RawSameBytes(benchmark::State& state) {
    auto camera = StartCamera();
    // The library's own three requests, taken from the camera's journal once.
    std::vector<std::string> requests;
    {
        CMemeryManager::Init();
        LoginMgrStart();
        int handle = VYK_CreateHandle(HostIp(), camera->Port(), kUser, kPassword);
        int error = 0;
        std::string version;
        VYK_Login(&handle, kUser, kPassword, &error);
        // Drops what the first login journaled, so the journal holds just the second login and the
        // version request.
        camera->ClearJournal();
        VYK_Login(&handle, kUser, kPassword, &error);
        GetCgiVersion(&handle, &version, &error);
        requests = camera->Journal();
        VYK_DestroyHandle();
        CgiVersion_ClearAll();
        LoginMgrStop();
        CMemeryManager::Release();
    }
    if (requests.size() != 3) {
        state.SkipWithError("no requests journaled");
        return;
    }
    // The recorded id and the proof derived from it are the strings to swap out in each replay.
    const std::string oldId = Between(requests[1], "<authenticationid>", "</authenticationid>");
    const std::string oldProof = devsim::LoginProof(kUser, kPassword, oldId);
    for (auto _ : state) {
        const std::string idReply = RawExchange(camera->Port(), requests[0]);
        const std::string id = Between(idReply, "<authenticationid>", "</authenticationid>");
        std::string login = requests[1];
        ReplaceAll(&login, oldId, id);
        ReplaceAll(&login, oldProof, devsim::LoginProof(kUser, kPassword, id));
        // rfind at position 0 is a prefix test on the status line.
        if (RawExchange(camera->Port(), login).rfind("HTTP/1.1 200 OK", 0) != 0) {
            state.SkipWithError("raw login refused");
            break;
        }
        benchmark::DoNotOptimize(RawExchange(camera->Port(), requests[2]));
    }
    state.SetItemsProcessed(state.iterations());
}

// Rates use wall-clock time, since CPU time would omit the waits on the socket.
BENCHMARK(BM_LibraryLoginAndRequest)->UseRealTime();
BENCHMARK(BM_RawSameBytes)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
