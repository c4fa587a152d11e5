// The platform library's pools and mailboxes against the system's malloc/free and a plain pipe.
#include <benchmark/benchmark.h>

#include "pipe_pingpong.h"
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "jovcontext.h"

namespace {

constexpr int64_t kSizes[] = {64, 256, 1024, 4096, 65536, 1 << 20, 4 << 20};

void BM_JovAllocFree(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        void* p = JovAllocMem(size);
        benchmark::DoNotOptimize(p);
        JovFreeMem(p);
    }
}

void BM_MallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t s : kSizes) {
        b->Arg(s);
    }
}

BENCHMARK(BM_JovAllocFree)->Apply(Sizes);
BENCHMARK(BM_MallocFree)->Apply(Sizes);

// Two tasks bounce one pointer through a pair of mailboxes.
struct MailboxPair {
    MAILBOXID toEchoRd = 0, toEchoWr = 0, backRd = 0, backWr = 0;
};

void* EchoTask(void* arg) {
    auto* mb = static_cast<MailboxPair*>(arg);
    for (;;) {
        uintptr_t v = 0;
        uint32_t got = 0;
        if (!JovRcvMsg(mb->toEchoRd, JOV_WAIT_FOREVER, reinterpret_cast<uint8_t*>(&v), sizeof v,
                       &got) ||
            v == 0) {
            return nullptr;
        }
        JovSndMsg(mb->backWr, reinterpret_cast<uint8_t*>(&v), sizeof v, JOV_WAIT_FOREVER);
    }
}

void BM_MailboxPingPong(benchmark::State& state) {
    MailboxPair mb;
    JovCreateMailbox("ping", 64, sizeof(void*), &mb.toEchoRd, &mb.toEchoWr);
    JovCreateMailbox("pong", 64, sizeof(void*), &mb.backRd, &mb.backWr);
    TASKHANDLE echo = JovTaskCreate(EchoTask, "echo", 120, 40960, &mb, 0, nullptr);
    uintptr_t v = 1;
    for (auto _ : state) {
        uint32_t got = 0;
        JovSndMsg(mb.toEchoWr, reinterpret_cast<uint8_t*>(&v), sizeof v, JOV_WAIT_FOREVER);
        JovRcvMsg(mb.backRd, JOV_WAIT_FOREVER, reinterpret_cast<uint8_t*>(&v), sizeof v, &got);
    }
    uintptr_t stop = 0;
    JovSndMsg(mb.toEchoWr, reinterpret_cast<uint8_t*>(&stop), sizeof stop, JOV_WAIT_FOREVER);
    JovTaskWait(echo, JOV_WAIT_FOREVER);
    JovTaskHandleClose(echo);
    JovCloseMailbox(mb.toEchoRd, mb.toEchoWr);
    JovCloseMailbox(mb.backRd, mb.backWr);
}
BENCHMARK(BM_MailboxPingPong)->UseRealTime();

// The same exchange over two blocking pipes and a plain thread.
void BM_PipePingPong(benchmark::State& state) {
    PipePingPong(state);
}
BENCHMARK(BM_PipePingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    JovCtx().CreatePools();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JovCtx().FreePools();
    return 0;
}
