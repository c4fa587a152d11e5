// The UDP media sockets of a session, created at PLAY for the relay targets and closed with the
// session, and the handling of interleaved frames read from the RTSP connection.
#include "rtsp/rtsp_media.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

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

void RsMediaFrame(TRsSession& s, const uint8_t* frame, size_t len) {
    // Interleaved frames are consumed from the stream; they are not relayed.
    (void)s;
    (void)frame;
    (void)len;
}
