// The upgrade task registry.
#include "requests/management/upgrade_registry.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/releasehooks.h"
#include "vopkit/osapi.h"

namespace {

// Guards g_times alone; the registry has its own lock, and no function here holds both.
std::mutex g_timesLock;
TUpgradeTimes g_times;

// A task is owned by one place at a time: tasks, then finished, then the local vector of the
// caller that joins it. Only the unique_ptr moves, so the raw pointer held by the worker stays
// valid until the join.
struct TRegistry {
    std::mutex lock;
    std::condition_variable changed;  // a task left the registry
    std::map<uint32_t, std::unique_ptr<TSysUpgradeTask>> tasks;
    // Tasks whose workers have ended (or are ending) and wait to be joined.
    std::vector<std::unique_ptr<TSysUpgradeTask>> finished;
};

// Built on the first call; the language makes that safe when several threads call at once.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Joins the threads of the tasks and frees them; called without the lock.
void JoinAndFree(std::vector<std::unique_ptr<TSysUpgradeTask>>& tasks) {
    for (auto& task : tasks) {
        // The wait is why the lock must be free: an ending worker takes it in SysUpgrade_SetState
        // and SysUpgrade_Remove, so joining under it would deadlock.
        task->thread.Exit();
    }
    tasks.clear();
}

}  // namespace

TUpgradeTimes GetUpgradeTimes() {
    std::lock_guard<std::mutex> guard(g_timesLock);
    return g_times;
}

void SetUpgradeTimes(const TUpgradeTimes& times) {
    std::lock_guard<std::mutex> guard(g_timesLock);
    g_times = times;
}

void ResetUpgradeTimes() {
    SetUpgradeTimes(TUpgradeTimes{});
}

void SysUpgrade_Reap() {
    std::vector<std::unique_ptr<TSysUpgradeTask>> ended;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        ended.swap(r.finished);
    }
    JoinAndFree(ended);
}

bool SysUpgrade_Register(uint32_t ip) {
    // Done before the lock is taken below, since the reap locks the same non-recursive mutex.
    SysUpgrade_Reap();
    // The library's release stops every worker before the core they use goes.
    if (!ReleaseHooks_Add(SysUpgrade_StopAll)) {
        TraceError("SysUpgrade_Register: no release hook for 0x%08x", ip);
        return false;
    }
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // An existing task counts as success whatever its state; SysUpgrade_Start then decides whether
    // it may run.
    if (r.tasks.count(ip) != 0) {
        return true;
    }
    try {
        auto task = std::make_unique<TSysUpgradeTask>();
        task->ip = ip;
        r.tasks.emplace(ip, std::move(task));
    } catch (const std::bad_alloc&) {
        TraceError("SysUpgrade_Register: no task for 0x%08x", ip);
        return false;
    }
    return true;
}

bool SysUpgrade_Start(uint32_t ip, uint16_t port, const TUpgradeParam* param) {
    if (param == nullptr) {
        return false;
    }
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.tasks.find(ip);
    // The state alone is not enough: a started worker stays "registered" until it has found the
    // login, and the thread check refuses a second start in that window.
    if (it == r.tasks.end() || it->second->state != kUpgradeTaskRegistered ||
        it->second->thread.Exists()) {
        return false;
    }
    TSysUpgradeTask& task = *it->second;
    const size_t length = ::strnlen(param->packagePath, sizeof(param->packagePath));
    std::memset(task.packagePath, 0, sizeof(task.packagePath));
    std::memcpy(task.packagePath, param->packagePath, length);
    task.ip = ip;
    task.port = port;
    // The worker finds its task by pointer; it waits for this lock before it changes anything.
    return task.thread.Start(&task, &task, &SysUpGradeThreadProc);
}

// Looks the task up by pointer, so after SysUpgrade_StopAll has emptied the map a late call from a
// worker changes nothing.
void SysUpgrade_SetState(const TSysUpgradeTask* task, uint32_t state) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& entry : r.tasks) {
        if (entry.second.get() == task) {
            entry.second->state = state;
            return;
        }
    }
}

void SysUpgrade_Remove(TSysUpgradeTask* task) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.tasks.find(task->ip);
    // The release may have taken the task already; then it joins the thread itself.
    if (it != r.tasks.end() && it->second.get() == task) {
        // Moved, not destroyed: this runs on the task's own thread, which cannot join itself.
        r.finished.push_back(std::move(it->second));
        r.tasks.erase(it);
        r.changed.notify_all();
    }
}

void SysUpgrade_StopAll() {
    std::vector<std::unique_ptr<TSysUpgradeTask>> all;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        // Moving the tasks out first leaves each worker free to take the lock and finish; its
        // SysUpgrade_Remove then finds no entry and leaves the ownership here.
        for (auto& entry : r.tasks) {
            all.push_back(std::move(entry.second));
        }
        r.tasks.clear();
        for (auto& task : r.finished) {
            all.push_back(std::move(task));
        }
        r.finished.clear();
        // The map is empty now, which is what SysUpgrade_WaitIdle waits for.
        r.changed.notify_all();
    }
    if (!all.empty()) {
        TraceDebug("SysUpgrade_StopAll: stopping %u upgrade task(s)",
                   static_cast<unsigned>(all.size()));
    }
    JoinAndFree(all);
}

size_t SysUpgrade_Count() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Tasks in finished are not counted, although their threads may not be joined yet.
    return r.tasks.size();
}

bool SysUpgrade_WaitIdle(uint32_t waitMs) {
    bool idle = false;
    {
        TRegistry& r = Registry();
        std::unique_lock<std::mutex> guard(r.lock);
        // The condition is tested before the first sleep, so an empty registry returns true at
        // once, even with waitMs 0.
        idle = r.changed.wait_for(guard, std::chrono::milliseconds(waitMs),
                                  [&r] { return r.tasks.empty(); });
    }
    // Runs after the guard's scope has closed, because the reap takes the lock again.
    SysUpgrade_Reap();
    return idle;
}
