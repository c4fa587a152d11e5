#pragma once
// Live relays: each brings one camera stream to the caller's local UDP ports over a session of
// the RTSP stack. Start opens the session and sends DESCRIBE; the stack's events then drive
// SETUP of each medium and PLAY; a keep-alive timer of the library's timer service sends
// GET_PARAMETER on every running relay; stop tears the session down. CRtspWrapper relays live
// video, CRtspWrapperMeta a metadata stream; each keeps its own table under its own lock
// (vopkit/core/relaylocks.h), and a start fails while that lock does not exist.
#include <cstdint>

// The local ports of a relay (host byte order) and the local address (network byte order).
struct TRelayPorts {
    uint32_t localAddress = 0;
    uint16_t audioRtp = 0;
    uint16_t audioRtcp = 0;
    uint16_t thirdRtp = 0;
    uint16_t thirdRtcp = 0;
    uint16_t videoRtp = 0;
    uint16_t videoRtcp = 0;
};

class CRtspWrapper {
public:
    // deviceAddress in host byte order; port 0 means 554. *handle receives the session handle
    // (also when the start fails after the open). True when DESCRIBE went out and the relay is
    // registered under *handle.
    static bool Start(uint32_t deviceAddress, uint16_t port, const TRelayPorts& ports,
                      const char* user, const char* password, const char* url, uint32_t* handle);
    // Tears down the relay of the session handle; a handle without a relay is ignored.
    static void Stop(uint32_t handle);
};

class CRtspWrapperMeta {
public:
    // As CRtspWrapper::Start; alsoMedia non-zero relays the video (and, for a URL naming audio,
    // the audio) medium next to the metadata.
    static bool Start(uint32_t deviceAddress, uint16_t port, const TRelayPorts& ports,
                      const char* user, const char* password, const char* url, uint8_t alsoMedia,
                      uint32_t* handle);
    static void Stop(uint32_t handle);
};

// Tears down every video and metadata relay (the library's release ends them all).
void RtspRelay_StopAll();

// The keep-alive period of relays started from now on (30000 ms by default; tests shorten it).
void RtspRelay_SetKeepAliveMs(uint32_t ms);
uint32_t RtspRelay_KeepAliveMs();

// Relay states (for tests that wait on a handshake): 0 DESCRIBE sent, 2 first SETUP sent, 1 or 3
// a later SETUP sent, 4 PLAY sent, 5 TEARDOWN sent after an error, 6 nothing outstanding;
// -1 when the handle has no relay of that kind.
int RtspRelay_VideoState(uint32_t handle);
int RtspRelay_MetaState(uint32_t handle);
