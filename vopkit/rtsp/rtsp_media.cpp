// The UDP media sockets of a session, created at PLAY for the relay targets and closed with the
// session, and the handling of interleaved frames read from the RTSP connection.
#include "rtsp/rtsp_media.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "rtsp/rtsp_session.h"
#include "rtsp/rtsp_trace.h"

bool RsOpenMediaSocks(TRsSession& s, const TRsRelayTarget& target) {
    RsCloseMediaSocks(s);
    for (size_t i = 0; i < RTSP_MEDIA_MAX; ++i) {
        TRsMediaSock& m = s.media[i];
        m.targetPort = target.rtpPort[i];
        m.targetAddress = target.address[i];
        m.sock.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!m.sock) {
            RsStdout("mediasock create faild\n");
            RsCloseMediaSocks(s);
            return false;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = m.targetAddress;
        to.sin_port = htons(m.targetPort);
        static_assert(sizeof(to) == sizeof(m.target), "an IPv4 socket address is 16 bytes");
        std::memcpy(m.target, &to, sizeof(to));
    }
    return true;
}

void RsCloseMediaSocks(TRsSession& s) {
    for (TRsMediaSock& m : s.media) {
        m.sock.Reset();
    }
}

namespace {

constexpr size_t kFrameHead = 4;  // "$", channel, 16-bit length
constexpr size_t kRtpHead = 12;   // the fixed RTP head
constexpr size_t kShortest = 13;  // an RTP head and one payload byte
constexpr size_t kVideoLongest = 8192;
constexpr size_t kLongest = 1500;  // audio, JPEG and metadata: one datagram of an Ethernet MTU
constexpr uint8_t kSkippedPayload = 0x71;
constexpr uint32_t kJpegPayloadType = 26;

enum class EKind { Video, Jpeg, Audio, Metadata };

uint32_t ReadBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void WriteBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Milliseconds of the wall clock since 1970, in 32 bits.
uint32_t WallMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// A new camera timestamp moves the medium's relay clock to the wall clock, and always forward:
// each new camera picture gets a later relay time than the one before it.
void FollowTimestamp(TRsMediaSock& m, const uint8_t* packet) {
    const uint32_t stamp = ReadBe32(packet + 4);
    if (stamp == m.dwOldTimeStamp) {
        return;
    }
    m.dwOldTimeStamp = stamp;
    const uint32_t now = WallMs();
    m.relayClock = static_cast<int32_t>(now - m.relayClock) > 0 ? now : m.relayClock + 1;
}

void Send(const TRsMediaSock& m, const uint8_t* packet, size_t len) {
    if (!m.sock) {
        return;
    }
    const ssize_t n = sendto(m.sock.Get(), packet, len, MSG_NOSIGNAL | MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(m.target), sizeof(sockaddr_in));
    if (n < 0) {
        RsTrace(RTSP_TRACE_STACK, 2, "media send of %zu bytes failed (%d)\n", len, errno);
    }
}

// Relays one RTP packet (head and payload, len bytes) through medium m by the rules of its kind.
void Relay(TRsMediaSock& m, EKind kind, uint8_t* packet, size_t len) {
    const size_t longest = kind == EKind::Video ? kVideoLongest : kLongest;
    if (len > longest) {
        RsTrace(RTSP_TRACE_STACK, 2, "pack is big %zu\n", len);
        return;
    }
    if (kind == EKind::Metadata) {
        Send(m, packet, len);
        return;
    }
    if (len < kShortest) {
        RsTrace(RTSP_TRACE_STACK, 2, "pack is too short %zu\n", len);
        return;
    }
    if ((kind == EKind::Video || kind == EKind::Jpeg) && packet[kRtpHead] == kSkippedPayload) {
        return;
    }
    if (kind == EKind::Video && (packet[0] & 0xE0) == 0xA0) {
        // Version 2 with padding: the padding goes, the head stays. A count beyond the payload
        // cannot be padding of this packet.
        const size_t padding = packet[len - 1];
        if (padding > len - kRtpHead) {
            RsTrace(RTSP_TRACE_STACK, 2, "padding %zu beyond payload of %zu\n", padding, len);
            return;
        }
        len -= padding;
    }
    FollowTimestamp(m, packet);
    if (kind == EKind::Jpeg) {
        // The packet lies in the receive area, which is done with it afterwards: it is
        // re-stamped in place.
        WriteBe32(packet + 4, m.relayClock);
    }
    Send(m, packet, len);
}

}  // namespace

void RsMediaFrame(TRsSession& s, uint8_t* frame, size_t len) {
    const uint8_t channel = frame[1];
    const size_t index = channel / 2u;
    if ((channel & 1u) != 0 || len < kFrameHead + kRtpHead || index >= s.m_dwMediaTotalNum ||
        index >= RTSP_MEDIA_MAX) {
        return;  // RTCP, a frame too short for an RTP head, or no medium on that channel
    }
    TRsMediaSock& m = s.media[index];
    if (m.rtpChannel != channel) {
        return;
    }
    uint8_t* packet = frame + kFrameHead;
    const size_t packetLen = len - kFrameHead;
    const uint32_t payloadType = packet[1] & 0x7Fu;
    switch (m.mediaType) {
        case RTSP_MEDIA_VIDEO:
            if (payloadType == m.payloadType) {
                Relay(m, payloadType == kJpegPayloadType ? EKind::Jpeg : EKind::Video, packet,
                      packetLen);
            }
            return;
        case RTSP_MEDIA_AUDIO:
            // Audio goes out through the second or third medium's socket, the caller's audio
            // and third ports.
            if (index == 1 || index == 2) {
                Relay(m, EKind::Audio, packet, packetLen);
            }
            return;
        case RTSP_MEDIA_METADATA:
            if (payloadType == m.payloadType) {
                Relay(m, EKind::Metadata, packet, packetLen);
            }
            return;
        default:
            return;
    }
}
