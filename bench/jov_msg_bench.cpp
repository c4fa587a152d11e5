// Messages between applications: posted messages per second from a sending application to a
// counting one, JovSend round trips per second to an application that replies, and a plain
// pipe ping-pong between two threads for comparison.
#include <benchmark/benchmark.h>

#include "pipe_pingpong.h"
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"
#include "jovcontext.h"
#include "jovtaskobj.h"

namespace {

constexpr uint16_t kSenderApp = 60;
constexpr uint16_t kReceiverApp = 61;
constexpr uint16_t kReplierApp = 62;
constexpr uint16_t kEvBurst = 1000;  // the sender posts this many messages (content: count)
constexpr uint16_t kEvData = 1001;
constexpr uint16_t kEvAsk = 1002;
constexpr uint32_t kBurst = 1000;

std::atomic<uint64_t> g_counted{0};

class CSenderInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event != kEvBurst) {
            return;
        }
        uint32_t count = 0;
        std::memcpy(&count, msg->content, sizeof(count));
        const char payload[32] = "payload of a benchmark message";
        for (uint32_t i = 0; i < count; ++i) {
            post(MAKEIID(kReceiverApp, 1), kEvData, payload, sizeof(payload));
        }
    }
};

class CCounterInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event == kEvData) {
            g_counted.fetch_add(1, std::memory_order_release);
        }
    }
};

class CReplierInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event == kEvAsk) {
            SetSyncAck(msg->content, msg->length);
        }
    }
};

zTemplate<CSenderInst, 1> g_sender;
zTemplate<CCounterInst, 1> g_receiver;
zTemplate<CReplierInst, 1> g_replier;

void BM_PostBetweenApps(benchmark::State& state) {
    const uint32_t burst = kBurst;
    for (auto _ : state) {
        const uint64_t target = g_counted.load() + burst;
        if (JovPost(MAKEIID(kSenderApp, 1), kEvBurst, &burst, sizeof(burst), 0, 0, 0, 2000) != 0) {
            state.SkipWithError("post");
            break;
        }
        while (g_counted.load(std::memory_order_acquire) < target) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * burst);
}
BENCHMARK(BM_PostBetweenApps)->UseRealTime();

void BM_JovSendRoundTrip(benchmark::State& state) {
    const uint64_t ask = 42;
    uint64_t answer = 0;
    uint16_t len = 0;
    for (auto _ : state) {
        if (JovSend(MAKEIID(kReplierApp, 1), kEvAsk, &ask, sizeof(ask), 0, 0, 0, &answer,
                    sizeof(answer), &len, 2000) != 0) {
            state.SkipWithError("send");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_JovSendRoundTrip)->UseRealTime();

void BM_PipePingPong(benchmark::State& state) {
    PipePingPong(state);
}
BENCHMARK(BM_PipePingPong)->UseRealTime();

// Ends app through JOV_QUIT and waits for its task.
void EndApp(CApp& app) {
    TASKHANDLE task = app.m_hTask;
    if (task == nullptr) {
        return;
    }
    JovTaskOf(task)->AddRef();
    JovPost(MAKEIID(app.m_wAppId, 0), JOV_QUIT, nullptr, 0, 0, CInstance::BY_ALIAS, 0, 2000);
    JovTaskWait(task, 5000);
    JovTaskHandleClose(task);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (JovInit(0, 0, nullptr, 512, 1024) != 1) {
        std::fprintf(stderr, "JovInit failed\n");
        return 1;
    }
    const bool created = g_sender.CreateApp("benchSender", kSenderApp, 100, 64, 0) == 0 &&
                         g_receiver.CreateApp("benchReceiver", kReceiverApp, 100, 4096, 0) == 0 &&
                         g_replier.CreateApp("benchReplier", kReplierApp, 100, 64, 0) == 0;
    if (created) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "CreateApp failed\n");
    }
    EndApp(g_sender);
    EndApp(g_receiver);
    EndApp(g_replier);
    JovQuit();
    benchmark::Shutdown();
    return created ? 0 : 1;
}
