#pragma once
// Operations on the RTSP stack's sessions. A session's handle is its index 0..127. All return
// RTSP_OK or a result code of vopkit/vykrtsp.h.
//
// The request functions may be called from any thread, and from the event callback on the stack
// thread; a request from another thread waits while the stack thread handles that session.
#include <cstdint>

#include "rtsp/rtsp_types.h"
#include "vopkit/vykrtsp.h"

// Connects to a camera (address in network byte order; port 0 means 554) and takes the lowest
// free session. When every session is in use the connection is closed, *handle becomes 128 and
// the result is RTSP_ERR_NOSLOT.
int rtsp_open_session(uint32_t* handle, uint32_t remoteAddress, uint16_t port);
// Closes the session's connection and media sockets and frees the session.
int rtsp_close_session(uint32_t handle);
// Stores the credentials of later authentication (each at most 127 characters).
int rtsp_set_auth(uint32_t handle, const char* user, const char* password);

// DESCRIBE (states 1 and 6; url at most 127 characters); scheme 0 none, 1 Basic, 2 Digest.
int rtsp_send_describe(uint32_t handle, const char* url, uint8_t scheme);
// SETUP of one medium with the interleaved channel pair (channel, channel+1); any used state.
int rtsp_send_setup(uint32_t handle, const char* trackUrl, uint16_t channel);
// Creates the four media sockets and sends PLAY; state 2 only.
int rtsp_send_play(uint32_t handle, const TRsRelayTarget* target);
// TEARDOWN; states 2 and above.
int rtsp_send_teardown(uint32_t handle);
// The keep-alive GET_PARAMETER; states 3 and above.
int rtsp_send_getparm(uint32_t handle);

// The one event function of the stack (null: events are dropped).
void rtsp_set_callback(RsEventCallback callback);
RsEventCallback rtsp_get_callback();

// The session's state, or -1 for a bad handle (for callers that wait on a session).
int rtsp_session_state(uint32_t handle);
// Complete replies the session has read since it was opened, or -1 for a bad handle (for
// callers that wait on a reply that raises no event, such as the keep-alive's).
int rtsp_session_replies(uint32_t handle);
// Bytes the session has read from its connection since it was opened and handled, or -1 for a
// bad handle (for callers that hand a camera's stream over in steps and wait on each).
int64_t rtsp_session_bytes_read(uint32_t handle);
