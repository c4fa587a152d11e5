#pragma once
// Tasks: threads with a handle that outlives them, a wait for their end, self-suspension and the
// Windows thread priority scale mapped to per-thread niceness. Nothing here ends or suspends
// another thread by force: a task ends by itself and suspends only itself. A wait that sees the
// end joins the thread, so everything the thread did, its exit included, is over when it
// returns; a thread nobody joined is detached with the last reference to its task.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include <pthread.h>
#include <string>

namespace compat {

// The 0..255 priority scale (lower is more urgent) has six ranges, one per Windows thread
// priority level; each level becomes a niceness here.
int NiceOfPriority(uint8_t priority);
// The scale value that stands for a niceness: the lowest value of its range, 120 for a niceness
// that is none of the six.
uint8_t PriorityOfNice(int nice);

// Binds one thread (kernel id) to one processor. False when the processor is not allowed or
// does not exist (errno kept).
bool SetThreadCpu(uint32_t tid, unsigned cpu);
// Binds every thread of the process to one processor (Linux keeps affinity per thread).
bool SetProcessCpu(unsigned cpu);

class Task {
public:
    using Entry = void* (*)(void*);

    struct Options {
        size_t stackBytes = 0;
        int nice = 0;                // niceness the thread sets for itself before it runs
        int cpu = -1;                // processor to bind to before it runs; -1: leave as is
        const char* name = nullptr;  // thread name for the debugger; may be null
    };

    // What the new thread got, known when Start returns.
    struct StartReport {
        uint32_t tid = 0;
        int niceErrno = 0;  // 0 when the niceness was set
        int cpuErrno = 0;   // 0 when the thread was bound or no binding was asked
    };

    // Starts a thread running entry(param). The task is returned with one reference, the
    // caller's; null when the thread cannot be created. A refused niceness or processor does not
    // stop the thread: the report says so.
    static Task* Start(Entry entry, void* param, const Options& options, StartReport* report);

    // The calling thread's task without a new reference; a thread not started by Start gets
    // one on first use, which says it ended once that thread is gone. Null when out of memory.
    static Task* Current();
    // A new reference to the calling thread's task, or null.
    static Task* CurrentRef();
    // Ends the calling thread (its task then reports the end).
    [[noreturn]] static void ExitCurrent();

    void AddRef();
    void Release();

    uint32_t Tid() const { return tid_; }
    bool Ended();
    // Waits for the end without limit and joins the thread.
    void Wait();
    // Waits at most ms for the end; true when the task has ended (its thread then joined).
    bool WaitFor(uint32_t ms);
    // Joins the thread when it has ended and is gone, without waiting. True when joined now or
    // before (or when there is no thread of ours to join).
    bool TryJoin();

    // Suspends the calling thread until Resume; call it on the caller's own task only.
    void SuspendSelf();
    // Lets one suspension go (nothing when the task is not suspended).
    void Resume();

    bool SetNice(int nice) const;
    bool GetNice(int* nice) const;

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

private:
    Task() = default;
    ~Task();

    static void* Trampoline(void* arg);
    void MarkEnded();
    // Joins the thread once it has ended (its own thread never joins itself).
    void Join();

    std::atomic<int> refs_{1};
    std::mutex lock_;
    std::condition_variable cv_;
    bool started_ = false;  // the thread has published its id
    bool ended_ = false;
    int suspendCount_ = 0;
    uint32_t tid_ = 0;
    std::mutex joinLock_;
    pthread_t thread_{};
    bool joinable_ = false;  // a thread of Start not yet joined or detached (joinLock_)
    Entry entry_ = nullptr;
    void* param_ = nullptr;
    Options options_;
    std::string name_;
    StartReport report_;

    friend struct CurrentTaskSlot;
    friend struct TaskEndGuard;
};

}  // namespace compat
