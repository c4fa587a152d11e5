// The worker thread and the finishing steps posted back to the UI thread.
#include "ui_worker.h"

#include <compat/msg_target.h>

// Carries the worker's message to the UI thread: Loop posts kMsgFinish once per completed job, and
// each message runs one finishing step.
class CUiWorkerTarget : public compat::CMsgTarget {
public:
    static constexpr uint32_t kMsgFinish = 1;

    explicit CUiWorkerTarget(CUiWorker* worker) : m_pWorker(worker) {}

    intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t) override {
        if (msg == kMsgFinish) {
            m_pWorker->FinishOne();
            return 1;
        }
        return 0;
    }

private:
    CUiWorker* m_pWorker;
};

CUiWorker::CUiWorker() : m_pTarget(std::make_unique<CUiWorkerTarget>(this)) {}

CUiWorker::~CUiWorker() {
    Stop();
}

void CUiWorker::Run(Work work) {
    {
        std::lock_guard lock(m_lock);
        if (m_bStop) {
            return;
        }
        m_work.push_back(std::move(work));
    }
    // Counted here and taken off in FinishOne, both on the UI thread, so the counter needs no
    // lock.
    ++m_nOpen;
    // The thread starts with the first job, so a worker never used has none.
    if (!m_thread.joinable()) {
        m_thread = std::thread(&CUiWorker::Loop, this);
    }
    m_wake.notify_one();
}

void CUiWorker::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_bStop = true;
        m_work.clear();
    }
    // Wakes a waiting loop so that the join can end; a job already running is waited for.
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard lock(m_lock);
    m_finished.clear();
    m_nOpen = 0;
}

void CUiWorker::Loop() {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(m_lock);
            // The condition is tested before sleeping, so a job queued before the thread gets here
            // is not missed.
            m_wake.wait(lock, [this] { return m_bStop || !m_work.empty(); });
            if (m_bStop) {
                return;
            }
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Runs without the lock, so Run can queue more jobs meanwhile.
        Finish finish = work();
        {
            std::lock_guard lock(m_lock);
            m_finished.push_back(std::move(finish));
        }
        compat::PostMessageTo(m_pTarget.get(), CUiWorkerTarget::kMsgFinish, 0, 0);
    }
}

void CUiWorker::FinishOne() {
    Finish finish;
    {
        std::lock_guard lock(m_lock);
        // A message posted before Stop may arrive after it has emptied the queue.
        if (m_finished.empty()) {
            return;
        }
        finish = std::move(m_finished.front());
        m_finished.pop_front();
    }
    if (m_nOpen > 0) {
        --m_nOpen;
    }
    // Called after the lock is released and the count lowered, so the step may call Run itself.
    // Work may return an empty step.
    if (finish) {
        finish();
    }
}
