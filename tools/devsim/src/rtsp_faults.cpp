// The named faults of the RTSP side.
#include "devsim/rtsp_faults.h"

#include "devsim/rtsp_text.h"

namespace devsim {

namespace {

constexpr unsigned kFrameMs = 40;  // 25 pictures a second

// A JPEG packet and an audio packet of the given lengths on the camera's default channels.
std::string Video(size_t length, uint8_t pad = 0) {
    RtpFields f;
    f.payloadType = 26;
    return InterleavedFrame(0, RtpPacket(f, length, 'p', pad));
}
std::string Audio(size_t length) {
    RtpFields f;
    f.payloadType = 0;
    return InterleavedFrame(2, RtpPacket(f, length));
}

}  // namespace

// Has to match the names tested in RtspFaultScript: this list is what the command line shows when
// a name is refused.
const std::vector<std::string>& RtspFaultNames() {
    static const std::vector<std::string> names = {
        "good",          "auth-loop",  "split-replies", "merged-replies",
        "sdp-no-length", "cut-frames", "garbage",       "oversize",
        "pad-beyond",    "silence",    "no-replies",    "stop-mid-frame"};
    return names;
}

// Starts from a camera that sends good frames without end and changes what the named fault needs.
// "good" passes through unchanged by way of the last test. An unknown name returns false and
// leaves *script alone.
bool RtspFaultScript(const std::string& name, uint8_t padding, RtspScript* script) {
    RtspScript s;
    s.goodFrames = kEndlessFrames;
    s.frameIntervalMs = kFrameMs;
    s.padding = padding;
    if (name == "auth-loop") {
        s.authLoop = true;
    } else if (name == "split-replies") {
        // Replies go out in writes of 7 bytes, so a reply of 20 bytes leaves as 7, 7 and 6.
        s.replyPiece = 7;
    } else if (name == "merged-replies") {
        s.staleReplies = true;
    } else if (name == "sdp-no-length") {
        s.sdpWithoutLength = true;
    } else if (name == "cut-frames") {
        s.mediaPiece = 333;
    } else if (name == "garbage") {
        s.between = "garbage\x01\x02$\x09RTSP";
    } else if (name == "oversize") {
        // 65535 is the largest length the 16-bit length field of an interleaved frame can hold.
        s.between = Video(0) + Video(12) + Video(1501) + Video(8193) + Video(65535) + Audio(1501);
    } else if (name == "pad-beyond") {
        // The pad count of 200 exceeds the packet's 20 bytes.
        s.between = Video(20, 200);
    } else if (name == "silence") {
        s.goodFrames = 0;
    } else if (name == "no-replies") {
        s.answerNothing = true;
    } else if (name == "stop-mid-frame") {
        // Frames 0 to 24 go out whole, then the first half of frame 25, and then the camera
        // closes. The half is built for channels 0 and 2, the defaults.
        s.goodFrames = 25;
        const std::string frame = RtspGoodFrame(25, 0, 2, padding);
        s.tail = frame.substr(0, frame.size() / 2);
        s.closeAfterMedia = true;
    } else if (name != "good") {
        return false;
    }
    *script = std::move(s);
    return true;
}

}  // namespace devsim
