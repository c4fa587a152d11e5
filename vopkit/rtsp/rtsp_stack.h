#pragma once
// The RTSP client stack: up to 128 sessions, each on its own TCP connection to a camera, served
// by one stack thread that waits on all session sockets and turns every complete reply into an
// event for the one registered callback. Start and end with rtsp_init / rtsp_release (the library
// frame calls them); everything returns RTSP_OK or one of the RTSP_ERR_* codes.
#include <cstdint>

#include "vopkit/vykrtsp.h"

#define RTSP_MAX_SESSION 128
#define RTSP_DEFAULT_PORT 554

// Time limits of the stack. The defaults are the library's; tests shorten them. rtsp_init takes
// a copy, so a change applies from the next start.
struct TRsSettings {
    uint32_t connectWaitMs = 2000;  // wait for a pending connect to become writable
    uint32_t pollWaitMs = 10;       // one wait of the stack thread over the session sockets
    uint32_t idleSleepMs = 10;      // pause after a failed wait
    uint32_t sendWaitMs = 2000;     // wait for room in a full socket send buffer
};

TRsSettings rtsp_get_settings();
void rtsp_set_settings(const TRsSettings& settings);
void rtsp_reset_settings();

// Start and end of the stack. rtsp_init: 0; -1 when the stack thread or its wake pipe cannot be
// made; RTSP_ERR_NOMEM when the session buffers cannot be allocated.
// rtsp_release always returns 0; it stops the stack thread cooperatively and returns promptly even
// when a camera stays silent. Both may be repeated: init after release starts a fresh stack.
int rtsp_init();
int rtsp_release();
