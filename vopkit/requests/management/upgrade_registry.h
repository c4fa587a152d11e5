#pragma once
// The upgrade task registry: at most one firmware-upgrade task per camera address, each with its
// own worker thread. Callers register and start tasks; a worker takes its task out of the
// registry when it ends, so the address can be upgraded again. A finished worker's thread is
// joined by the next caller that touches the registry (or by StopAll), never by itself. One lock
// guards the registry; no lock is held while a thread is joined.
#include <cstdint>

#include "core/basethread.h"
#include "vopkit/vykupgrade.h"

// Time limits of the worker. The defaults are the library's; tests shorten them.
struct TUpgradeTimes {
    uint32_t pollPauseMs = 1000;    // pause between two state queries
    uint32_t pollLimitMs = 300000;  // a wait for "uploading" gives up after this
};

// The limits a worker takes at its start (a copy), and their replacement; ResetUpgradeTimes
// restores the defaults.
TUpgradeTimes GetUpgradeTimes();
void SetUpgradeTimes(const TUpgradeTimes& times);
void ResetUpgradeTimes();

// States of a task.
inline constexpr uint32_t kUpgradeTaskRegistered = 0;  // waiting for its start
inline constexpr uint32_t kUpgradeTaskRunning = 1;     // the worker has found the login
inline constexpr uint32_t kUpgradeTaskPrepared = 2;    // the camera accepted the prepare request

inline constexpr size_t kUpgradeTaskPathBytes = 262;

// One camera's upgrade. The worker reads address, port and path, which do not change once it
// runs; state is written under the registry's lock.
struct TSysUpgradeTask {
    CBaseThread thread;
    uint32_t state = kUpgradeTaskRegistered;
    uint32_t ip = 0;    // host byte order
    uint16_t port = 0;  // HTTP port
    char packagePath[kUpgradeTaskPathBytes] = {};
};

// Registers a task in state "registered" for the address unless one exists. False when no
// task can be made.
bool SysUpgrade_Register(uint32_t ip);

// Starts the worker of the address's task when it is in state "registered": copies the package
// path, the address and the port into it first. A task in another state is left alone. True when
// a worker was started.
bool SysUpgrade_Start(uint32_t ip, uint16_t port, const TUpgradeParam* param);

// Sets the state of a task that is still registered.
void SysUpgrade_SetState(const TSysUpgradeTask* task, uint32_t state);

// Called by a worker as its last step: takes its task out of the registry. The task (and the
// thread) is freed later by another thread.
void SysUpgrade_Remove(TSysUpgradeTask* task);

// Asks every worker to stop, joins them all and frees every task (the library's release).
void SysUpgrade_StopAll();

// Joins and frees the tasks whose workers have ended.
void SysUpgrade_Reap();

// Tasks registered (running or waiting), for tests and traces.
size_t SysUpgrade_Count();

// Waits until no task is registered, at most waitMs; true when none is. Joins the ended
// workers before it returns.
bool SysUpgrade_WaitIdle(uint32_t waitMs);

// The worker's procedure (upgrade_worker.cpp); arg is the task.
void SysUpGradeThreadProc(void* arg);
