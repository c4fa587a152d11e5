#pragma once
// Runs jobs one after another on a thread of its own so the windows stay responsive: a job's
// work runs on that thread and returns the step that finishes it, which then runs on the UI
// thread (the thread that made the worker). The work must not touch widgets.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CUiWorkerTarget;

class CUiWorker {
public:
    using Finish = std::function<void()>;
    using Work = std::function<Finish()>;

    CUiWorker();
    // Waits for the work that runs; queued work and finishing steps not yet run are dropped.
    ~CUiWorker();
    CUiWorker(const CUiWorker&) = delete;
    CUiWorker& operator=(const CUiWorker&) = delete;

    // Queues a job (UI thread).
    void Run(Work work);

    // True while a job is queued, runs, or waits for its finishing step (UI thread).
    bool IsBusy() const { return m_nOpen > 0; }

    // Waits for the work that runs and drops the rest; nothing runs afterwards (UI thread).
    void Stop();

private:
    friend class CUiWorkerTarget;
    void Loop();
    void FinishOne();

    std::unique_ptr<CUiWorkerTarget> m_pTarget;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Work> m_work;
    std::deque<Finish> m_finished;
    bool m_bStop = false;
    int m_nOpen = 0;  // jobs not yet finished (UI thread only)
};
