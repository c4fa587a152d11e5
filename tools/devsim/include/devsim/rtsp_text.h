#pragma once
// Texts and packets of the simulated camera's RTSP side: replies, request fields, RTP packets
// and the interleaved frames ("$", channel, 16-bit length) that carry them on the connection.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devsim {

// "RTSP/1.0 status", CSeq, the given header lines (each ending in CR LF), Content-Length when
// there is a body, the empty line and the body.
std::string RtspReply(int cseq, std::string_view status = "200 OK", std::string_view headers = "",
                      std::string_view body = "");

// The value of a header in a request or reply head ("Name: value"), blanks around it dropped;
// "" when the head has none.
std::string RtspHeaderOf(std::string_view head, std::string_view name);

// The method and the target of a request line.
std::string RtspMethod(std::string_view request);
std::string RtspTarget(std::string_view request);

struct RtpFields {
    uint8_t payloadType = 0;
    uint32_t timestamp = 1000;
    uint16_t sequence = 0x7070;
    uint32_t ssrc = 0x11111111;
    bool marker = false;
};

// An RTP packet of length bytes (a head of 12 bytes, cut when length is shorter): version 2,
// the fields, the payload filled with 'p' and first as its first byte. A non-zero pad sets the
// P flag and puts pad into the last byte, whatever the payload holds.
std::string RtpPacket(const RtpFields& fields, size_t length, uint8_t first = 'p', uint8_t pad = 0);

// An interleaved frame of the packet on the channel. The length field is declared, when given,
// instead of the packet's size (it keeps its low 16 bits).
std::string InterleavedFrame(uint8_t channel, std::string_view packet, size_t declared = SIZE_MAX);

}  // namespace devsim
