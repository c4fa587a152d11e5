/*
 * Runs threads as reference-counted Task objects and maps priority bytes to niceness. Start
 * creates the task and blocks until Trampoline, on the new thread, has applied the name, CPU and
 * niceness and published a StartReport. The thread keeps its own reference until it has marked the
 * task ended; waiters watch for that under lock_, then join the pthread under joinLock_. One
 * condition variable serves start, end and suspension, so each wait has its own predicate and each
 * change wakes all waiters.
 */
#include "compat/task.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>

#include "compat/sigpipe.h"
#include "compat/thread.h"

namespace compat {
namespace {

// Niceness of the six Windows thread priority levels: time-critical, highest, above normal,
// normal, below normal, lowest.
constexpr int kNice[] = {-15, -10, -5, 0, 5, 10};
// The lowest scale value of each level.
constexpr uint8_t kScale[] = {0, 50, 100, 120, 150, 200};

// The result indexes both kNice and kScale. Smaller values are more urgent: 99 falls in level 1
// (niceness -10), 100 in level 2 (niceness -5).
int LevelOf(uint8_t priority) {
    if (priority < 50)
        return 0;
    if (priority < 100)
        return 1;
    if (priority < 120)
        return 2;
    if (priority < 150)
        return 3;
    if (priority < 200)
        return 4;
    return 5;
}

}  // namespace

int NiceOfPriority(uint8_t priority) {
    return kNice[LevelOf(priority)];
}

// Only the exact kNice values map back, to the bottom of their level: priority 160 gives niceness
// 5, which returns as 150.
uint8_t PriorityOfNice(int nice) {
    for (size_t i = 0; i < sizeof(kNice) / sizeof(kNice[0]); ++i) {
        if (kNice[i] == nice) {
            return kScale[i];
        }
    }
    return 120;
}

bool SetThreadCpu(uint32_t tid, unsigned cpu) {
    if (cpu >= CPU_SETSIZE) {
        errno = EINVAL;
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(static_cast<pid_t>(tid), sizeof(set), &set) == 0;
}

bool SetProcessCpu(unsigned cpu) {
    // Linux keeps affinity per thread, so each thread listed here is set in turn. One failure does
    // not stop the rest; the last one's errno is kept across closedir.
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return false;
    }
    bool ok = true;
    int err = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        if (!SetThreadCpu(static_cast<uint32_t>(std::atoi(e->d_name)), cpu)) {
            ok = false;
            err = errno;
        }
    }
    closedir(dir);
    if (!ok) {
        errno = err;
    }
    return ok;
}

// The calling thread's task. A thread that was not started by Task::Start is adopted on first
// use; its task is marked ended when the thread goes away.
struct CurrentTaskSlot {
    Task* task = nullptr;
    bool adopted = false;
    ~CurrentTaskSlot() {
        // Started tasks are left to TaskEndGuard, so the thread's reference is not dropped twice.
        if (adopted && task != nullptr) {
            task->MarkEnded();
            task->Release();
        }
    }
};
thread_local CurrentTaskSlot t_current;

// Marks a started task ended when its thread leaves the trampoline, also through ExitCurrent.
struct TaskEndGuard {
    Task* task;
    ~TaskEndGuard() {
        task->MarkEnded();
        // Cleared before Release, which may delete the task.
        t_current.task = nullptr;
        task->Release();
    }
};

void* Task::Trampoline(void* arg) {
    Task* task = static_cast<Task*>(arg);
    TaskEndGuard guard{task};
    t_current.task = task;
    BlockSigPipeOnThisThread();
    SetCurrentThreadName(task->name_.c_str());
    StartReport report;
    report.tid = CurrentThreadId();
    // A negative cpu leaves the affinity alone. A failure here or in the niceness is only
    // reported; the entry still runs.
    if (task->options_.cpu >= 0 &&
        !SetThreadCpu(report.tid, static_cast<unsigned>(task->options_.cpu))) {
        report.cpuErrno = errno;
    }
    if (!SetThreadNice(report.tid, task->options_.nice)) {
        report.niceErrno = errno;
    }
    {
        std::lock_guard<std::mutex> lock(task->lock_);
        task->tid_ = report.tid;
        task->report_ = report;
        task->started_ = true;
    }
    task->cv_.notify_all();
    task->entry_(task->param_);
    return nullptr;
}

Task* Task::Start(Entry entry, void* param, const Options& options, StartReport* report) {
    if (entry == nullptr) {
        return nullptr;
    }
    Task* task = new (std::nothrow) Task;
    if (task == nullptr) {
        return nullptr;
    }
    // Set before the thread exists, because it may finish and drop its reference before Start
    // returns.
    task->refs_.store(2);  // the caller's reference and the thread's own
    task->entry_ = entry;
    task->param_ = param;
    task->options_ = options;
    // The name is copied into name_, so the task does not hold on to the caller's string.
    task->options_.name = nullptr;
    if (options.name != nullptr) {
        task->name_ = options.name;
    }
    pthread_t thread{};
    if (!StartThread(&Task::Trampoline, task, options.stackBytes, &thread)) {
        delete task;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> join(task->joinLock_);
        task->thread_ = thread;
        task->joinable_ = true;
    }
    std::unique_lock<std::mutex> lock(task->lock_);
    task->cv_.wait(lock, [task] { return task->started_; });
    if (report != nullptr) {
        *report = task->report_;
    }
    return task;
}

// The pointer is borrowed and rests on the thread's own reference; CurrentRef is for callers that
// keep it longer. Null when a task cannot be allocated for adoption.
Task* Task::Current() {
    if (t_current.task == nullptr) {
        Task* task = new (std::nothrow) Task;
        if (task == nullptr) {
            return nullptr;
        }
        task->tid_ = CurrentThreadId();
        task->started_ = true;
        t_current.task = task;
        t_current.adopted = true;
    }
    return t_current.task;
}

Task* Task::CurrentRef() {
    Task* self = Current();
    if (self != nullptr) {
        self->AddRef();
    }
    return self;
}

void Task::ExitCurrent() {
    // With glibc this unwinds the stack, which runs the TaskEndGuard in Trampoline.
    pthread_exit(nullptr);
}

void Task::AddRef() {
    refs_.fetch_add(1, std::memory_order_relaxed);
}

void Task::Release() {
    // Acquire-release makes the other holders' earlier writes visible to the thread that deletes.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

Task::~Task() {
    // Nobody joined the thread: it frees its own resources when it ends (this may run on it).
    if (joinable_) {
        pthread_detach(thread_);
    }
}

void Task::Join() {
    std::lock_guard<std::mutex> join(joinLock_);
    // A thread cannot join itself, so joinable_ then stays set for another caller or the
    // destructor. A second joiner waits on joinLock_ and finds joinable_ false.
    if (joinable_ && !pthread_equal(thread_, pthread_self())) {
        pthread_join(thread_, nullptr);
        joinable_ = false;
    }
}

bool Task::TryJoin() {
    if (!Ended()) {
        return false;
    }
    std::lock_guard<std::mutex> join(joinLock_);
    if (joinable_ && !pthread_equal(thread_, pthread_self())) {
        // ended_ is set shortly before the thread is really gone, so this can still report busy;
        // the caller may try again.
        if (pthread_tryjoin_np(thread_, nullptr) != 0) {
            return false;
        }
        joinable_ = false;
    }
    return true;
}

void Task::MarkEnded() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        ended_ = true;
    }
    cv_.notify_all();
}

bool Task::Ended() {
    std::lock_guard<std::mutex> lock(lock_);
    return ended_;
}

void Task::Wait() {
    {
        std::unique_lock<std::mutex> lock(lock_);
        cv_.wait(lock, [this] { return ended_; });
    }
    Join();
}

bool Task::WaitFor(uint32_t ms) {
    {
        std::unique_lock<std::mutex> lock(lock_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended_; })) {
            return false;
        }
    }
    // The thread has left its entry; what remains of its exit is short.
    Join();
    return true;
}

// Blocks whichever thread calls it, so it belongs on the task's own thread.
void Task::SuspendSelf() {
    std::unique_lock<std::mutex> lock(lock_);
    ++suspendCount_;
    cv_.wait(lock, [this] { return suspendCount_ <= 0; });
}

void Task::Resume() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        // A Resume that finds the count at 0 is not saved up for a later SuspendSelf.
        if (suspendCount_ > 0) {
            --suspendCount_;
        }
    }
    cv_.notify_all();
}

bool Task::SetNice(int nice) const {
    return SetThreadNice(tid_, nice);
}

bool Task::GetNice(int* nice) const {
    return GetThreadNice(tid_, nice);
}

}  // namespace compat
