#pragma once
// From replies and link events of a session to the events of the stack's callback. All run on
// the stack thread under the session's lock.
#include <cstddef>
#include <cstdint>

struct TRsSession;

// Calls the callback, when one is registered, with the session's event.
void RsRaise(TRsSession& s, uint8_t event, uint8_t extra, void* payload, uint32_t length);
// Parses one complete reply and reports it by the status and the method of the last request.
void RsDispatchReply(TRsSession& s, const char* text, size_t len);
// The connection is gone: closes it (and the media sockets once PLAY was sent) and reports
// RTSP_EVENT_LINK_BREAK unless TEARDOWN was sent.
void RsLinkBreak(TRsSession& s);
