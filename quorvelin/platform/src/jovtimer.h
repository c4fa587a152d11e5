#pragma once
// The timer system: relative timers on a hierarchical wheel of 100 ms steps and absolute
// timers in a list sorted by time.
#include <atomic>
#include <cstdint>

#include "jov/jovapi.h"

class CInstance;

#define JOV_TIMER_STEP_MS 100
#define JOV_TIMER_ROOT_SLOTS 256
#define JOV_TIMER_LEVEL_SLOTS 64
#define JOV_TIMER_LEVELS 4
#define JOV_TIMER_DISPLAY_MAX 255
// Steps one round of the timer task handles at most.
#define JOV_TIMER_MAX_STEPS_PER_ROUND 513
// Failed posts of one expiry that are retried; the next failure drops the timer.
#define JOV_TIMER_MAX_RETRY 100
// Added to the interval when an expiry is moved after a failed post.
#define JOV_TIMER_RETRY_EXTRA_MS 101
#define JOV_TIMER_TASK_PRIORITY 40
#define JOV_TIMER_TASK_STACK 20480
#define JOV_TIMER_TASK_SLEEP_MS 3
// The absolute list is checked every this many rounds of the timer task (about once a second).
#define JOV_TIMER_ABS_CHECK_ROUNDS 300
// Bytes of the user part of a timer-item pool block.
#define JOV_TIMER_ITEM_SIZE 48

// Links of a doubly linked ring. Every wheel slot and the absolute list is the head of a ring,
// and every timer item begins with its links.
struct TJovTimerLink {
    TJovTimerLink* pNext;
    TJovTimerLink* pPrev;
};

// One timer: the user part of a block of the timer-item pool. The links are pointer-sized; the
// other fields follow ordered by width, so that the record keeps its 48 bytes without padding.
// Unlinked (pNext null) means the item is in no ring.
struct TJovTimerItem : TJovTimerLink {
    uint64_t qwExpiry;  // milliseconds on the timer clock; 0 for absolute timers
    int64_t qwAbsTime;  // calendar seconds since 1970; 0 for relative timers
    uint32_t dwParam;   // content of the expiry message
    uint32_t dwInterval;
    uint16_t wAppId;
    uint16_t wInsId;
    uint16_t wTimerId;
    uint16_t wRetry;
};
static_assert(sizeof(TJovTimerItem) == JOV_TIMER_ITEM_SIZE, "timer item fills its pool block");

class JOV_API CJovTimerSys {
public:
    // Source of the calendar time in seconds that absolute timers are compared with.
    using CalendarNowFn = int64_t (*)();

    CJovTimerSys();
    ~CJovTimerSys();
    CJovTimerSys(const CJovTimerSys&) = delete;
    CJovTimerSys& operator=(const CJovTimerSys&) = delete;

    // Holds the timer lock for its lifetime.
    class CGuard {
    public:
        explicit CGuard(CJovTimerSys& sys);
        ~CGuard();
        CGuard(const CGuard&) = delete;
        CGuard& operator=(const CGuard&) = delete;

    private:
        CJovTimerSys& m_tSys;
        bool m_bTaken;
    };

    // Starts a relative timer of ms milliseconds. With recordAt, the instance's timer of the
    // same number is stopped first and the new one is recorded at the instance, both under the
    // timer lock. The item, or null when none is available.
    TJovTimerItem* SetTimer(uint16_t appId, uint16_t insId, uint16_t timerId, uint32_t ms,
                            uint32_t param, CInstance* recordAt = nullptr);
    // Starts an absolute timer at absTime (calendar seconds); recordAt as for SetTimer.
    TJovTimerItem* SetAbsTimer(uint16_t appId, uint16_t insId, uint16_t timerId, int64_t absTime,
                               uint32_t param, CInstance* recordAt = nullptr);
    // Stops item when it is still queued for this timer; otherwise it has expired already and
    // may serve another timer by now, and nothing happens. 1 when stopped.
    BOOL KillTimer(uint16_t appId, uint16_t insId, uint16_t timerId, TJovTimerItem* item);
    // Removes the first absolute timer of this instance and number; with recordAt its record
    // goes too. 1 when one was found.
    BOOL KillAbsTimer(uint16_t appId, uint16_t insId, uint16_t timerId,
                      CInstance* recordAt = nullptr);
    // Queues item by its expiry (timer lock held). level and index name the slot being emptied
    // during a cascade; level 0 otherwise.
    void AddToWheel(TJovTimerItem* item, int level = 0, uint32_t index = 0);
    // One round of the wheel: every due step, at most 513.
    void RunWheel();
    // Posts the absolute timers that are due.
    void RunAbsTimers();
    // Prints the statistics and the queued timers.
    void Show();

    // Fixes the current step from the clock and, with startTask, starts the timer task.
    BOOL Start(bool startTask);
    // Ends the timer task (when it still runs) and frees every item of the wheel and the
    // absolute list.
    void Stop();
    // Body of the timer task.
    void TaskLoop();

    // Timer clock in milliseconds (timer lock held).
    uint64_t ClockLocked();
    // Stops item when it is still queued for this timer (timer lock held). 1 when stopped.
    BOOL KillLocked(uint16_t appId, uint16_t insId, uint16_t timerId, TJovTimerItem* item);
    // Calendar seconds now.
    int64_t CalendarNow() const;
    // Replaces the calendar time source; null restores the system's.
    void SetCalendarSource(CalendarNowFn fn) { m_pfnCalendarNow.store(fn); }

    // Counters, read without the lock by the show command.
    std::atomic<uint32_t> m_dwActiveNum{0};
    std::atomic<uint32_t> m_dwReorderNum{0};
    std::atomic<uint32_t> m_dwDroppedNum{0};
    std::atomic<uint32_t> m_dwKilledNum{0};

    // The rest is guarded by the timer lock.
    SEMHANDLE m_hLock = nullptr;
    TJovTimerItem* m_apDisplay[JOV_TIMER_DISPLAY_MAX] = {};
    uint32_t m_dwDisplayNum = 0;
    TJovTimerLink m_tAbsList{};
    uint32_t m_dwLastTick = 0;
    uint64_t m_qwTickOffset = 0;
    uint64_t m_qwCurStep = 0;
    TJovTimerLink m_atRoot[JOV_TIMER_ROOT_SLOTS]{};
    TJovTimerLink m_aatLevel[JOV_TIMER_LEVELS][JOV_TIMER_LEVEL_SLOTS]{};

private:
    TJovTimerItem* TakeItem();
    // A new item for this instance's timer, after the instance's running timer of the same
    // number (when recordAt is given) has been stopped and its record dropped (timer lock held).
    TJovTimerItem* TakeItemFor(uint16_t appId, uint16_t insId, uint16_t timerId, uint32_t param,
                               CInstance* recordAt);
    void FreeItem(TJovTimerItem* item);
    // Takes item out of its ring and, when it is there, out of the display list.
    void Unlink(TJovTimerItem* item);
    void DisplayRemove(const TJovTimerItem* item);
    uint32_t Cascade(int level, uint32_t index);
    void Expire(TJovTimerItem* item);
    // Posts the expiry message of item. 1 when posted.
    BOOL PostExpiry(const TJovTimerItem* item);
    // Drops the record that the item's instance keeps of this item.
    void DropRecord(const TJovTimerItem* item);
    void FreeRing(TJovTimerLink* head);
    // Unlinks and frees every item of every wheel slot.
    void FreeWheel();

    std::atomic<CalendarNowFn> m_pfnCalendarNow{nullptr};
    TASKHANDLE m_hTask = nullptr;
    bool m_bTaskRegistered = false;
    std::atomic<bool> m_bStop{false};
};

// Starts the timer system; without startTask no task runs and rounds are driven by hand.
BOOL TimerSysStart(bool startTask);
// Ends the timer task when it still runs and frees the items still queued. Called by JovQuit
// once the application tasks have ended and before the pools are freed.
void TimerSysExit();

// Drops the record that inst keeps of item, if any (under the instance's timer lock).
void JovDropInstTimerRec(CInstance& inst, const TJovTimerItem* item);
