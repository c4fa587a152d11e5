// Tasks: threads with the library's 0..255 priority scale (lower is more urgent).
// Priorities become per-thread niceness, best-effort: a refused priority is logged and the task
// runs anyway. Nothing ends or suspends another thread by force; tasks end by themselves.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "compat/task.h"
#include "compat/thread.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "src/jovtaskobj.h"

namespace {

// Task names are kept to 39 characters.
constexpr size_t kNameLen = 39;

}  // namespace

extern "C" {

// Starts the task and returns its object as an opaque handle, whose reference JovTaskHandleClose
// gives back. When the start fails, the result is null and taskId is left untouched.
TASKHANDLE JovTaskCreate(JOVTASKENTRY entry, const char* name, uint8_t priority, uint32_t stackSize,
                         void* param, uint16_t flags, TASKID* taskId) {
    (void)flags;
    // strnlen bounds the read, so a longer name is cut to its first 39 characters. Null is handled
    // apart because a std::string must not be built from a null pointer.
    const std::string shortName =
        name == nullptr ? std::string() : std::string(name, strnlen(name, kNameLen));
    compat::Task::Options options;
    options.stackBytes = stackSize;
    options.nice = compat::NiceOfPriority(priority);
    // The options only borrow this buffer, so shortName has to stay alive until Start has
    // returned.
    options.name = shortName.c_str();
    compat::Task::StartReport report;
    compat::Task* task = compat::Task::Start(entry, param, options, &report);
    if (task == nullptr) {
        return nullptr;
    }
    if (report.niceErrno != 0) {
        JovLog(1, "Jov: task %s runs without its priority %u (errno %d)\n", shortName.c_str(),
               static_cast<unsigned>(priority), report.niceErrno);
    }
    if (taskId != nullptr) {
        *taskId = report.tid;
    }
    return JovHandleOf(task);
}

BOOL JovTaskSetPriority(TASKHANDLE task, uint8_t priority) {
    if (task == nullptr) {
        return 0;
    }
    return JovTaskOf(task)->SetNice(compat::NiceOfPriority(priority)) ? 1 : 0;
}

// Niceness has far fewer steps than the 0..255 scale, so several priorities share one step and the
// value read back can differ from the one set.
BOOL JovTaskGetPriority(TASKHANDLE task, uint8_t* priority) {
    if (task == nullptr || priority == nullptr) {
        return 0;
    }
    int nice = 0;
    if (!JovTaskOf(task)->GetNice(&nice)) {
        return 0;
    }
    *priority = compat::PriorityOfNice(nice);
    return 1;
}

// Type 0 binds the whole process and ignores the task handle, type 1 binds the one thread behind
// the handle, and other types are refused. The CPU number is checked first, whatever the type.
BOOL JovTaskSetAffinity(TASKHANDLE task, uint32_t cpuId, uint8_t taskType) {
    // A failing sysconf returns -1, which makes the comparison below refuse each id. On a machine
    // with four CPUs, id 3 passes and id 4 is refused.
    const long cpus = sysconf(_SC_NPROCESSORS_CONF);
    const uint32_t bit = cpuId % 32;
    // Ids above 32 are refused, and so are CPUs this machine does not have.
    if (cpuId > 32 || static_cast<long>(bit) >= cpus) {
        JovPrintf(1, 0, "jov:JovTaskSetAffinity set dwCpuId is too big! dwCpuId=%d\n",
                  static_cast<int>(cpuId));
        return 0;
    }
    if (taskType == 0) {
        if (!compat::SetProcessCpu(bit)) {
            JovPrintf(1, 0,
                      "jov:JovTaskSetAffinity set ProcessAffinityMask Failed! "
                      "WSAGetLastError=%d\n",
                      errno);
            return 0;
        }
        return 1;
    }
    if (taskType == 1) {
        // The null test stops the expression before the handle is used. No system call has set
        // errno in that case, so the message reports EINVAL instead.
        if (task == nullptr || !compat::SetThreadCpu(JovTaskOf(task)->Tid(), bit)) {
            JovPrintf(1, 0,
                      "jov:JovTaskSetAffinity set ThreadAffinityMask Failed! "
                      "WSAGetLastError=%d\n",
                      task == nullptr ? EINVAL : errno);
            return 0;
        }
        return 1;
    }
    JovPrintf(1, 0, "jov:JovTaskSetAffinity set tasktype error! byTaskType=%d\n",
              static_cast<int>(taskType));
    return 0;
}

// Null means the calling task. The handle is compared with the caller's own object first, so a
// thread that is not a library task gets the refusal message for a foreign handle and a plain 0
// for null.
BOOL JovTaskSuspend(TASKHANDLE task) {
    compat::Task* self = compat::Task::Current();
    if (task != nullptr && JovTaskOf(task) != self) {
        JovLog(1, "Jov: JovTaskSuspend refused: a task suspends only itself\n");
        return 0;
    }
    if (self == nullptr) {
        return 0;
    }
    self->SuspendSelf();
    return 1;
}

BOOL JovTaskResume(TASKHANDLE task) {
    if (task == nullptr) {
        return 0;
    }
    JovTaskOf(task)->Resume();
    return 1;
}

// On the caller's own handle this is the same as JovTaskExit. Another task's handle, or null, is
// logged and answered with 0, and that task runs on.
BOOL JovTaskTerminate(TASKHANDLE task) {
    if (task != nullptr && JovTaskOf(task) == compat::Task::Current()) {
        JovTaskExit();
    }
    JovLog(1, "Jov: JovTaskTerminate refused: tasks end by themselves\n");
    return 0;
}

void JovTaskExit(void) {
    compat::Task::ExitCurrent();
}

TASKHANDLE JovTaskSelfHandle(void) {
    return JovHandleOf(compat::Task::CurrentRef());
}

TASKID JovTaskSelfID(void) {
    return compat::CurrentThreadId();
}

// The check reads the task object, so the caller must still hold a reference to it. An answer of 1
// can be out of date at once, since the task may end right after the test.
BOOL JovTaskHandleVerify(TASKHANDLE task) {
    if (task == nullptr) {
        return 0;
    }
    return JovTaskOf(task)->Ended() ? 0 : 1;
}

void JovTaskDelay(uint32_t ms) {
    compat::SleepMs(ms);
}

void JovTaskSafe(void) {}

void JovTaskUnsafe(void) {}

// JOV_WAIT_FOREVER is taken out before the timed wait, which would otherwise treat it as a number
// of milliseconds. Waiting does not give up the handle; JovTaskHandleClose is still needed
// afterwards.
BOOL JovTaskWait(TASKHANDLE task, uint32_t ms) {
    if (task == nullptr) {
        return 0;
    }
    if (ms == JOV_WAIT_FOREVER) {
        JovTaskOf(task)->Wait();
        return 1;
    }
    return JovTaskOf(task)->WaitFor(ms) ? 1 : 0;
}

BOOL JovTaskHandleClose(TASKHANDLE task) {
    if (task == nullptr) {
        return 0;
    }
    // Drops the caller's reference and does not end the task. The handle must not be used again
    // unless another reference is held.
    JovTaskOf(task)->Release();
    return 1;
}

}  // extern "C"
