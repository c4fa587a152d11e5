// Timers of an instance: set and kill by number, and the instance's records of its running
// timers (blocks of the instance-timer pool, guarded by the instance's timer lock).
#include <ctime>
#include <new>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovtimer.h"

namespace {

// Holds an instance's timer lock; an instance that has none (not set up by CApp::CreateApp)
// is used without it.
class CInstTimerLock {
public:
    // m_bTaken becomes true only when JovSemTake succeeds, so a null handle or a failed take
    // leaves the destructor with nothing to give back.
    explicit CInstTimerLock(SEMHANDLE lock)
        : m_hLock(lock), m_bTaken(lock != nullptr && JovSemTake(lock) != 0) {}
    ~CInstTimerLock() {
        if (m_bTaken) {
            JovSemGive(m_hLock);
        }
    }
    // A copy would carry m_bTaken along and give the same semaphore back twice.
    CInstTimerLock(const CInstTimerLock&) = delete;
    CInstTimerLock& operator=(const CInstTimerLock&) = delete;

private:
    SEMHANDLE m_hLock;
    bool m_bTaken;
};

// Checks the range only, both ends included. It does not tell whether the application exists,
// which is what FindApp answers.
bool AppIdValid(uint16_t appId) {
    return appId >= 1 && appId <= JOV_MAX_APP_NUM;
}

// Traces a timer operation ("set timer", "kill timer", ...) when the application's screen or
// file trace flags ask for it.
void TraceTimer(uint16_t appId, uint16_t insId, const char* what, uint32_t timerId) {
    const CApp* app = JovCtx().FindApp(appId);
    if (app == nullptr) {
        return;
    }
    // The two flag words are tested separately, so a trace can go to the screen, to the file or to
    // both.
    const BOOL toScreen = (app->ScrnTrcFlag() & JOV_TRC_TIMER) != 0 ? 1 : 0;
    const BOOL toFile = (app->FileTrcFlag() & JOV_TRC_TIMER) != 0 ? 1 : 0;
    if (toScreen || toFile) {
        JovTrcPrintf(toScreen, toFile, "app %d, ins %d %s %d\n", appId, insId, what,
                     static_cast<int>(timerId));
    }
}

// The record must already be out of the instance's list: its link is cleared here, and the pool
// may hand the block out again. Callers do this after releasing the instance's timer lock, so that
// lock is not held during the pool call.
void FreeRec(TJovInstTimerRec* rec) {
    *rec = TJovInstTimerRec{};
    JovCtx().m_tInstTimerStack.ReturnStack(rec);
}

}  // namespace

// Returns 0 when the timer system hands back a timer and 1 otherwise. The instance's record is not
// made here but by AddInstTimerInfo.
uint32_t CInstance::SetTimer(uint32_t timerId, uint32_t ms, uint32_t param) {
    if (JovCtx().FindApp(m_wAppId) == nullptr || m_wInsId == BY_ALIAS) {
        return 1;
    }
    TraceTimer(m_wAppId, m_wInsId, "set timer", timerId);
    return JovCtx().m_tTimerSys.SetTimer(m_wAppId, m_wInsId, static_cast<uint16_t>(timerId), ms,
                                         param, this) != nullptr
               ? 0
               : 1;
}

// The record list decides what can be killed: a number without a record returns 1 and the timer
// system is not called. FindInstTimerInfo has released the instance's lock by the time KillTimer
// runs, which keeps to the lock order given in DelAllInstTimerInfo.
uint32_t CInstance::KillTimer(uint32_t timerId) {
    if (!AppIdValid(m_wAppId)) {
        return 1;
    }
    TJovTimerItem* item = FindInstTimerInfo(timerId);
    if (item == nullptr) {
        return 1;
    }
    TraceTimer(m_wAppId, m_wInsId, "kill timer", timerId);
    JovCtx().m_tTimerSys.KillTimer(m_wAppId, m_wInsId, static_cast<uint16_t>(timerId), item);
    DelInstTimerInfo(timerId);
    return 0;
}

uint32_t CInstance::SetAbsTimer(uint32_t timerId, uint16_t year, uint8_t month, uint8_t day,
                                uint8_t hour, uint8_t minute, uint8_t second, uint32_t param) {
    if (month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return 1;
    }
    // Local date and time; the calendar conversion carries a day beyond the month's end into
    // the next month.
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 15 March 2024 is stored as 124, 2, 15.
    // With 31 April (month index 3, day 31), mktime yields 1 May.
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value makes mktime work out whether daylight saving time applies on that date.
    // The zero left by the initialiser would mean standard time, which shifts a summer date where
    // clocks change.
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    CJovTimerSys& sys = JovCtx().m_tTimerSys;
    // mktime reports failure as -1. The time must lie strictly ahead: one equal to CalendarNow is
    // refused as well.
    if (at == static_cast<std::time_t>(-1) || static_cast<int64_t>(at) <= sys.CalendarNow()) {
        return 1;
    }
    if (!AppIdValid(m_wAppId) || m_wInsId == BY_ALIAS) {
        return 1;
    }
    TraceTimer(m_wAppId, m_wInsId, "set AbsTimer", timerId);
    return sys.SetAbsTimer(m_wAppId, m_wInsId, static_cast<uint16_t>(timerId),
                           static_cast<int64_t>(at), param, this) != nullptr
               ? 0
               : 1;
}

// Works without the instance's record list: the timer system gets the number and this instance,
// and its non-zero result turns into 0, the success value here.
uint32_t CInstance::KillAbsTimer(uint32_t timerId) {
    if (!AppIdValid(m_wAppId) || m_wInsId == BY_ALIAS) {
        return 1;
    }
    TraceTimer(m_wAppId, m_wInsId, "del AbsTimer", timerId);
    return JovCtx().m_tTimerSys.KillAbsTimer(m_wAppId, m_wInsId, static_cast<uint16_t>(timerId),
                                             this) != 0
               ? 0
               : 1;
}

// The block is fetched before the lock is taken, so the lock covers just the two pointer writes
// that link the record in.
void CInstance::AddInstTimerInfo(uint32_t timerId, TJovTimerItem* item) {
    void* block = JovCtx().m_tInstTimerStack.GetStack();
    if (block == nullptr) {
        return;
    }
    // The pool hands out raw memory, so placement new starts the record's lifetime in it.
    auto* rec = ::new (block) TJovInstTimerRec{nullptr, timerId, item};
    CInstTimerLock lock(m_hTimerLock);
    // New records go to the front. After adding number 7 for item A and then 7 for item B,
    // FindInstTimerInfo(7) returns B, and DelInstTimerInfo(7) removes B's record and leaves A's.
    rec->pNext = m_pTimerList;
    m_pTimerList = rec;
}

void CInstance::DelInstTimerInfo(uint32_t timerId) {
    TJovInstTimerRec* found = nullptr;
    {
        CInstTimerLock lock(m_hTimerLock);
        // link points at the pointer that leads to the current record, so the head needs no
        // special case. In a list A, B, removing A rewrites m_pTimerList, and removing B rewrites
        // A's pNext.
        for (TJovInstTimerRec** link = &m_pTimerList; *link != nullptr; link = &(*link)->pNext) {
            if ((*link)->dwTimerId == timerId) {
                found = *link;
                *link = found->pNext;
                break;
            }
        }
    }
    if (found != nullptr) {
        FreeRec(found);
    }
}

void CInstance::DelAllInstTimerInfo() {
    // Every recorded timer is stopped with its record, so that an instance that goes away
    // leaves no timer behind. Lock order: the timer lock, then the instance's.
    CJovTimerSys& sys = JovCtx().m_tTimerSys;
    // Held until the last record is freed, while the instance's lock below covers only the moment
    // the list is detached.
    CJovTimerSys::CGuard timerLock(sys);
    TJovInstTimerRec* list = nullptr;
    {
        CInstTimerLock lock(m_hTimerLock);
        // Once detached, the records belong to this call alone. A lookup or a JovDropInstTimerRec
        // for one of them now finds an empty list, so no block is returned twice.
        list = m_pTimerList;
        m_pTimerList = nullptr;
    }
    while (list != nullptr) {
        TJovInstTimerRec* rec = list;
        // The link has to be read first, because FreeRec clears the record.
        list = rec->pNext;
        sys.KillLocked(m_wAppId, m_wInsId, static_cast<uint16_t>(rec->dwTimerId), rec->pItem);
        FreeRec(rec);
    }
}

// The lock guards the list during the search and is released on return. It does not protect the
// returned item afterwards.
TJovTimerItem* CInstance::FindInstTimerInfo(uint32_t timerId) {
    CInstTimerLock lock(m_hTimerLock);
    for (const TJovInstTimerRec* rec = m_pTimerList; rec != nullptr; rec = rec->pNext) {
        if (rec->dwTimerId == timerId) {
            return rec->pItem;
        }
    }
    return nullptr;
}

// Matches by item, not by number, so another record with the same number but a different item
// stays in the list.
void JovDropInstTimerRec(CInstance& inst, const TJovTimerItem* item) {
    TJovInstTimerRec* found = nullptr;
    {
        CInstTimerLock lock(inst.m_hTimerLock);
        for (TJovInstTimerRec** link = &inst.m_pTimerList; *link != nullptr;
             link = &(*link)->pNext) {
            if ((*link)->pItem == item) {
                found = *link;
                *link = found->pNext;
                break;
            }
        }
    }
    if (found != nullptr) {
        FreeRec(found);
    }
}
