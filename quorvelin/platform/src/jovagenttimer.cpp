// The agent's timer test: a repeated relative timer, an absolute timer, timers set and killed
// before they expire, or many timers at once; it counts the expiries and the time they took.
#include <algorithm>
#include <cstring>

#include "jov/jovagent.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"

namespace {

constexpr uint32_t kTestTimerId = JOV_AGT_EV_TIMER;
// Length of the record up to its date fields, which is all that the modes other than the absolute
// one need.
constexpr uint16_t kTimerRecMinLen = offsetof(TJovAgtTimerTestRec, abyYear);

// A date field for the timer interface; values beyond 8 bits stay out of range.
uint8_t DateField(uint16_t v) {
    // Clamped rather than cut to 8 bits: a month of 257 would be cut to 1 and pass as January,
    // while 255 stays out of range.
    return static_cast<uint8_t>(std::min<uint16_t>(v, 255));
}

}  // namespace

void CJovAgtIns::OnTimerTestEvent(const CMessage* msg) {
    if (msg->event == JOV_AGT_EV_START) {
        TimerTestStart(msg);
    } else {
        TimerTestExpiry(msg->event);
    }
}

void CJovAgtIns::TimerTestStart(const CMessage* msg) {
    // Cleared before the checks, so a refused request leaves zero results instead of those of the
    // run before.
    m_dwTimersReceived = 0;
    m_dwTimerElapsedMs = 0;
    if (msg->content == nullptr || msg->length < kTimerRecMinLen) {
        return;
    }
    TJovAgtTimerTestRec rec{};
    std::memcpy(&rec, msg->content, std::min<size_t>(msg->length, sizeof(rec)));
    const uint32_t count = jov::AgtGet32(rec.abyCount);
    const uint8_t mode = rec.byMode;
    const uint32_t interval = jov::AgtGet32(rec.abyIntervalMs);
    // Set-and-kill holds this task in its delays, so their sum is bounded too: 10 rounds at
    // interval 1000 make 5000. The product is taken in 64 bits so that it cannot wrap below the
    // limit.
    if (count > JOV_AGT_MAX_TIMER_COUNT || interval > JOV_AGT_MAX_TIMER_INTERVAL_MS ||
        (mode == JOV_AGT_TIMER_SET_KILL &&
         static_cast<uint64_t>(count) * (interval / 2) > JOV_AGT_MAX_TIMER_BLOCK_MS) ||
        (mode == JOV_AGT_TIMER_ABSOLUTE && msg->length < sizeof(rec))) {
        return;
    }
    m_dwTimerCount = count;
    m_byTimerMode = mode;
    m_dwTimerIntervalMs = interval;

    JovSetTrcFlag(GetAppID(), 0, JOV_TRC_TIMER);
    m_dwTimerStart = JovTickGet();
    switch (mode) {
        case JOV_AGT_TIMER_REPEATED:
            // Only the first timer is set here; TimerTestExpiry sets each next one until the count
            // is reached.
            SetTimer(kTestTimerId, interval);
            break;
        case JOV_AGT_TIMER_SET_KILL:
            for (uint32_t i = 0; i < count; ++i) {
                SetTimer(kTestTimerId, interval);
                // Half the interval, so that the kill comes before the timer is due.
                JovTaskDelay(interval / 2);
                KillTimer(kTestTimerId);
            }
            break;
        case JOV_AGT_TIMER_MANY:
            for (uint32_t i = 0; i < count; ++i) {
                // Runs from count down to 1, so the longest timer is set first: count 3 and
                // interval 100 give 115, 110 and 105. TimerTestExpiry accepts just these ids.
                const uint32_t k = count - i;
                SetTimer(JOV_AGT_EV_MANY_TIMERS + k, interval + 5 * k);
                JovTaskDelay(1);
            }
            break;
        case JOV_AGT_TIMER_ABSOLUTE: {
            const uint8_t* date[] = {rec.abyYear, rec.abyMonth,  rec.abyDay,
                                     rec.abyHour, rec.abyMinute, rec.abySecond};
            for (size_t i = 0; i < 6; ++i) {
                m_awTimerDate[i] = jov::AgtGet16(date[i]);
            }
            SetAbsTimer(kTestTimerId, m_awTimerDate[0], DateField(m_awTimerDate[1]),
                        DateField(m_awTimerDate[2]), DateField(m_awTimerDate[3]),
                        DateField(m_awTimerDate[4]), DateField(m_awTimerDate[5]));
            break;
        }
        default:
            break;
    }
}

void CJovAgtIns::TimerTestExpiry(uint16_t timerId) {
    if (timerId == kTestTimerId) {
        ++m_dwTimersReceived;
        if (m_dwTimersReceived < m_dwTimerCount) {
            // With a count of 3, expiries 1 and 2 set the timer again and the third records the
            // time.
            SetTimer(kTestTimerId, m_dwTimerIntervalMs);
        } else {
            m_dwTimerElapsedMs = JovTickGet() - m_dwTimerStart;
        }
        return;
    }
    if (timerId > JOV_AGT_EV_MANY_TIMERS && timerId <= JOV_AGT_EV_MANY_TIMERS + m_dwTimerCount) {
        ++m_dwTimersReceived;
        if (m_dwTimersReceived == m_dwTimerCount) {
            m_dwTimerElapsedMs = JovTickGet() - m_dwTimerStart;
        }
    }
}
