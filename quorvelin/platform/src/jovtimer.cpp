// The timer system: a hierarchical wheel of 100 ms steps (a root wheel of 256 slots and four
// wheels of 64 slots, cascaded downwards as time passes) for relative timers, a list sorted by
// time for absolute timers, and the task that runs both.
#include "src/jovtimer.h"

#include <cstring>
#include <ctime>
#include <new>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"
#include "jov/jovtimer.h"
#include "src/jovapphold.h"
#include "src/jovcontext.h"

namespace {

// An empty ring is a head linked to itself. Zeroed links would not do: RingEmpty would take such a
// head for a filled ring and the insert would follow a null pointer.
void RingInit(TJovTimerLink* head) {
    head->pNext = head;
    head->pPrev = head;
}

bool RingEmpty(const TJovTimerLink* head) {
    return head->pNext == head;
}

// Given a ring's head as pos, this appends at the tail, so the items of one wheel slot are taken
// out in the order they were queued.
void RingInsertBefore(TJovTimerLink* pos, TJovTimerLink* node) {
    node->pNext = pos;
    node->pPrev = pos->pPrev;
    pos->pPrev->pNext = node;
    pos->pPrev = node;
}

// Moves every node of from to the empty ring to.
void RingMove(TJovTimerLink* from, TJovTimerLink* to) {
    if (RingEmpty(from)) {
        RingInit(to);
        return;
    }
    // The first and last nodes still point at the old head, so both are turned to the new one
    // before from is reset. Resetting from first would lose the chain.
    to->pNext = from->pNext;
    to->pPrev = from->pPrev;
    to->pNext->pPrev = to;
    to->pPrev->pNext = to;
    RingInit(from);
}

TJovTimerItem* ItemOf(TJovTimerLink* link) {
    return static_cast<TJovTimerItem*>(link);
}

// Step of an expiry: e / 100 rounded up (an expiry of 0 is step 0).
uint64_t StepOf(uint64_t expiryMs) {
    // Rounding up keeps a timer from firing early: 301 ms becomes step 4, which RunWheel handles
    // once the clock reaches 400.
    return (expiryMs + JOV_TIMER_STEP_MS - 1) / JOV_TIMER_STEP_MS;
}

}  // namespace

CJovTimerSys::CGuard::CGuard(CJovTimerSys& sys)
    : m_tSys(sys), m_bTaken(JovSemTake(sys.m_hLock) != 0) {}

CJovTimerSys::CGuard::~CGuard() {
    // Gives back the semaphore if the constructor got it, so a failed take is not followed by an
    // unmatched give.
    if (m_bTaken) {
        JovSemGive(m_tSys.m_hLock);
    }
}

CJovTimerSys::CJovTimerSys() {
    JovSemBCreate(&m_hLock);
    // The value-initialized heads hold null links, so each ring has to be closed on itself before
    // anything is queued or tested.
    RingInit(&m_tAbsList);
    for (TJovTimerLink& slot : m_atRoot) {
        RingInit(&slot);
    }
    for (auto& level : m_aatLevel) {
        for (TJovTimerLink& slot : level) {
            RingInit(&slot);
        }
    }
}

CJovTimerSys::~CJovTimerSys() {
    if (m_hLock != nullptr) {
        JovSemDelete(m_hLock);
        m_hLock = nullptr;
    }
}

uint64_t CJovTimerSys::ClockLocked() {
    const uint32_t tick = JovTickGet();
    // The 32-bit tick has wrapped when it is lower than at the last call. With a last tick of
    // 4294967290 and a tick of 5, the offset grows by 4294967296 and the clock reads 4294967301,
    // 11 ms later. This needs at least one call per wrap period, and the lock, because the two
    // fields change together.
    if (tick < m_dwLastTick) {
        m_qwTickOffset += uint64_t{1} << 32;
    }
    m_dwLastTick = tick;
    return m_qwTickOffset + tick;
}

int64_t CJovTimerSys::CalendarNow() const {
    // Loaded once into a local, so a source reset to null by another thread between the test and
    // the call does no harm.
    const CalendarNowFn fn = m_pfnCalendarNow.load();
    return fn != nullptr ? fn() : static_cast<int64_t>(std::time(nullptr));
}

TJovTimerItem* CJovTimerSys::TakeItem() {
    void* block = JovCtx().m_tTimerStack.GetStack();
    if (block == nullptr) {
        return nullptr;
    }
    ++m_dwActiveNum;
    // Value-initializing the block clears what its last user left: null links mean unlinked, and a
    // zero qwAbsTime means relative until SetAbsTimer fills it.
    return ::new (block) TJovTimerItem{};
}

// The item must be out of its ring by now, since clearing it wipes the links. It is cleared before
// the block goes back, so KillLocked sees a null pNext if someone still holds the old pointer.
void CJovTimerSys::FreeItem(TJovTimerItem* item) {
    *item = TJovTimerItem{};
    JovCtx().m_tTimerStack.ReturnStack(item);
    --m_dwActiveNum;
}

void CJovTimerSys::DisplayRemove(const TJovTimerItem* item) {
    for (uint32_t i = 0; i < m_dwDisplayNum; ++i) {
        if (m_apDisplay[i] == item) {
            // Closes the gap and keeps the order: with 5 entries and a match at index 1, the 3
            // behind it move down. An item that found the list full is simply not found here.
            std::memmove(&m_apDisplay[i], &m_apDisplay[i + 1],
                         (m_dwDisplayNum - i - 1) * sizeof(m_apDisplay[0]));
            --m_dwDisplayNum;
            m_apDisplay[m_dwDisplayNum] = nullptr;
            return;
        }
    }
}

void CJovTimerSys::Unlink(TJovTimerItem* item) {
    if (item->pNext == nullptr) {
        return;
    }
    // No head is needed to take a node out, so this works equally for wheel slots, the absolute
    // list and the local rings used while a slot is emptied.
    item->pPrev->pNext = item->pNext;
    item->pNext->pPrev = item->pPrev;
    item->pNext = nullptr;
    item->pPrev = nullptr;
    if (item->qwAbsTime == 0) {
        DisplayRemove(item);
    }
}

void CJovTimerSys::AddToWheel(TJovTimerItem* item, int level, uint32_t index) {
    const uint64_t step = StepOf(item->qwExpiry);
    // The distance is taken as signed, so an overdue step comes out negative instead of as a huge
    // number ahead. Overdue items go to the slot of the current step, the next one RunWheel
    // handles.
    const auto d = static_cast<int64_t>(step - m_qwCurStep);
    TJovTimerLink* head = nullptr;
    if (d < 0) {
        head = &m_atRoot[m_qwCurStep % JOV_TIMER_ROOT_SLOTS];
    } else if (d < JOV_TIMER_ROOT_SLOTS) {
        head = &m_atRoot[step % JOV_TIMER_ROOT_SLOTS];
    } else {
        // Level n holds the steps up to 2^(8 + 6n) ahead, each slot 2^(2 + 6n) steps wide.
        int lvl = 0;
        for (int n = 1; n <= JOV_TIMER_LEVELS; ++n) {
            // The limits are 16384, 1048576, 67108864 and 4294967296 steps. While the wheel keeps
            // up with the clock, a 32-bit interval is at most about 42.9 million steps and so fits
            // level 3.
            if (d < (int64_t{1} << (8 + 6 * n))) {
                lvl = n;
                break;
            }
        }
        if (lvl == 0) {
            return;  // beyond the wheel: linked to nothing, never expires
        }
        // With the current step at 1000 and an expiry at step 1300, the distance 300 selects level
        // 1, slot 1300 >> 8 = 5. That slot is cascaded at step 1280, where the remaining 20 steps
        // put the item in root slot 20.
        auto slot = static_cast<uint32_t>((step >> (8 + 6 * (lvl - 1))) % JOV_TIMER_LEVEL_SLOTS);
        // Back in the slot being emptied, the item would wait for that slot's next turn, so it
        // goes to the neighbour, 63 wrapping to 0. Outside a cascade level is 0 and this cannot
        // match.
        if (lvl == level && slot == index) {
            slot = (slot + 1) % JOV_TIMER_LEVEL_SLOTS;
        }
        head = &m_aatLevel[lvl - 1][slot];
    }
    RingInsertBefore(head, item);
    // Timers beyond the 255th run normally but are missing from the printed list. One may enter it
    // later, when a cascade queues it again and there is room.
    if (m_dwDisplayNum < JOV_TIMER_DISPLAY_MAX) {
        m_apDisplay[m_dwDisplayNum++] = item;
    }
}

// Redistributes one slot by the distance that is left. The slot is emptied into a local ring
// first, so the loop ends whatever slots the items go to. The index is returned so that RunWheel
// can tell whether this level has completed a turn.
uint32_t CJovTimerSys::Cascade(int level, uint32_t index) {
    TJovTimerLink moving;
    RingMove(&m_aatLevel[level - 1][index], &moving);
    while (!RingEmpty(&moving)) {
        TJovTimerItem* item = ItemOf(moving.pNext);
        // Must precede AddToWheel, which overwrites the links and adds the item to the display
        // list again.
        Unlink(item);
        AddToWheel(item, level, index);
    }
    return index;
}

BOOL CJovTimerSys::PostExpiry(const TJovTimerItem* item) {
    // The message carries the four bytes of the parameter, and the timer number serves as its
    // event.
    const uint32_t param = item->dwParam;
    return JovPostMsg(MAKEIID(item->wAppId, item->wInsId), item->wTimerId, &param, sizeof(param), 0,
                      0, 0, 1, JOV_MSG_TIMEOUT, 0) == JOV_POST_OK
               ? 1
               : 0;
}

void CJovTimerSys::DropRecord(const TJovTimerItem* item) {
    CApp* app = JovCtx().FindApp(item->wAppId);
    CInstance* inst = app != nullptr ? app->InstanceAt(item->wInsId) : nullptr;
    // The application or the instance may be gone by the time its timer expires; then there is no
    // record to drop.
    if (inst != nullptr) {
        JovDropInstTimerRec(*inst, item);
    }
}

// Takes an item already out of its slot and either frees it or queues it again. The application's
// counter goes up per attempt, so a retried expiry is counted more than once.
void CJovTimerSys::Expire(TJovTimerItem* item) {
    {
        CJovAppHold hold(item->wAppId);
        if (CApp* app = hold.App()) {
            app->TimerProcessedIncrease();
        }
    }
    if (PostExpiry(item)) {
        // The record goes before the block, because it is matched by the item's address, which may
        // belong to another timer once the block is back in the pool.
        DropRecord(item);
        FreeItem(item);
        return;
    }
    // Failures 1 to 100 queue the item again and the 101st drops it. The new expiry counts from
    // the old one: an interval of 1000 due at 5000 moves to 6101, which is step 62. The record
    // stays, so the timer can still be stopped meanwhile.
    if (++item->wRetry <= JOV_TIMER_MAX_RETRY) {
        item->qwExpiry += uint64_t{item->dwInterval} + JOV_TIMER_RETRY_EXTRA_MS;
        AddToWheel(item);
        ++m_dwReorderNum;
        return;
    }
    DropRecord(item);
    FreeItem(item);
    ++m_dwDroppedNum;
}

void CJovTimerSys::RunWheel() {
    CGuard guard(*this);
    uint64_t now = ClockLocked() / JOV_TIMER_STEP_MS;
    // A step is due once the clock has reached its start. After a long delay one round catches up
    // at most 513 steps, 51.3 seconds, and the next round continues from there, which bounds the
    // time the lock is held.
    for (int n = 0; n < JOV_TIMER_MAX_STEPS_PER_ROUND && m_qwCurStep <= now; ++n) {
        const uint64_t s = m_qwCurStep;
        // Every 256 steps the root wheel starts a new turn and is refilled from level 1; a higher
        // level follows when the one below it is at index 0. At step 16384, level 1 gives index 0
        // and level 2 index 1, where it stops. This runs before the current step advances, so
        // items due at s itself still land in the slot emptied below.
        if (s % JOV_TIMER_ROOT_SLOTS == 0) {
            for (int level = 1; level <= JOV_TIMER_LEVELS; ++level) {
                const auto index =
                    static_cast<uint32_t>((s >> (8 + 6 * (level - 1))) % JOV_TIMER_LEVEL_SLOTS);
                if (Cascade(level, index) != 0) {
                    break;
                }
            }
        }
        // Advanced before the expiries run: an item queued again as overdue then goes to the next
        // slot, not to the one just emptied, where it would wait 256 steps.
        m_qwCurStep = s + 1;
        // The slot is emptied first: an expiry moved after a failed post may land in this very
        // slot again (256 steps later) and must wait for that turn.
        TJovTimerLink due;
        RingMove(&m_atRoot[s % JOV_TIMER_ROOT_SLOTS], &due);
        while (!RingEmpty(&due)) {
            TJovTimerItem* item = ItemOf(due.pNext);
            Unlink(item);
            Expire(item);
        }
        // Posting takes time, so the clock is read again and steps that fell due meanwhile are
        // handled in this round.
        now = ClockLocked() / JOV_TIMER_STEP_MS;
    }
}

void CJovTimerSys::RunAbsTimers() {
    CGuard guard(*this);
    const int64_t now = CalendarNow();
    TJovTimerLink* link = m_tAbsList.pNext;
    while (link != &m_tAbsList) {
        TJovTimerItem* item = ItemOf(link);
        // The list is sorted by time, so the first item in the future ends the search.
        if (item->qwAbsTime > now) {
            break;
        }
        // Step on before the item may be freed, since freeing clears its links.
        link = link->pNext;
        // A failed post leaves the item in place for the next check. Unlike relative timers,
        // absolute ones have no retry limit.
        if (PostExpiry(item)) {
            Unlink(item);
            DropRecord(item);
            FreeItem(item);
        }
    }
}

TJovTimerItem* CJovTimerSys::TakeItemFor(uint16_t appId, uint16_t insId, uint16_t timerId,
                                         uint32_t param, CInstance* recordAt) {
    if (recordAt != nullptr) {
        // The instance's timer of this number, relative or absolute, makes way for the new one.
        if (TJovTimerItem* old = recordAt->FindInstTimerInfo(timerId)) {
            // The recorded item may have expired already, so KillLocked checks it first; the
            // record is removed either way. Stopping the old timer before asking for a block also
            // means it stays stopped when no new item is available.
            KillLocked(appId, insId, timerId, old);
            recordAt->DelInstTimerInfo(timerId);
        }
    }
    TJovTimerItem* item = TakeItem();
    if (item != nullptr) {
        item->wAppId = appId;
        item->wInsId = insId;
        item->wTimerId = timerId;
        item->dwParam = param;
    }
    return item;
}

TJovTimerItem* CJovTimerSys::SetTimer(uint16_t appId, uint16_t insId, uint16_t timerId, uint32_t ms,
                                      uint32_t param, CInstance* recordAt) {
    CGuard guard(*this);
    TJovTimerItem* item = TakeItemFor(appId, insId, timerId, param, recordAt);
    if (item == nullptr) {
        return nullptr;
    }
    item->dwInterval = ms;
    item->wRetry = 0;
    // At clock 1234, 500 ms give an expiry of 1734, step 18, so the timer fires once the clock
    // reaches 1800.
    item->qwExpiry = ClockLocked() + ms;
    AddToWheel(item);
    if (recordAt != nullptr) {
        // Recorded under the timer lock, so that the expiry cannot overtake its record.
        recordAt->AddInstTimerInfo(timerId, item);
    }
    return item;
}

TJovTimerItem* CJovTimerSys::SetAbsTimer(uint16_t appId, uint16_t insId, uint16_t timerId,
                                         int64_t absTime, uint32_t param, CInstance* recordAt) {
    CGuard guard(*this);
    TJovTimerItem* item = TakeItemFor(appId, insId, timerId, param, recordAt);
    if (item == nullptr) {
        return nullptr;
    }
    item->qwAbsTime = absTime;
    // Behind the items of the same time, so that they keep the order in which they were set.
    TJovTimerLink* pos = m_tAbsList.pNext;
    // With times 10, 20, 20 and 30, a new 20 goes in front of the 30. If no item is later, pos
    // ends at the head and the new one becomes the last.
    while (pos != &m_tAbsList && ItemOf(pos)->qwAbsTime <= absTime) {
        pos = pos->pNext;
    }
    RingInsertBefore(pos, item);
    if (recordAt != nullptr) {
        recordAt->AddInstTimerInfo(timerId, item);
    }
    return item;
}

BOOL CJovTimerSys::KillLocked(uint16_t appId, uint16_t insId, uint16_t timerId,
                              TJovTimerItem* item) {
    // The pointer may be out of date: a null pNext means the item is no longer queued, and other
    // numbers mean its block serves another timer now. The instance's record is left to the
    // caller.
    if (item == nullptr || item->pNext == nullptr || item->wAppId != appId ||
        item->wInsId != insId || item->wTimerId != timerId) {
        return 0;
    }
    Unlink(item);
    FreeItem(item);
    ++m_dwKilledNum;
    return 1;
}

BOOL CJovTimerSys::KillTimer(uint16_t appId, uint16_t insId, uint16_t timerId,
                             TJovTimerItem* item) {
    CGuard guard(*this);
    return KillLocked(appId, insId, timerId, item);
}

BOOL CJovTimerSys::KillAbsTimer(uint16_t appId, uint16_t insId, uint16_t timerId,
                                CInstance* recordAt) {
    CGuard guard(*this);
    for (TJovTimerLink* link = m_tAbsList.pNext; link != &m_tAbsList; link = link->pNext) {
        TJovTimerItem* item = ItemOf(link);
        if (item->wAppId == appId && item->wInsId == insId && item->wTimerId == timerId) {
            // Freeing inside the walk works because the function returns before the loop would
            // read the cleared links. A further timer of the same number stays queued.
            Unlink(item);
            if (recordAt != nullptr) {
                JovDropInstTimerRec(*recordAt, item);
            }
            FreeItem(item);
            return 1;
        }
    }
    return 0;
}

void CJovTimerSys::Show() {
    JovPrintf(1, 0, "print timer info:\n");
    JovPrintf(1, 0, "---------------------------\n");
    JovPrintf(1, 0, "total active timer %d \n", static_cast<int>(m_dwActiveNum.load()));
    JovPrintf(1, 0, "total free timer %d \n", static_cast<int>(JovCtx().m_tTimerStack.FreeNum()));
    JovPrintf(1, 0, "total killed timer %d \n", static_cast<int>(m_dwKilledNum.load()));
    JovPrintf(1, 0, "total %d times reorder timer dueto post <timeout> failed \n",
              static_cast<int>(m_dwReorderNum.load()));
    JovPrintf(1, 0, "total %d timer dropped dueto exceed TTL\n",
              static_cast<int>(m_dwDroppedNum.load()));

    CGuard guard(*this);
    if (m_dwDisplayNum == 0) {
        return;
    }
    JovPrintf(1, 0, "print relative active timer:\n");
    JovPrintf(1, 0, "-------------------------------------\n");
    const uint64_t clock = ClockLocked();
    for (uint32_t i = 0; i < m_dwDisplayNum; ++i) {
        const TJovTimerItem* item = m_apDisplay[i];
        // The difference is in milliseconds, cut to 32 bits and shown as signed: an item due at
        // 1000 prints -50 when the clock is at 1050.
        JovPrintf(1, 0, "Timer Item%d: target appId=%d, instId=%d, timerid=%d, timeleft=%d ticks\n",
                  static_cast<int>(i + 1), item->wAppId, item->wInsId, item->wTimerId,
                  static_cast<int>(static_cast<uint32_t>(item->qwExpiry - clock)));
    }
}

void CJovTimerSys::FreeRing(TJovTimerLink* head) {
    while (!RingEmpty(head)) {
        TJovTimerItem* item = ItemOf(head->pNext);
        Unlink(item);
        FreeItem(item);
    }
}

void CJovTimerSys::FreeWheel() {
    for (TJovTimerLink& slot : m_atRoot) {
        FreeRing(&slot);
    }
    for (auto& level : m_aatLevel) {
        for (TJovTimerLink& slot : level) {
            FreeRing(&slot);
        }
    }
}

BOOL CJovTimerSys::Start(bool startTask) {
    {
        CGuard guard(*this);
        if (m_hTask != nullptr) {
            return 1;  // already running
        }
        // Starting from the present step spares the wheel from working through all the steps since
        // clock zero.
        m_qwCurStep = ClockLocked() / JOV_TIMER_STEP_MS;
    }
    // Has to be cleared before the task exists, or a start after a stop would make TaskLoop end at
    // once.
    m_bStop.store(false);
    if (!startTask) {
        return 1;
    }
    TASKID taskId = 0;
    TASKHANDLE task = JovTaskCreate(TimerTask, "JovTimerTask", JOV_TIMER_TASK_PRIORITY,
                                    JOV_TIMER_TASK_STACK, nullptr, 0, &taskId);
    if (task == nullptr) {
        return 0;
    }
    const BOOL registered = JovCtx().m_tTaskList.Add(task, taskId, "TimerTask");
    CGuard guard(*this);
    m_hTask = task;
    // Remembered for Stop, which waits for the task and closes its handle itself when registration
    // failed.
    m_bTaskRegistered = registered != 0;
    return 1;
}

void CJovTimerSys::Stop() {
    m_bStop.store(true);
    TASKHANDLE task = nullptr;
    bool registered = false;
    {
        CGuard guard(*this);
        task = m_hTask;
        registered = m_bTaskRegistered;
        // Taken over and cleared under the lock, so a second Stop finds no task to wait for or
        // close.
        m_hTask = nullptr;
        m_bTaskRegistered = false;
    }
    // A registered task is waited for, and its handle closed, by whoever empties the task
    // registry; the items are freed under the lock whatever the task is doing.
    if (task != nullptr && !registered) {
        // Waits without the lock, because the task needs it to finish its round and to free the
        // wheel on its way out; holding it here would deadlock.
        JovTaskWait(task, JOV_WAIT_FOREVER);
        JovTaskHandleClose(task);
    }
    CGuard guard(*this);
    FreeWheel();
    // Pending absolute timers go too: their blocks go back to the system with the pools.
    FreeRing(&m_tAbsList);
}

void CJovTimerSys::TaskLoop() {
    uint32_t round = 0;
    while (JovCtx().m_dwQuit.load() == 0 && !m_bStop.load()) {
        RunWheel();
        // A round lasts at least the 3 ms sleep, so many pass without a due step; the absolute
        // list, kept in whole seconds, is checked far less often.
        if (++round % JOV_TIMER_ABS_CHECK_ROUNDS == 0) {
            RunAbsTimers();
        }
        JovTaskDelay(JOV_TIMER_TASK_SLEEP_MS);
    }
    CGuard guard(*this);
    // Absolute timers stay queued when the task ends; Stop frees those.
    FreeWheel();
}

BOOL TimerSysStart(bool startTask) {
    return JovCtx().m_tTimerSys.Start(startTask);
}

void TimerSysExit() {
    JovCtx().m_tTimerSys.Stop();
}

extern "C" {

BOOL TimerSysInit(void) {
    return TimerSysStart(true);
}

void* TimerTask(void* /*param*/) {
    JovCtx().m_tTimerSys.TaskLoop();
    return nullptr;
}

TJovTimerItem* SetTimerEx(uint16_t appId, uint16_t insId, uint16_t timerId, uint32_t ms,
                          uint32_t param) {
    // Without an instance to record at, a running timer of the same number is not replaced, and
    // the returned item is what KillTimer needs to stop this one.
    return JovCtx().m_tTimerSys.SetTimer(appId, insId, timerId, ms, param);
}

void JovTimerShow(void) {
    JovCtx().m_tTimerSys.Show();
}

void TimerShowAll(void) {
    JovCtx().m_tTimerSys.Show();
}

}  // extern "C"
