#pragma once
// Shared pieces of the OS-layer tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovscreen.h"
#include "src/jovcontext.h"

// Fixture: the pools and the log system run, and everything the library prints to the screen
// is collected so a test can wait for a text.
class JovScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        JovCtx().CreatePools();
        m_bLogStarted = LogSysInit() != 0;
        ASSERT_TRUE(m_bLogStarted);
        jov::SetScreenSink(&JovScreenTest::Sink, this);
    }

    void TearDown() override {
        if (m_bLogStarted) {
            JovCtx().m_tLogSys.Exit();
        }
        // As JovQuit does: the registry's hold on every task it was given ends with a join.
        JovCtx().m_tTaskList.JoinStarted();
        jov::SetScreenSink(nullptr, nullptr);
        JovCtx().FreePools();
    }

    // True once text has reached the screen, waiting at most ms for it.
    bool ScreenShows(const std::string& text, int ms = 2000) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return m_screen.find(text) != std::string::npos; });
    }

    std::string Screen() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_screen;
    }

private:
    static void Sink(const char* text, uint32_t len, void* ctx) {
        auto* self = static_cast<JovScreenTest*>(ctx);
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_screen.append(text, len);
        }
        self->m_cv.notify_all();
    }

    bool m_bLogStarted = false;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::string m_screen;
};

// A task of the library that waits until the object goes away.
class CParkedTask {
public:
    explicit CParkedTask(uint8_t priority, const char* name = "parked") {
        m_hTask = JovTaskCreate(&CParkedTask::Body, name, priority, 0, &m_bStop, 0, &m_dwId);
    }
    ~CParkedTask() {
        m_bStop.store(true);
        if (m_hTask != nullptr) {
            JovTaskWait(m_hTask, JOV_WAIT_FOREVER);
            JovTaskHandleClose(m_hTask);
        }
    }
    CParkedTask(const CParkedTask&) = delete;
    CParkedTask& operator=(const CParkedTask&) = delete;

    TASKHANDLE Handle() const { return m_hTask; }
    TASKID Id() const { return m_dwId; }
    // Priority read back from the task; -1 when it cannot be read.
    int Priority() const {
        uint8_t pri = 0;
        return JovTaskGetPriority(m_hTask, &pri) == 1 ? pri : -1;
    }

private:
    static void* Body(void* param) {
        auto* stop = static_cast<std::atomic<bool>*>(param);
        while (!stop->load()) {
            JovTaskDelay(2);
        }
        return nullptr;
    }

    std::atomic<bool> m_bStop{false};
    TASKHANDLE m_hTask = nullptr;
    TASKID m_dwId = 0;
};

// True when this process may make a task more urgent than normal (a lower niceness).
inline bool CanRaiseUrgency() {
    CParkedTask probe(120);
    return probe.Handle() != nullptr && JovTaskSetPriority(probe.Handle(), 0) == 1;
}
