/*
 * Keeps two collections under one mutex: a linked list of named records and a vector of task
 * references still to be joined. Add feeds both, Remove and PopFirst take from the list alone, and
 * JoinStarted empties the vector alone, so leaving the registry does not cancel the join. Record
 * blocks are allocated and freed outside the lock.
 */
#include "src/jovtasklist.h"

#include <cstring>

#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovtaskobj.h"

BOOL CJovTaskList::Add(TASKHANDLE task, TASKID taskId, const char* name) {
    // The task enters the join set before the name and the allocation are checked, so a refused
    // record cannot make JoinStarted miss it.
    if (task != nullptr) {
        JovTaskOf(task)->AddRef();
        std::lock_guard<std::mutex> lock(m_lock);
        PruneJoined();
        m_started.push_back(task);
    }
    const size_t len = name == nullptr ? 0 : std::strlen(name);
    // A name of 39 characters still leaves room for the ending zero; 40 would not.
    if (len >= JOV_TASK_NAME_LEN) {
        return 0;
    }
    auto* rec = static_cast<TJovTaskRec*>(JovAllocMem(sizeof(TJovTaskRec)));
    if (rec == nullptr) {
        return 0;
    }
    rec->dwTaskId = taskId;
    rec->hTask = task;
    std::memset(rec->achName, 0, sizeof(rec->achName));
    if (len > 0) {
        std::memcpy(rec->achName, name, len);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    rec->pNext = m_pHead;
    m_pHead = rec;
    return 1;
}

BOOL CJovTaskList::Remove(TASKID taskId) {
    TJovTaskRec* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // link points at the pointer that leads to the current record, so the head needs no
        // special case. With ids 7, 5, 3, removing 5 writes the address of record 3 into record 7.
        for (TJovTaskRec** link = &m_pHead; *link != nullptr; link = &(*link)->pNext) {
            if ((*link)->dwTaskId == taskId) {
                found = *link;
                *link = found->pNext;
                break;
            }
        }
    }
    if (found == nullptr) {
        return 0;
    }
    JovFreeMem(found);
    return 1;
}

BOOL CJovTaskList::PopFirst(TJovTaskRec* out) {
    TJovTaskRec* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        first = m_pHead;
        if (first != nullptr) {
            m_pHead = first->pNext;
        }
    }
    if (first == nullptr) {
        return 0;
    }
    if (out != nullptr) {
        *out = *first;
        // The copy must not carry a pointer into the list, whose records other threads may free.
        out->pNext = nullptr;
    }
    JovFreeMem(first);
    return 1;
}

uint32_t CJovTaskList::Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t n = 0;
    for (TJovTaskRec* r = m_pHead; r != nullptr; r = r->pNext) {
        ++n;
    }
    return n;
}

void CJovTaskList::PruneJoined() {
    std::erase_if(m_started, [](TASKHANDLE task) {
        if (!JovTaskOf(task)->TryJoin()) {
            return false;
        }
        JovTaskOf(task)->Release();
        return true;
    });
}

// The set is moved out under the lock and waited for without it, because a task that is ending may
// itself need the lock for Remove. Tasks added meanwhile are left for the next call.
void CJovTaskList::JoinStarted() {
    std::vector<TASKHANDLE> started;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        started.swap(m_started);
    }
    const TASKID self = JovTaskSelfID();
    for (TASKHANDLE task : started) {
        // A task waiting for its own end would never return, so for itself it only drops the
        // reference.
        if (JovTaskOf(task)->Tid() != self) {
            JovTaskOf(task)->Wait();
        }
        JovTaskOf(task)->Release();
    }
}

extern "C" void JovSetPriRealTime(void) {
    // ForEach holds the registry's lock, which is not recursive, so this callback must not call
    // other methods of the list. Lower is more urgent: the timer goes ahead of the rest at 40, the
    // others get 45, and the log task comes last at 200.
    JovCtx().m_tTaskList.ForEach([](const TJovTaskRec& rec) {
        if (!JovTaskHandleVerify(rec.hTask)) {
            return;
        }
        uint8_t pri = 45;
        if (std::strcmp(rec.achName, "JovLogTask") == 0) {
            pri = 200;
        } else if (std::strcmp(rec.achName, "TimerTask") == 0) {
            pri = 40;
        }
        JovTaskSetPriority(rec.hTask, pri);
    });
}
