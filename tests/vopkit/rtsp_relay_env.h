#pragma once
// What the live relays need around a test: both relay locks and the timer service (started
// without its pauses), and the keep-alive period; End stops the given relays and undoes it all.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/os/ostimer.h"
#include "core/relaylocks.h"
#include "rtsp/rtsp_relay.h"

namespace rtsptest {

inline void RelayEnvStart(uint32_t keepAliveMs) {
    RelayLocks_CreateVideo();
    RelayLocks_CreateMeta();
    OsTimerSetPauses(0, 0);
    ASSERT_EQ(OsApi_TimerInit(16), OSAPI_OK);
    RtspRelay_SetKeepAliveMs(keepAliveMs);
}

// Stops the relays and ends the timer service; the caller deletes the relay locks after the
// stack's release.
inline void RelayEnvEnd(const std::vector<uint32_t>& video, const std::vector<uint32_t>& meta) {
    for (const uint32_t h : video) {
        CRtspWrapper::Stop(h);
    }
    for (const uint32_t h : meta) {
        CRtspWrapperMeta::Stop(h);
    }
    OsApi_TimerEnd();
    OsTimerSetPauses(kTimerStartPauseMs, kTimerEndPauseMs);
    RtspRelay_SetKeepAliveMs(30000);
}

}  // namespace rtsptest
