/*
 * Runs real tasks against the library's task calls and checks what their handles report while they
 * run, wait, suspend and end. A fixture test passes the address of its one Probe to the entry
 * function through Start; the task reports back through steps, and the test polls or waits before
 * it reads the result. The semaphore must exist before a task starts and is given again at the
 * end, so that a task still blocked on it can finish before the Probe goes away. The tests without
 * the fixture cover a thread the library did not create, and null arguments.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "jov/jovos.h"

namespace {

struct Probe {
    SEMHANDLE go = nullptr;  // the task waits on it before it ends
    std::atomic<TASKID> seenId{0};
    std::atomic<int> steps{0};
    // Not atomic: the task writes it before storing 1 in steps, and the test reads it only after
    // loading a nonzero steps, which orders the two accesses.
    void* param = nullptr;
};

void* WaitThenEnd(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    p->param = arg;
    p->seenId = JovTaskSelfID();
    p->steps = 1;
    JovSemTake(p->go);
    p->steps = 2;
    return nullptr;
}

void* ExitEarly(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    p->steps = 1;
    JovTaskExit();
    p->steps = 99;  // never reached
    return nullptr;
}

void* SuspendSelf(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    p->steps = 1;
    JovTaskSuspend(nullptr);
    p->steps = 2;
    return nullptr;
}

class Task : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(JovSemCCreate(&probe_.go, 0, 1), 1); }
    void TearDown() override {
        if (task_ != nullptr) {
            // Lets a task still blocked in WaitThenEnd run to its end; without it the endless wait
            // below would hang. For a task that has already ended it only leaves an unused count.
            JovSemGive(probe_.go);
            JovTaskWait(task_, JOV_WAIT_FOREVER);
            JovTaskHandleClose(task_);
        }
        JovSemDelete(probe_.go);
    }
    TASKHANDLE Start(JOVTASKENTRY entry) {
        TASKID id = 0;
        task_ = JovTaskCreate(entry, "probe", 120, 40960, &probe_, 0, &id);
        id_ = id;
        return task_;
    }

    Probe probe_;
    TASKHANDLE task_ = nullptr;
    TASKID id_ = 0;
};

TEST_F(Task, RunsWithItsParameterAndReportsItsId) {
    ASSERT_NE(Start(WaitThenEnd), nullptr);
    while (probe_.steps.load() == 0) {
        JovTaskDelay(1);
    }
    EXPECT_EQ(probe_.param, &probe_);
    EXPECT_EQ(probe_.seenId.load(), id_);
    EXPECT_NE(id_, JovTaskSelfID());
    EXPECT_EQ(JovTaskHandleVerify(task_), 1);
    // The task is still blocked on the semaphore, so this short wait must time out with 0; the
    // same call gives 1 once the task has ended.
    EXPECT_EQ(JovTaskWait(task_, 50), 0);
    JovSemGive(probe_.go);
    EXPECT_EQ(JovTaskWait(task_, 5000), 1);
    EXPECT_EQ(JovTaskHandleVerify(task_), 0);
    EXPECT_EQ(probe_.steps.load(), 2);
}

TEST_F(Task, ExitEndsTheTaskWhereItIsCalled) {
    ASSERT_NE(Start(ExitEarly), nullptr);
    EXPECT_EQ(JovTaskWait(task_, 5000), 1);
    EXPECT_EQ(probe_.steps.load(), 1);
    EXPECT_EQ(JovTaskHandleVerify(task_), 0);
}

TEST_F(Task, SuspendsItselfUntilResumed) {
    ASSERT_NE(Start(SuspendSelf), nullptr);
    while (probe_.steps.load() == 0) {
        JovTaskDelay(1);
    }
    // Gives the task time to get from its store of 1 into the suspension, and would expose a
    // suspend call that returns at once, since steps would then be 2.
    JovTaskDelay(50);
    EXPECT_EQ(probe_.steps.load(), 1);
    EXPECT_EQ(JovTaskResume(task_), 1);
    EXPECT_EQ(JovTaskWait(task_, 5000), 1);
    EXPECT_EQ(probe_.steps.load(), 2);
}

TEST_F(Task, AnotherTaskIsNeitherSuspendedNorTerminated) {
    ASSERT_NE(Start(WaitThenEnd), nullptr);
    EXPECT_EQ(JovTaskSuspend(task_), 0);
    EXPECT_EQ(JovTaskTerminate(task_), 0);
    EXPECT_EQ(JovTaskHandleVerify(task_), 1);
}

TEST(TaskSelf, HandleOfAThreadTheLibraryDidNotStart) {
    TASKHANDLE h = nullptr;
    TASKID inside = 0;
    std::atomic<bool> release{false};
    std::atomic<bool> ready{false};
    std::thread th([&] {
        h = JovTaskSelfHandle();
        inside = JovTaskSelfID();
        // Stored last, so that h and inside, which are plain variables, are complete when the test
        // sees ready.
        ready = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
    });
    while (!ready.load()) {
        std::this_thread::yield();
    }
    ASSERT_NE(h, nullptr);
    EXPECT_NE(inside, 0u);
    EXPECT_EQ(JovTaskHandleVerify(h), 1);
    release = true;
    th.join();
    EXPECT_EQ(JovTaskHandleVerify(h), 0) << "the handle outlives its thread and says it ended";
    EXPECT_EQ(JovTaskHandleClose(h), 1);
}

TEST(TaskArgs, NullEntryAndNullHandles) {
    EXPECT_EQ(JovTaskCreate(nullptr, "x", 120, 0, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(JovTaskHandleVerify(nullptr), 0);
    EXPECT_EQ(JovTaskResume(nullptr), 0);
    EXPECT_EQ(JovTaskSetPriority(nullptr, 10), 0);
    uint8_t pri = 0;
    EXPECT_EQ(JovTaskGetPriority(nullptr, &pri), 0);
    EXPECT_EQ(JovTaskWait(nullptr, 0), 0);
}

}  // namespace
