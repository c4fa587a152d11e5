// Tasks of the OS layer: the priority scale, the processor binding, waiting for the end and
// what one thread may and may not do to another.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>

#include "core/os/ostask.h"
#include "vopkit/osapi.h"

namespace {

// A task that runs until the object goes away.
class ParkedTask {
public:
    // The task receives the address of stop_ and may run before this constructor returns. That
    // works because the member initialisers have finished before the body starts.
    explicit ParkedTask(uint8_t priority) {
        task_ = OsApi_TaskCreate(&ParkedTask::Body, "parked", priority, 0, &stop_, 0, &id_);
    }
    // The order matters: the flag lets Body end, the wait ensures that nothing reads stop_ any
    // more, and then the handle can be closed.
    ~ParkedTask() {
        stop_.store(true);
        if (task_ != nullptr) {
            OsApi_TaskWaitEnd(task_);
            OsApi_TaskHandleClose(task_);
        }
    }
    // The running task points into this object, and a copy would wait for and close the same
    // handle again.
    ParkedTask(const ParkedTask&) = delete;
    ParkedTask& operator=(const ParkedTask&) = delete;

    OS_TASK Handle() const { return task_; }
    uint32_t Id() const { return id_; }
    // Returns the priority as 0 to 255, or -1 when it cannot be read.
    int Priority() const {
        uint8_t pri = 0;
        return OsApi_TaskGetPriority(task_, &pri) == 1 ? pri : -1;
    }

private:
    static void* Body(void* param) {
        auto* stop = static_cast<std::atomic<bool>*>(param);
        while (!stop->load()) {
            OsApi_TaskDelay(2);
        }
        return nullptr;
    }

    std::atomic<bool> stop_{false};
    OS_TASK task_ = nullptr;
    uint32_t id_ = 0;
};

// True when this process may make a thread more urgent than normal (a lower niceness).
bool CanRaiseUrgency() {
    // Tries the most urgent setting on a throwaway task, so the calling thread keeps its own
    // priority.
    ParkedTask probe(120);
    return probe.Handle() != nullptr && OsApi_TaskSetPriority(probe.Handle(), 0) == 1;
}

struct PriRow {
    uint8_t priority;
    uint8_t readBack;
};

TEST(OsTaskPriority, CreateMapsTheScaleAndReadsItBack) {
    // The scale has steps, and a priority reads back as the start of its step: 49 gives 0, 50
    // gives 50 and 199 gives 150. Smaller numbers are more urgent.
    constexpr PriRow kRows[] = {{49, 0}, {50, 50}, {199, 150}, {200, 200}};
    const bool privileged = CanRaiseUrgency();
    for (const PriRow& row : kRows) {
        ParkedTask task(row.priority);
        // A priority that cannot be set does not cost the task: it runs and is returned.
        ASSERT_NE(task.Handle(), nullptr) << int(row.priority);
        EXPECT_NE(task.Id(), 0u);
        // Without the right to raise urgency, the rows 49 and 50 are checked just for a running
        // task; 199 and 200 are still compared.
        if (row.readBack < 120 && !privileged) {
            continue;
        }
        EXPECT_EQ(task.Priority(), row.readBack) << "created with " << int(row.priority);
    }
    if (!privileged) {
        GTEST_SKIP() << "priorities above normal need the right to lower a niceness";
    }
}

// Filled in by the task and read by the test after the task has ended. A count of -1 means that
// the affinity could not be read.
struct AffinityProbe {
    std::atomic<int> cpus{-1};
    std::atomic<bool> onCpu0{false};
};

void* ReadAffinity(void* arg) {
    auto* p = static_cast<AffinityProbe*>(arg);
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 stands for the calling thread, so this reads the task's own binding.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        p->onCpu0 = CPU_ISSET(0, &set);
        p->cpus = CPU_COUNT(&set);
    }
    return nullptr;
}

TEST(OsTaskAffinity, TaskRunsOnTheFirstProcessorOnly) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // A container or a taskset may exclude processor 0, and then the binding cannot take effect.
    if (!CPU_ISSET(0, &allowed)) {
        GTEST_SKIP() << "processor 0 is not allowed to this process";
    }
    AffinityProbe probe;
    OS_TASK task = OsApi_TaskCreate(ReadAffinity, "affinity", 120, 0, &probe, 0, nullptr);
    ASSERT_NE(task, nullptr);
    // The probe lives on this stack frame, so the task must have ended before the results are read
    // and the frame goes away.
    EXPECT_EQ(OsApi_TaskWaitEnd(task), 1);
    EXPECT_EQ(OsApi_TaskHandleClose(task), 1);
    EXPECT_TRUE(probe.onCpu0.load());
    EXPECT_EQ(probe.cpus.load(), 1);
}

// Shared by the fixture and the task under test. In steps the task reports how far it got: 1 for
// started, 2 for past its blocking call, -1 for a failed suspend and 99 for code after a call that
// should not return.
struct Probe {
    OS_SEM go = nullptr;
    std::atomic<uint32_t> seenId{0};
    std::atomic<int> steps{0};
    std::atomic<OS_TASK> self{nullptr};
};

void* WaitForGo(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    // Stored before steps becomes 1, so a test that has seen step 1 can rely on the id.
    p->seenId = OsApi_TaskSelfID();
    p->steps = 1;
    OsApi_SemTake(p->go);
    p->steps = 2;
    return nullptr;
}

// A null handle means the calling task. Step 1 is set before the suspend because a suspended task
// cannot report, so seeing 1 does not yet prove that it is suspended.
void* SuspendWithNull(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    p->steps = 1;
    p->steps = OsApi_TaskSuspend(nullptr) == 1 ? 2 : -1;
    return nullptr;
}

void* SuspendWithOwnHandle(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    // This handle is separate from the one TaskCreate returned and needs its own close once the
    // task goes on.
    OS_TASK self = OsApi_TaskSelfHandle();
    p->steps = 1;
    p->steps = OsApi_TaskSuspend(self) == 1 ? 2 : -1;
    OsApi_TaskHandleClose(self);
    return nullptr;
}

void* ExitEarly(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    p->steps = 1;
    OsApi_TaskExit();
    p->steps = 99;  // never reached
    return nullptr;
}

void* TerminateSelf(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    OS_TASK self = OsApi_TaskSelfHandle();
    // Nothing after the terminate runs, so the handle is left in the probe for the test to close.
    p->self = self;
    p->steps = 1;
    OsApi_TaskTerminate(self);
    p->steps = 99;  // never reached
    return nullptr;
}

class OsTask : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OsApi_SemCCreate(&probe_.go, 0, 1), 1); }
    void TearDown() override {
        if (task_ != nullptr) {
            // After a failed assertion the task may be blocked on the semaphore or suspended, so
            // both ways out are opened. Waiting for its end comes before the semaphore is deleted,
            // because the task may still be using it.
            OsApi_SemGive(probe_.go);
            OsApi_TaskResume(task_);
            OsApi_TaskWaitEnd(task_);
            OsApi_TaskHandleClose(task_);
        }
        OsApi_SemDelete(probe_.go);
    }
    // Overwrites task_ and id_, so a test that starts several tasks must close the previous handle
    // first and set it to null.
    OS_TASK Start(OS_TASK_ENTRY entry) {
        task_ = OsApi_TaskCreate(entry, "probe", 120, 40960, &probe_, 0, &id_);
        return task_;
    }
    void WaitForStep(int step) {
        while (probe_.steps.load() < step) {
            OsApi_TaskDelay(1);
        }
    }

    Probe probe_;
    OS_TASK task_ = nullptr;
    uint32_t id_ = 0;
};

TEST_F(OsTask, RunsUntilItEndsAndIsWaitedFor) {
    ASSERT_NE(Start(WaitForGo), nullptr);
    WaitForStep(1);
    EXPECT_EQ(probe_.seenId.load(), id_);
    EXPECT_NE(id_, OsApi_TaskSelfID());
    EXPECT_EQ(OsApi_TaskHandleVerify(task_), 1);
    OsApi_SemGive(probe_.go);
    EXPECT_EQ(OsApi_TaskWaitEnd(task_), 1);
    // An ended task no longer verifies, yet its handle stays open until TearDown closes it.
    EXPECT_EQ(OsApi_TaskHandleVerify(task_), 0);
    EXPECT_EQ(probe_.steps.load(), 2);
}

TEST_F(OsTask, SuspendsItselfUntilResumed) {
    const OS_TASK_ENTRY kEntries[] = {SuspendWithNull, SuspendWithOwnHandle};
    for (OS_TASK_ENTRY entry : kEntries) {
        // Reset before the start; otherwise the 2 left by the first round would satisfy
        // WaitForStep at once.
        probe_.steps = 0;
        ASSERT_NE(Start(entry), nullptr);
        WaitForStep(1);
        OsApi_TaskDelay(30);
        EXPECT_EQ(probe_.steps.load(), 1) << "the task goes on before it is resumed";
        // A resume that comes before the task is inside its suspend lets nothing go, so it is
        // repeated until the task goes on.
        while (probe_.steps.load() == 1) {
            EXPECT_EQ(OsApi_TaskResume(task_), 1);
            OsApi_TaskDelay(2);
        }
        EXPECT_EQ(OsApi_TaskWaitEnd(task_), 1);
        EXPECT_EQ(probe_.steps.load(), 2);
        OsApi_TaskHandleClose(task_);
        task_ = nullptr;
    }
}

TEST_F(OsTask, AnotherThreadIsNeitherSuspendedNorTerminated) {
    ASSERT_NE(Start(WaitForGo), nullptr);
    WaitForStep(1);
    // Suspending and terminating are refused for a handle that belongs to another thread; the task
    // must still be alive afterwards and reach step 2.
    EXPECT_EQ(OsApi_TaskSuspend(task_), 0);
    EXPECT_EQ(OsApi_TaskTerminate(task_), 0);
    EXPECT_EQ(OsApi_TaskHandleVerify(task_), 1);
    OsApi_SemGive(probe_.go);
    EXPECT_EQ(OsApi_TaskWaitEnd(task_), 1);
    EXPECT_EQ(probe_.steps.load(), 2) << "the task ran to its own end";
}

TEST_F(OsTask, ExitAndSelfTerminateEndTheTaskWhereCalled) {
    const OS_TASK_ENTRY kEntries[] = {ExitEarly, TerminateSelf};
    for (OS_TASK_ENTRY entry : kEntries) {
        probe_.steps = 0;
        ASSERT_NE(Start(entry), nullptr);
        EXPECT_EQ(OsApi_TaskWaitEnd(task_), 1);
        // 1 shows that the task started and that the code behind the ending call, which would
        // store 99, did not run.
        EXPECT_EQ(probe_.steps.load(), 1);
        EXPECT_EQ(OsApi_TaskHandleVerify(task_), 0);
        OsApi_TaskHandleClose(task_);
        task_ = nullptr;
        // Filled by TerminateSelf and null after ExitEarly. The exchange also clears it, so the
        // handle cannot be closed again.
        if (OS_TASK self = probe_.self.exchange(nullptr)) {
            OsApi_TaskHandleClose(self);
        }
    }
}

TEST(OsTaskSelf, HandleOfAThreadTheLayerDidNotStart) {
    OS_TASK h = nullptr;
    std::atomic<bool> ready{false};
    std::atomic<bool> release{false};
    // h is a plain variable: it is written before ready is set and read after ready was seen,
    // which makes the access orderly. The thread then stays alive until release, so the handle can
    // be verified while it is running.
    std::thread th([&] {
        h = OsApi_TaskSelfHandle();
        ready = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
    });
    while (!ready.load()) {
        std::this_thread::yield();
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OsApi_TaskHandleVerify(h), 1);
    release = true;
    th.join();
    EXPECT_EQ(OsApi_TaskHandleVerify(h), 0) << "the handle outlives its thread";
    // Waiting for a thread that has already ended succeeds at once.
    EXPECT_EQ(OsApi_TaskWaitEnd(h), 1);
    EXPECT_EQ(OsApi_TaskHandleClose(h), 1);
}

TEST(OsTaskArgs, NullEntryAndNullHandles) {
    EXPECT_EQ(OsApi_TaskCreate(nullptr, "x", 120, 0, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(OsApi_TaskWaitEnd(nullptr), 0);
    EXPECT_EQ(OsApi_TaskHandleVerify(nullptr), 0);
    EXPECT_EQ(OsApi_TaskResume(nullptr), 0);
    EXPECT_EQ(OsApi_TaskSetPriority(nullptr, 10), 0);
    EXPECT_EQ(OsApi_TaskTerminate(nullptr), 0);
    EXPECT_EQ(OsApi_TaskHandleClose(nullptr), 0);
    uint8_t pri = 0;
    EXPECT_EQ(OsApi_TaskGetPriority(nullptr, &pri), 0);
    // A live task shows that the missing output pointer is what makes the call fail, not the
    // handle.
    ParkedTask task(120);
    ASSERT_NE(task.Handle(), nullptr);
    EXPECT_EQ(OsApi_TaskGetPriority(task.Handle(), nullptr), 0);
}

}  // namespace
