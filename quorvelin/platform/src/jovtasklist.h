#pragma once
// Registry of the library's own tasks, newest first, and the set of every task handed to it
// that has not been joined yet.
#include <cstdint>
#include <mutex>
#include <vector>

#include "jov/jovapi.h"

#define JOV_TASK_NAME_LEN 40

struct TJovTaskRec {
    TASKID dwTaskId;
    TASKHANDLE hTask;
    char achName[JOV_TASK_NAME_LEN];
    TJovTaskRec* pNext;
};

class JOV_API CJovTaskList {
public:
    // 0 for a name of 40 characters or more, or when no block is free; 1 when registered.
    // Whatever the answer, the task is kept (with a reference of its own) for JoinStarted.
    BOOL Add(TASKHANDLE task, TASKID taskId, const char* name);
    // Unlinks and frees the first record with this id. 1 when one was found.
    BOOL Remove(TASKID taskId);
    // Unlinks the newest record into out (its block is freed). 0 when the registry is empty.
    BOOL PopFirst(TJovTaskRec* out);
    // Calls fn for every record, newest first, under the registry's lock.
    template <typename Fn>
    void ForEach(Fn fn) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (TJovTaskRec* r = m_pHead; r != nullptr; r = r->pNext) {
            fn(*r);
        }
    }
    uint32_t Count();

    // Joins every task given to Add since the last call, whether it is still registered or
    // has left the registry by itself (an application that quits itself), waiting without
    // limit; the calling task is skipped. Nothing the library started runs after it returns.
    void JoinStarted();

private:
    // Drops the tasks of the join set that have ended and been joined (m_lock held), so that a
    // long run of short tasks does not grow the set.
    void PruneJoined();

    std::mutex m_lock;
    TJovTaskRec* m_pHead = nullptr;
    std::vector<TASKHANDLE> m_started;
};
