// Messages between applications: posted messages per second from a sending application to a
// counting one, next to the same messages written one by one through a pipe from one thread to
// another (the one-way yardstick of posts); JovSend round trips per second to an application
// that replies, next to a plain pipe ping-pong between two threads (the round-trip yardstick).
// Every receiver checks what it got; the medians and the ratios to the yardsticks are printed
// at the end.
#include <benchmark/benchmark.h>

#include "median_reporter.h"
#include "pipe_pingpong.h"
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovtaskobj.h"

namespace {

// The three numbers must differ, as each is both the id its application is created with and the
// address messages are sent to.
constexpr uint16_t kSenderApp = 60;
constexpr uint16_t kReceiverApp = 61;
constexpr uint16_t kReplierApp = 62;
constexpr uint16_t kEvBurst = 1000;  // the sender posts this many messages (content: count)
constexpr uint16_t kEvData = 1001;
constexpr uint16_t kEvAsk = 1002;
constexpr uint32_t kBurst = 1000;
constexpr int kRepetitions = 7;

// The content of every benchmark message.
constexpr char kPayload[32] = "payload of a benchmark message";

// Neither counter is reset between repetitions, so the benchmark waits for a rise in g_counted,
// and one wrong message fails every later repetition too.
std::atomic<uint64_t> g_counted{0};
std::atomic<uint64_t> g_wrong{0};  // messages that arrived with other content

// Turns one trigger message into a burst, so the messages are posted from inside an application's
// own task and the benchmark thread pays for a single post.
class CSenderInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event != kEvBurst) {
            return;
        }
        uint32_t count = 0;
        // Copied out with memcpy because the content is a plain byte buffer that need not be
        // aligned for a uint32_t.
        std::memcpy(&count, msg->content, sizeof(count));
        for (uint32_t i = 0; i < count; ++i) {
            post(MAKEIID(kReceiverApp, 1), kEvData, kPayload, sizeof(kPayload));
        }
    }
};

class CCounterInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event == kEvData) {
            if (msg->length != sizeof(kPayload) ||
                std::memcmp(msg->content, kPayload, sizeof(kPayload)) != 0) {
                // Counted before g_counted goes up with release order: a thread that sees the new
                // count with acquire order also sees this increase, although it is relaxed itself.
                g_wrong.fetch_add(1, std::memory_order_relaxed);
            }
            g_counted.fetch_add(1, std::memory_order_release);
        }
    }
};

// Returns the question unchanged, so the asking side can check both the value and the length of
// the reply.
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
        // The target is relative to what was counted so far: with 3000 messages already in, this
        // burst is over at 4000. The previous burst has fully arrived by then, so none of its
        // messages count towards this one.
        const uint64_t target = g_counted.load() + burst;
        if (JovPost(MAKEIID(kSenderApp, 1), kEvBurst, &burst, sizeof(burst), 0, 0, 0, 2000) !=
            JOV_POST_OK) {
            state.SkipWithError("post");
            break;
        }
        // Waiting for the last message makes the measured time cover delivery as well as posting;
        // yielding gives the two applications the processor if cores are short.
        while (g_counted.load(std::memory_order_acquire) < target) {
            std::this_thread::yield();
        }
    }
    if (g_wrong.load() != 0) {
        state.SkipWithError("a message arrived with other content");
    }
    // One iteration is a whole burst, so 10 iterations count as 10,000 messages and the rate is
    // per message, as in the pipe version.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * burst);
}
BENCHMARK(BM_PostBetweenApps)->UseRealTime()->Repetitions(kRepetitions);

// The same bursts without the library: a writer thread, told the count through a pipe as the
// sending application is, writes each message into a pipe of its own; a reader thread reads
// them one at a time, checks and counts them.
class COneWayPipe {
public:
    // Both pipes are open before either thread starts, since the threads use the descriptors at
    // once. When a pipe fails no thread is started, and Ok() tells the caller.
    COneWayPipe() {
        if (pipe(m_aTrigger) != 0 || pipe(m_aData) != 0) {
            return;
        }
        m_bOk = true;
        m_tWriter = std::thread([this] { Write(); });
        m_tReader = std::thread([this] { Read(); });
    }
    ~COneWayPipe() {
        if (!m_bOk) {
            return;
        }
        // A count of 0 ends the writer, which closes its end of the data pipe; the reader then
        // drains what is left, meets end of file and ends too. The descriptors are closed only
        // after both joins, when no thread can still be reading from them.
        const uint32_t stop = 0;
        (void)!write(m_aTrigger[1], &stop, sizeof(stop));
        m_tWriter.join();
        m_tReader.join();
        for (int fd : {m_aTrigger[0], m_aTrigger[1], m_aData[0], m_aData[1]}) {
            close(fd);
        }
    }
    COneWayPipe(const COneWayPipe&) = delete;
    COneWayPipe& operator=(const COneWayPipe&) = delete;

    bool Ok() const { return m_bOk; }
    // count must not be 0 for a real burst, as that value tells the writer to stop.
    bool Burst(uint32_t count) {
        return write(m_aTrigger[1], &count, sizeof(count)) == sizeof(count);
    }
    uint64_t Counted() const { return m_qwCounted.load(std::memory_order_acquire); }
    uint64_t Wrong() const { return m_qwWrong.load(); }

private:
    void Write() {
        uint32_t count = 0;
        while (read(m_aTrigger[0], &count, sizeof(count)) == sizeof(count) && count != 0) {
            for (uint32_t i = 0; i < count; ++i) {
                // A 32-byte write is far below PIPE_BUF and therefore atomic, so the reader gets
                // whole messages and needs no code to join partial ones.
                if (write(m_aData[1], kPayload, sizeof(kPayload)) != sizeof(kPayload)) {
                    m_qwWrong.fetch_add(1);
                }
            }
        }
        // This close is what ends Read(). The -1 keeps the destructor from closing the same number
        // again after it may have been given to another file.
        close(m_aData[1]);
        m_aData[1] = -1;
    }
    void Read() {
        char buf[sizeof(kPayload)];
        while (read(m_aData[0], buf, sizeof(buf)) == sizeof(buf)) {
            if (std::memcmp(buf, kPayload, sizeof(buf)) != 0) {
                m_qwWrong.fetch_add(1);
            }
            // Release order pairs with the acquire in Counted(): once the target is seen, all
            // mismatches noted by this thread before it are visible to Wrong().
            m_qwCounted.fetch_add(1, std::memory_order_release);
        }
    }

    int m_aTrigger[2] = {-1, -1};
    int m_aData[2] = {-1, -1};
    bool m_bOk = false;
    std::atomic<uint64_t> m_qwCounted{0};
    std::atomic<uint64_t> m_qwWrong{0};
    std::thread m_tWriter;
    std::thread m_tReader;
};

void BM_PipeOneWayBurst(benchmark::State& state) {
    COneWayPipe pipe;
    if (!pipe.Ok()) {
        state.SkipWithError("pipe");
        return;
    }
    for (auto _ : state) {
        const uint64_t target = pipe.Counted() + kBurst;
        if (!pipe.Burst(kBurst)) {
            state.SkipWithError("trigger");
            break;
        }
        while (pipe.Counted() < target) {
            std::this_thread::yield();
        }
    }
    if (pipe.Wrong() != 0) {
        state.SkipWithError("a message arrived with other content");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBurst);
}
// The benchmark thread mostly yields while two other threads do the work, so wall time is the
// measure, as it is for the posts it is compared with.
BENCHMARK(BM_PipeOneWayBurst)->UseRealTime()->Repetitions(kRepetitions);

void BM_JovSendRoundTrip(benchmark::State& state) {
    const uint64_t ask = 42;
    uint64_t answer = 0;
    uint16_t len = 0;
    for (auto _ : state) {
        if (JovSend(MAKEIID(kReplierApp, 1), kEvAsk, &ask, sizeof(ask), 0, 0, 0, &answer,
                    sizeof(answer), &len, 2000) != JOV_SEND_OK) {
            state.SkipWithError("send");
            break;
        }
    }
    // Checked after the loop to keep the comparison out of the timing; it judges what the last
    // round left in answer and len, which must be 42 and 8.
    if (answer != ask || len != sizeof(ask)) {
        state.SkipWithError("the reply is not the question");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_JovSendRoundTrip)->UseRealTime()->Repetitions(kRepetitions);

void BM_PipePingPong(benchmark::State& state) {
    PipePingPong(state);
}
BENCHMARK(BM_PipePingPong)->UseRealTime()->Repetitions(kRepetitions);

// Ends app through JOV_QUIT and waits for its task.
void EndApp(CApp& app) {
    // An application without a task has nothing to end, which lets main call this for all three
    // even when creating one of them failed.
    TASKHANDLE task = app.m_hTask;
    if (task == nullptr) {
        return;
    }
    // The reference is taken before the quit is posted, because the task may end at any moment
    // after that, while the wait and the close below still need its object.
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
    // The chain stops at the first failure, so later applications are then not created and no
    // benchmark runs.
    const bool created = g_sender.CreateApp("benchSender", kSenderApp, 100, 64, 0) == 0 &&
                         g_receiver.CreateApp("benchReceiver", kReceiverApp, 100, 4096, 0) == 0 &&
                         g_replier.CreateApp("benchReplier", kReplierApp, 100, 64, 0) == 0;
    if (created) {
        CMedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // These ratios compare rates, so above 1 means the library is faster. The names must match
        // the registered functions, and a ratio of 0 prints nothing.
        if (const double r = reporter.RateRatio("BM_PostBetweenApps", "BM_PipeOneWayBurst")) {
            std::printf("posts / one-way pipe burst (median rates): %.2f (aim: 0.5 or more)\n", r);
        }
        if (const double r = reporter.RateRatio("BM_JovSendRoundTrip", "BM_PipePingPong")) {
            std::printf("JovSend / pipe ping-pong (median rates): %.2f\n", r);
        }
    } else {
        std::fprintf(stderr, "CreateApp failed\n");
    }
    // The applications end before JovQuit takes down the library their tasks run on.
    EndApp(g_sender);
    EndApp(g_receiver);
    EndApp(g_replier);
    JovQuit();
    benchmark::Shutdown();
    // The status tells only whether the applications were created; a benchmark that reported an
    // error still exits with 0.
    return created ? 0 : 1;
}
