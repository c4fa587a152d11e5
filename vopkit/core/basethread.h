#pragma once
// CBaseThread: a small worker-thread wrapper with a stop request, an end signal and a paused
// flag. The thread's procedure polls the stop request and leaves its loop when asked; Exit asks,
// waits for the end signal and joins. A thread is never ended by force.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "compat/thread.h"
#include "vopkit/osapi.h"

class CBaseThread {
public:
    using Proc = void (*)(void* arg);

    CBaseThread() = default;
    ~CBaseThread() { Exit(); }
    CBaseThread(const CBaseThread&) = delete;
    CBaseThread& operator=(const CBaseThread&) = delete;

    // Starts proc(arg) on a new thread working for owner. When a thread exists already, changes
    // nothing and returns true. False, with a debug trace, when no thread can be started.
    bool Start(void* arg, void* owner, Proc proc) {
        std::lock_guard<std::mutex> lk(m_ctl);
        if (m_hTheadHandle.joinable()) {
            return true;
        }
        m_owner = owner;
        if (!m_hExitHandle) {
            m_hExitHandle = std::make_unique<ManualEvent>();
        }
        if (!m_hStopHandle) {
            m_hStopHandle = std::make_unique<ManualEvent>();
        }
        m_hExitHandle->Reset();
        m_hStopHandle->Reset();
        m_paused = false;
        try {
            m_hTheadHandle = std::thread([this, arg, proc] {
                m_threadId = compat::CurrentThreadId();
                proc(arg);
            });
        } catch (const std::system_error&) {
            TraceDebug("begingthread faild");
            return false;
        }
        m_exists = true;
        return true;
    }

    // Asks the thread to end, waits up to waitMs for its end signal and joins it, then drops
    // the thread and both signals. A thread that is busy beyond waitMs (a probe in progress)
    // is still waited for: it sees the stop request as soon as its current step returns.
    // Called on the thread itself, it only asks and lets the thread run to its end. Always true.
    bool Exit(uint32_t waitMs = 1000) {
        std::lock_guard<std::mutex> lk(m_ctl);
        if (m_hStopHandle) {
            m_hStopHandle->Set();
        }
        const uint32_t tid = m_threadId;
        m_exists = false;
        if (m_hTheadHandle.joinable()) {
            if (m_hTheadHandle.get_id() == std::this_thread::get_id()) {
                // The thread cannot wait for itself: it leaves its loop on its own, and its
                // signals stay with it.
                m_hTheadHandle.detach();
                return true;
            }
            if (!m_hExitHandle->Wait(waitMs)) {
                TraceInfo("CBaseThread::Exit() thread %u still busy, waiting for it", tid);
            }
            m_hTheadHandle.join();
        }
        TraceInfo("CBaseThread::Exit() m_hTheadHandle == %d", static_cast<int>(tid));
        TraceInfo("CBaseThread::Exit() m_hExitHandle == %d", m_hExitHandle ? 1 : 0);
        TraceInfo("CBaseThread::Exit() m_hStopHandle == %d", m_hStopHandle ? 1 : 0);
        m_hExitHandle.reset();
        m_hStopHandle.reset();
        m_threadId = 0;
        m_paused = false;
        return true;
    }

    // Whether a thread has been started and not yet exited.
    bool Exists() const { return m_exists; }

    // The paused flag: a paused thread's procedure skips its work until it is resumed; it still
    // sees the stop request.
    void Pause() { m_paused = true; }
    void Resume() { m_paused = false; }
    bool IsPaused() const { return m_paused; }

    // For the thread's procedure: waits up to ms for the stop request; true when it is set.
    bool WaitStop(uint32_t ms) { return m_hStopHandle->Wait(ms); }

    // For the thread's procedure: signals that it has left its loop.
    void SetExit() { m_hExitHandle->Set(); }

    void* Owner() const { return m_owner; }

private:
    // A manually reset event: once set, every wait returns at once until it is reset.
    class ManualEvent {
    public:
        void Set() {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_set = true;
            m_cv.notify_all();
        }
        void Reset() {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_set = false;
        }
        bool Wait(uint32_t ms) {
            std::unique_lock<std::mutex> lk(m_mutex);
            return m_cv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return m_set; });
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_cv;
        bool m_set = false;
    };

    std::mutex m_ctl;  // serialises Start and Exit
    std::unique_ptr<ManualEvent> m_hExitHandle;
    std::unique_ptr<ManualEvent> m_hStopHandle;
    std::thread m_hTheadHandle;
    std::atomic<bool> m_exists{false};  // a thread runs (started, not yet exited)
    std::atomic<uint32_t> m_threadId{0};
    void* m_owner = nullptr;
    std::atomic<bool> m_paused{false};
};
