#pragma once
// Media sockets of a session and the interleaved frames of its stream.
#include <cstddef>
#include <cstdint>

#include "rtsp/rtsp_types.h"

struct TRsSession;

// Creates the four UDP sockets toward the relay targets (any earlier ones are closed first);
// false, with none left open, when one cannot be created.
bool RsOpenMediaSocks(TRsSession& s, const TRsRelayTarget& target);
// Closes the session's media sockets.
void RsCloseMediaSocks(TRsSession& s);
// One complete interleaved frame ("$", channel, 16-bit length, data) of the session's stream,
// on the stack thread under the session's lock.
void RsMediaFrame(TRsSession& s, const uint8_t* frame, size_t len);
