#pragma once
// The threads serving a server's connections, one a connection: a finished one is joined when
// the next one starts, and all of them when the server stops.
#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace devsim {

class ConnectionThreads {
public:
    ConnectionThreads() = default;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;
    ~ConnectionThreads() { JoinAll(); }

    // Joins the threads that have finished, then starts one running serve.
    template <class Serve>
    void Start(Serve serve) {
        Reap(false);
        std::lock_guard lock(m_mutex);
        Worker& worker = m_workers.emplace_back();
        worker.thread = std::thread([serve = std::move(serve), &worker]() mutable {
            serve();
            worker.done = true;
        });
    }

    // Waits until every thread has finished.
    void JoinAll() { Reap(true); }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Reap(bool all) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (all || it->done) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::list<Worker> m_workers;
};

}  // namespace devsim
