// Texts and packets of the simulated camera's RTSP side.
#include "devsim/rtsp_text.h"

#include <strings.h>

#include "devsim/http_head.h"

namespace devsim {

// Builds RTSP replies, RTP packets and interleaved frames as byte strings, and cuts the method,
// target and header values out of request text. The functions share no state, so a packet from
// RtpPacket can go straight into InterleavedFrame. Header lines given to RtspReply must each end
// in CRLF, because the closing blank line is appended directly after them.
std::string RtspReply(int cseq, std::string_view status, std::string_view headers,
                      std::string_view body) {
    std::string r = "RTSP/1.0 ";
    r += status;
    r += "\r\nCSeq: " + std::to_string(cseq) + "\r\n";
    r += headers;
    if (!body.empty()) {
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    r += "\r\n";
    r += body;
    return r;
}

std::string RtspHeaderOf(std::string_view head, std::string_view name) {
    // Starting after the first newline skips the request line; a head without a newline yields an
    // empty string.
    size_t at = head.find('\n');
    while (at != std::string_view::npos) {
        const size_t start = at + 1;
        const size_t end = head.find('\n', start);
        const std::string_view line = head.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const size_t colon = line.find(':');
        // The colon must sit exactly at the name's length, so a longer header with the same
        // beginning does not match. Case is ignored and the first match wins.
        if (colon != std::string_view::npos && colon == name.size() &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            return std::string(Trim(line.substr(colon + 1)));
        }
        at = end;
    }
    return {};
}

std::string RtspMethod(std::string_view request) {
    return std::string(request.substr(0, request.find(' ')));
}

std::string RtspTarget(std::string_view request) {
    const size_t a = request.find(' ');
    if (a == std::string_view::npos) {
        return {};
    }
    const size_t b = request.find(' ', a + 1);
    return std::string(request.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
}

std::string RtpPacket(const RtpFields& f, size_t length, uint8_t first, uint8_t pad) {
    std::string head(12, '\0');
    head[0] = static_cast<char>(pad != 0 ? 0xA0 : 0x80);
    head[1] = static_cast<char>((f.marker ? 0x80 : 0) | (f.payloadType & 0x7F));
    head[2] = static_cast<char>(f.sequence >> 8);
    head[3] = static_cast<char>(f.sequence & 0xFF);
    for (int i = 0; i < 4; ++i) {
        head[4 + i] = static_cast<char>(f.timestamp >> (24 - 8 * i));
        head[8 + i] = static_cast<char>(f.ssrc >> (24 - 8 * i));
    }
    // A length below 12 gives a cut-off header and no payload.
    std::string p = head.substr(0, length < 12 ? length : 12);
    if (length > 12) {
        p.append(length - 12, 'p');
        p[12] = static_cast<char>(first);
    }
    if (pad != 0 && length > 0) {
        p[length - 1] = static_cast<char>(pad);
    }
    return p;
}

std::string InterleavedFrame(uint8_t channel, std::string_view packet, size_t declared) {
    // SIZE_MAX stands for the packet's real size; another value is written as given, so the frame
    // can announce a length the packet does not have. Only 16 bits are sent: 300 becomes the bytes
    // 1 and 44.
    const size_t n = declared == SIZE_MAX ? packet.size() : declared;
    std::string f = "$";
    f += static_cast<char>(channel);
    f += static_cast<char>((n >> 8) & 0xFF);
    f += static_cast<char>(n & 0xFF);
    f += packet;
    return f;
}

}  // namespace devsim
