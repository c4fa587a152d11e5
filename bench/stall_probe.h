#pragma once
// The UI thread's longest stall while a benchmark runs: a probe thread posts to the UI thread and
// measures how long each post waits before it runs (one post in flight at a time, the next a
// millisecond after the last one ran, so an idle UI thread is not kept busy).
#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class StallProbe {
public:
    using Clock = std::chrono::steady_clock;

    explicit StallProbe(QObject* uiObject) : m_ui(uiObject) {}
    ~StallProbe() { Stop(); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    void Start() {
        m_longestUs = 0;
        m_stop = false;
        m_recording = true;
        m_thread = std::thread([this] { Run(); });
    }
    // On the UI thread: stops posting, then lets the post still in flight run (unrecorded).
    void Stop() {
        m_recording = false;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_answered) {
                    break;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    double LongestMs() const { return m_longestUs.load() / 1000.0; }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            const auto posted = Clock::now();
            m_answered = false;
            QMetaObject::invokeMethod(
                m_ui,
                [this, posted] {
                    const auto waited =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted)
                            .count();
                    if (m_recording && waited > m_longestUs.load()) {
                        m_longestUs = waited;
                    }
                    std::lock_guard done(m_mutex);
                    m_answered = true;
                    m_wake.notify_all();
                },
                Qt::QueuedConnection);
            m_wake.wait(lock, [this] { return m_answered || m_stop; });
            // The next post after a millisecond, so an idle UI thread is not kept busy.
            m_wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stop; });
        }
    }

    QObject* m_ui;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_answered = true;
    std::atomic<bool> m_recording{false};
    std::atomic<int64_t> m_longestUs{0};
};
