#pragma once
// A screen sink for the log tests: keeps every screen record the log task hands over, can hold
// the log task inside the sink, and waits until every record queued so far has been handled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jov/jovlog.h"
#include "jov/jovscreen.h"
#include "src/jovcontext.h"
#include "src/jovtelnet.h"

class CScreenCapture {
public:
    CScreenCapture() { Install(); }
    // Makes this capture the screen again (the telnet shell takes the screen when it starts).
    void Install() { jov::SetScreenSink(&Sink, this); }
    ~CScreenCapture() {
        Release();
        jov::SetScreenSink(nullptr, nullptr);
    }
    CScreenCapture(const CScreenCapture&) = delete;
    CScreenCapture& operator=(const CScreenCapture&) = delete;

    std::vector<std::string> Records() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_records;
    }
    std::string Text() {
        std::string all;
        for (const std::string& r : Records()) {
            all += r;
        }
        return all;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.clear();
    }

    // The next record keeps the log task inside the sink until Release.
    void HoldNext() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holdNext = true;
        m_released = false;
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, kWait, [this] { return m_held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_cv.notify_all();
    }

    // Returns once every record queued before the call has been printed and filed: waits for
    // the backlog to drain, then for a marker record of its own, which the log task takes
    // after all of them. The marker is not kept.
    bool Sync() {
        CJovLogSys& sys = JovCtx().m_tLogSys;
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (sys.msgProcessed.load() < sys.msgIncome.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const unsigned id = ++m_syncId;
        JovPrintf(1, 0, "%s%u\n", kMarker, id);
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, kWait, [this, id] { return m_syncSeen >= id; });
    }

private:
    static constexpr const char* kMarker = "\x01sync ";
    static constexpr std::chrono::seconds kWait{30};

    static void Sink(const char* text, uint32_t len, void* ctx) {
        auto* self = static_cast<CScreenCapture*>(ctx);
        std::unique_lock<std::mutex> lock(self->m_lock);
        std::string rec(text, len);
        if (rec.rfind(kMarker, 0) == 0) {
            self->m_syncSeen = static_cast<unsigned>(std::stoul(rec.substr(6)));
            self->m_cv.notify_all();
            return;
        }
        if (self->m_holdNext) {
            self->m_holdNext = false;
            self->m_held = true;
            self->m_cv.notify_all();
            self->m_cv.wait(lock, [self] { return self->m_released; });
        }
        self->m_records.push_back(std::move(rec));
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_records;
    bool m_holdNext = false;
    bool m_held = false;
    bool m_released = false;
    std::atomic<unsigned> m_syncId{0};
    unsigned m_syncSeen = 0;
};

// Waits until the telnet shell has its port: it looks for one on its own task and notes busy
// ports on the screen, which would otherwise reach a capture installed right after the start.
inline bool WaitShellBound() {
    for (int i = 0; i < 500 && JovTelnetPort() == 0; ++i) {
        JovTaskDelay(10);
    }
    return JovTelnetPort() != 0;
}

// Starts the library with the test's capture in place and forgets what start-up printed.
class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
        ASSERT_TRUE(WaitShellBound());
        screen_.Install();
        ASSERT_TRUE(screen_.Sync());
        screen_.Clear();
    }
    void TearDown() override {
        screen_.Release();
        JovQuit();
    }
    CJovLogSys& Sys() { return JovCtx().m_tLogSys; }

    CScreenCapture screen_;
};
