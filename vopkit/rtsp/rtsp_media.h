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
// The largest interleaved channel of a frame start: two channels for each medium.
#define RTSP_CHANNEL_MAX (2 * RTSP_MEDIA_MAX - 1)

// One complete interleaved frame ("$", channel, 16-bit length, data) of the session's stream,
// on the stack thread under the session's lock. The RTP packet of a medium's RTP channel goes
// out as one datagram to that medium's target by the rules of its media type; RTCP and frames
// of other channels are not relayed. The frame may be changed in place (a JPEG packet's
// timestamp).
void RsMediaFrame(TRsSession& s, uint8_t* frame, size_t len);
