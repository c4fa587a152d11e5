// The platform library's pools and mailboxes against the system's malloc/free and a plain pipe,
// on one thread and on four at once; the medians and how the pools compare with malloc are
// printed at the end.
#include <benchmark/benchmark.h>

#include "median_reporter.h"
#include "pipe_pingpong.h"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"

namespace {

// Sizes must be at least 1, since AllocFree writes p[size - 1]. main walks the same list when it
// prints, so a size added here is both measured and reported.
constexpr int64_t kSizes[] = {64, 256, 1024, 4096, 65536, 1 << 20, 4 << 20};
constexpr int kRepetitions = 7;
constexpr int kThreads = 4;

// Takes a block, marks it, checks the mark, gives it back: a block handed out twice at once (or
// not writable over its size) shows as a wrong mark.
template <typename Alloc, typename Free>
void AllocFree(benchmark::State& state, Alloc alloc, Free release) {
    const auto size = static_cast<uint32_t>(state.range(0));
    // Marks start at 1 and differ by thread: four threads use 1 to 4, so a block handed to two of
    // them at once can show the other's mark at the check.
    const auto mark = static_cast<unsigned char>(state.thread_index() + 1);
    for (auto _ : state) {
        auto* p = static_cast<unsigned char*>(alloc(size));
        p[0] = mark;
        p[size - 1] = mark;
        // Letting the pointer escape makes the compiler assume the block may have changed, so it
        // has to read both marks back instead of folding the check away.
        benchmark::DoNotOptimize(p);
        if (p[0] != mark || p[size - 1] != mark) {
            // SkipWithError only records the failure and does not leave the loop, hence the break;
            // the block goes back first because the break bypasses the normal release.
            state.SkipWithError("a block was not the caller's alone");
            release(p);
            break;
        }
        release(p);
    }
}

void BM_JovAllocFree(benchmark::State& state) {
    AllocFree(
        state, [](uint32_t size) { return JovAllocMem(size); }, JovFreeMem);
}

void BM_MallocFree(benchmark::State& state) {
    AllocFree(
        state, [](uint32_t size) { return std::malloc(size); }, std::free);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t s : kSizes) {
        b->Arg(s);
    }
    b->Repetitions(kRepetitions);
}

// The sizes here are repeated in the second loop of main, which looks the results up by name;
// change both together.
void SizesOnThreads(benchmark::internal::Benchmark* b) {
    b->Arg(256)->Arg(4096)->Threads(kThreads)->Repetitions(kRepetitions);
}

BENCHMARK(BM_JovAllocFree)->Apply(Sizes);
BENCHMARK(BM_MallocFree)->Apply(Sizes);
BENCHMARK(BM_JovAllocFree)->Apply(SizesOnThreads);
BENCHMARK(BM_MallocFree)->Apply(SizesOnThreads);

// Two tasks bounce one pointer through a pair of mailboxes.
struct MailboxPair {
    // The structure lives on the benchmark function's stack and the echo task works through a
    // pointer to it, so it must outlive that task.
    MAILBOXID toEchoRd = 0, toEchoWr = 0, backRd = 0, backWr = 0;
};

// Sends each value back as it came until a receive fails or a 0 arrives. The 0 is not echoed, so
// whoever sends it must wait for the task and not for an answer.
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
    // Each receive puts the echoed value back into v, so it stays 1 from round to round and is not
    // mistaken for the stop value 0.
    uintptr_t v = 1;
    for (auto _ : state) {
        uint32_t got = 0;
        JovSndMsg(mb.toEchoWr, reinterpret_cast<uint8_t*>(&v), sizeof v, JOV_WAIT_FOREVER);
        JovRcvMsg(mb.backRd, JOV_WAIT_FOREVER, reinterpret_cast<uint8_t*>(&v), sizeof v, &got);
    }
    // The order matters: the 0 ends the echo task, the wait makes sure it has left both mailboxes
    // and mb, and only then are the mailboxes closed.
    uintptr_t stop = 0;
    JovSndMsg(mb.toEchoWr, reinterpret_cast<uint8_t*>(&stop), sizeof stop, JOV_WAIT_FOREVER);
    JovTaskWait(echo, JOV_WAIT_FOREVER);
    JovTaskHandleClose(echo);
    JovCloseMailbox(mb.toEchoRd, mb.toEchoWr);
    JovCloseMailbox(mb.backRd, mb.backWr);
}
// Wall time is used because half of each exchange runs on the echo task, whose work the calling
// thread's CPU time would leave out.
BENCHMARK(BM_MailboxPingPong)->UseRealTime()->Repetitions(kRepetitions);

// The same exchange over two blocking pipes and a plain thread.
void BM_PipePingPong(benchmark::State& state) {
    PipePingPong(state);
}
BENCHMARK(BM_PipePingPong)->UseRealTime()->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    // The pools must exist before a benchmark allocates from them or creates a mailbox or task,
    // and they are freed only after the last run.
    JovCtx().CreatePools();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("pools against malloc (median times, above 1: the pools are faster):\n");
    for (int64_t size : kSizes) {
        // Size 256 gives the names BM_JovAllocFree/256 and BM_MallocFree/256. A ratio of 0 is
        // false in the condition, so its line is left out.
        const std::string arg = "/" + std::to_string(size);
        if (const double r = reporter.SpeedRatio("BM_JovAllocFree" + arg, "BM_MallocFree" + arg)) {
            std::printf("  %8lld bytes: %5.1f ns against %5.1f ns, %.2f\n",
                        static_cast<long long>(size), reporter.MedianNs("BM_JovAllocFree" + arg),
                        reporter.MedianNs("BM_MallocFree" + arg), r);
        }
    }
    for (int64_t size : {256, 4096}) {
        // Size 4096 gives the suffix /4096/threads:4, which keeps these results apart from the
        // one-thread runs of the same size.
        const std::string arg = "/" + std::to_string(size) + "/threads:" + std::to_string(kThreads);
        if (const double r = reporter.SpeedRatio("BM_JovAllocFree" + arg, "BM_MallocFree" + arg)) {
            std::printf("  %8lld bytes on %d threads: %5.1f ns against %5.1f ns, %.2f\n",
                        static_cast<long long>(size), kThreads,
                        reporter.MedianNs("BM_JovAllocFree" + arg),
                        reporter.MedianNs("BM_MallocFree" + arg), r);
        }
    }
    if (const double r = reporter.SpeedRatio("BM_MailboxPingPong", "BM_PipePingPong")) {
        std::printf("mailbox ping-pong against pipe ping-pong (median times): %.2f\n", r);
    }
    benchmark::Shutdown();
    JovCtx().FreePools();
    return 0;
}
