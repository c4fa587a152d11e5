// The RTSP side of the simulated camera: an accept thread and one thread per connection, each
// answering requests and, after PLAY, writing the script's media.
#include "devsim/rtsp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "devsim/login_proof.h"
#include "devsim/rtsp_peer.h"
#include "devsim/rtsp_text.h"

namespace devsim {

namespace {

constexpr int kBacklog = 64;
constexpr size_t kJpegHead = 8;
// What is left of a packet after the 12 bytes of RTP header and the JPEG head, so that an unpadded
// video packet is exactly kGoodVideoPacketBytes long.
constexpr size_t kJpegSlice = kGoodVideoPacketBytes - 12 - kJpegHead;
constexpr uint32_t kVideoTicks = 3600;  // 90 kHz at 25 pictures a second
constexpr size_t kAudioSamples = kGoodAudioPacketBytes - 12;

// The value of a parameter of an Authorization header ("name=\"value\"" or name=value).
std::string ParamOf(const std::string& header, const std::string& name) {
    size_t at = 0;
    while ((at = header.find(name + "=", at)) != std::string::npos) {
        // The name has to stand at the start or after a space or comma, otherwise a search for
        // "nonce" would find the end of "cnonce".
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ',') {
            size_t start = at + name.size() + 1;
            if (start < header.size() && header[start] == '"') {
                ++start;
                // With no closing quote find gives npos, and substr then takes the rest of the
                // header.
                return header.substr(start, header.find('"', start) - start);
            }
            return header.substr(start, header.find_first_of(", ", start) - start);
        }
        at += name.size();
    }
    return {};
}

// The first channel of a Transport header's "interleaved=a-b", or fallback.
uint8_t InterleavedOf(const std::string& transport, uint8_t fallback) {
    const size_t at = transport.find("interleaved=");
    if (at == std::string::npos) {
        return fallback;
    }
    // 12 is the length of "interleaved=". atoi stops at the dash, so "interleaved=4-5" gives 4.
    const int channel = std::atoi(transport.c_str() + at + 12);
    return channel >= 0 && channel <= 255 ? static_cast<uint8_t>(channel) : fallback;
}

// Raises the eventfd's counter. The poll loops here test the descriptor without reading it, so one
// write is seen by all of them.
void Signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof(one));
}

}  // namespace

// The payload types 26 and 0 are those RtspGoodFrame sends, and "trackID=2" is what Answer looks
// for to tell the audio SETUP from the video one.
std::string RtspDescription() {
    return "v=0\r\n"
           "o=- 1 1 IN IP4 127.0.0.1\r\n"
           "s=devsim\r\n"
           "t=0 0\r\n"
           "m=video 0 RTP/AVP 26\r\n"
           "a=control:trackID=1\r\n"
           "m=audio 0 RTP/AVP 0\r\n"
           "a=rtpmap:0 PCMU/8000\r\n"
           "a=control:trackID=2\r\n";
}

// Builds one picture and its audio from the index alone, so calls with rising indexes give a
// continuous stream without any state kept between them.
std::string RtspGoodFrame(size_t index, uint8_t videoChannel, uint8_t audioChannel,
                          uint8_t padding) {
    std::string out;
    for (size_t k = 0; k < kGoodVideoPackets; ++k) {
        RtpFields f;
        f.payloadType = 26;
        // Runs on across frames: with 3 packets to a picture, frame 2 would have 6, 7 and 8. The
        // cast lets it wrap at 65536, as RTP sequence numbers do.
        f.sequence = static_cast<uint16_t>(index * kGoodVideoPackets + k);
        f.timestamp = static_cast<uint32_t>(index * kVideoTicks);
        f.ssrc = 0x4A504547;
        // RTP marks the last packet of a picture, which tells the receiver that the picture is
        // complete.
        f.marker = k + 1 == kGoodVideoPackets;
        std::string p = RtpPacket(f, 12);
        const size_t offset = k * kJpegSlice;
        // The JPEG head: no type-specific bits, the fragment offset, type 1, quality 50 (the
        // standard tables), 320x240 in units of 8 pixels.
        const char head[kJpegHead] = {0,
                                      static_cast<char>(offset >> 16),
                                      static_cast<char>((offset >> 8) & 0xFF),
                                      static_cast<char>(offset & 0xFF),
                                      1,
                                      50,
                                      40,
                                      30};
        p.append(head, kJpegHead);
        // The filler byte changes with the index, from 0x20 to 0x5F, so neighbouring frames
        // differ.
        p.append(kJpegSlice, static_cast<char>(0x20 + index % 64));
        if (padding != 0) {
            // 0x20 is the padding bit in RTP's first byte. The last padding byte gives the count
            // including itself, so a padding of 4 appends 0, 0, 0, 4 and a padding of 1 just the
            // byte 1.
            p[0] = static_cast<char>(p[0] | 0x20);
            p.append(padding - 1u, '\0');
            p += static_cast<char>(padding);
        }
        out += InterleavedFrame(videoChannel, p);
    }
    RtpFields a;
    a.payloadType = 0;
    a.sequence = static_cast<uint16_t>(index);
    // Counts samples, unlike the video's 90 kHz clock.
    a.timestamp = static_cast<uint32_t>(index * kAudioSamples);
    a.ssrc = 0x50434D55;
    std::string audio = RtpPacket(a, 12);
    audio.append(kAudioSamples, static_cast<char>(0xFF));  // PCMU silence
    out += InterleavedFrame(audioChannel, audio);
    return out;
}

// One connection's state.
struct RtspServer::Conn {
    // Belongs to the Serve call that made this state, so it has to outlive it. A Conn is used by
    // its connection's thread alone and needs no lock.
    RtspConnection& io;
    RtspScript script;
    std::string nonce;  // the last challenge's
    uint8_t videoChannel = 0;
    uint8_t audioChannel = 2;
    std::string playReply;  // set when PLAY was answered: goes out in front of the media
    bool broken = false;    // the client closed the connection or a write to it failed
};

// Checks the address before it opens anything, and starts the accept thread last, because
// AcceptLoop uses both the listening socket and the stop descriptor from its first step.
RtspServer::RtspServer(RtspSettings settings, RtspScript script)
    : m_settings(std::move(settings)), m_port(m_settings.port), m_script(std::move(script)) {
    in_addr addr{};
    if (inet_pton(AF_INET, m_settings.address.c_str(), &addr) != 1 ||
        (ntohl(addr.s_addr) >> 24) != 127) {
        throw std::invalid_argument("devsim: \"" + m_settings.address +
                                    "\" is not a loopback address; the simulator binds only "
                                    "addresses in 127.0.0.0/8");
    }
    m_stop.Reset(eventfd(0, EFD_CLOEXEC));
    m_listen = compat::OpenTcpListener(addr.s_addr, m_port, kBacklog, true);
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (!m_stop || !m_listen ||
        getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        throw std::runtime_error("devsim: cannot listen for RTSP on " + m_settings.address + ":" +
                                 std::to_string(m_port) + ": " + std::strerror(errno));
    }
    // The port actually bound, which matters when 0 was asked for: Url and the session name are
    // built from it.
    m_port = ntohs(sa.sin_port);
    m_acceptThread = std::thread(&RtspServer::AcceptLoop, this);
}

// The flag and the condition variable wake threads in Hold, the eventfd those in poll or in a
// write. The accept thread is joined first, so that no new worker can start while the workers are
// joined.
RtspServer::~RtspServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    Signal(m_stop.Get());
    m_acceptThread.join();
    m_workers.JoinAll();
}

std::string RtspServer::Url() const {
    return "rtsp://" + m_settings.address + ":" + std::to_string(m_port) + "/live";
}

// Applies to connections served from now on; a running one keeps the copy it took in Serve.
void RtspServer::SetScript(RtspScript script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

std::vector<std::string> RtspServer::Journal() const {
    std::lock_guard lock(m_mutex);
    return m_journal;
}

size_t RtspServer::Holds() const {
    std::lock_guard lock(m_mutex);
    return m_holds;
}

void RtspServer::Release() {
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_cv.notify_all();
}

// Releases are counted: one that comes early is kept, and each lets one hold pass. m_holds is not
// lowered again, so it tells how many holds were reached, not how many are waiting.
bool RtspServer::Hold() {
    std::unique_lock lock(m_mutex);
    ++m_holds;
    m_cv.wait(lock, [&] { return m_releases > 0 || m_stopping; });
    // Stopping goes before a release that is also there, so that the connection ends.
    if (m_stopping) {
        return false;
    }
    --m_releases;
    return true;
}

void RtspServer::AcceptLoop() {
    for (;;) {
        pollfd p[2] = {{m_listen.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        // After an interrupted poll both revents are still 0, so the loop simply comes round
        // again.
        if (poll(p, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (p[1].revents != 0) {
            return;
        }
        if (p[0].revents == 0) {
            continue;
        }
        compat::UniqueFd fd(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) {
            continue;
        }
        // Each write is a segment of its own, so that pieces reach the client apart.
        const int one = 1;
        setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        ++m_accepted;
        // The descriptor moves into the worker, and the lambda is mutable so that it can be moved
        // on into the connection object, which lives as long as Serve runs.
        m_workers.Start([this, conn = std::move(fd)]() mutable {
            RtspConnection io(std::move(conn));
            Serve(io);
        });
    }
}

void RtspServer::Serve(RtspConnection& io) {
    Conn c{io, {}, {}, 0, 2, {}, false};
    {
        std::lock_guard lock(m_mutex);
        // A copy under the lock, so that SetScript cannot change the script in the middle of a
        // connection.
        c.script = m_script;
    }
    for (;;) {
        // Buffered requests come before the poll: several may have arrived in one read, and poll
        // does not wake for bytes already taken from the socket.
        const std::string request = io.TakeRequest();
        if (!request.empty()) {
            // Answer leaves the reply to a PLAY in playReply without sending it, and that is the
            // signal to start the media. The hangup is counted only if the client caused the end,
            // not the server's stop.
            if (!Answer(c, request) || (!c.playReply.empty() && !SendMedia(c))) {
                m_hangups += c.broken ? 1 : 0;
                return;
            }
            continue;
        }
        pollfd p[2] = {{io.Fd(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (p[1].revents != 0) {
            return;
        }
        // A read that brings nothing is no reason to end; only a closed connection is.
        if (p[0].revents != 0 && !io.ReadSome(0) && io.Closed()) {
            ++m_hangups;
            return;
        }
    }
}

bool RtspServer::Write(Conn& c, const std::string& bytes, size_t piece) {
    // A piece of 0 means all in one write. Empty bytes skip the loop and count as success.
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size(); at += step) {
        const size_t n = std::min(step, bytes.size() - at);
        compat::SendLimits limits;
        limits.stopFd = m_stop.Get();
        const compat::SendResult r = compat::SendAll(c.io.Fd(), bytes.data() + at, n, limits);
        // Counted before the result is judged, so the part sent ahead of a failure is included.
        m_bytesSent += r.sent;
        if (!r.Complete()) {
            // ECANCELED is treated as the server's own stop and so not as the client's doing.
            c.broken = r.error != ECANCELED;
            return false;
        }
    }
    return true;
}

// Answers one request; false when the connection is to end.
bool RtspServer::Answer(Conn& c, const std::string& request) {
    {
        // Noted before any fault applies, so requests that stay unanswered are in the journal too.
        std::lock_guard lock(m_mutex);
        m_journal.push_back(request);
    }
    const RtspScript& s = c.script;
    // Returns true, so the connection stays open and the client is left waiting.
    if (s.answerNothing) {
        return true;
    }
    // A missing CSeq gives 0.
    const int cseq = std::atoi(RtspHeaderOf(request, "CSeq").c_str());
    const std::string method = RtspMethod(request);
    const std::string session = "Session: devsim" + std::to_string(m_port) + ";timeout=60\r\n";
    std::string reply;
    // The endless challenge needs a scheme to ask for, so Digest is used when none is set.
    const RtspAuth auth =
        s.authLoop && m_settings.auth == RtspAuth::None ? RtspAuth::Digest : m_settings.auth;
    bool authorized = auth == RtspAuth::None;
    const std::string answer = RtspHeaderOf(request, "Authorization");
    // With authLoop the credentials are not even looked at, so every request gets a new challenge.
    if (!authorized && !s.authLoop) {
        if (auth == RtspAuth::Basic) {
            authorized =
                answer == "Basic " + Base64Encode(m_settings.user + ":" + m_settings.password);
        } else if (answer.rfind("Digest ", 0) == 0 && !c.nonce.empty()) {
            // A nonce exists only after a challenge on this connection, so the first request
            // cannot pass. The response is the form without qop, MD5(ha1:nonce:ha2). Since ha2
            // covers the method and uri, and uri has to be the request's target, an answer made
            // for DESCRIBE does not serve for PLAY.
            const std::string uri = ParamOf(answer, "uri");
            const std::string ha1 =
                Md5Hex(m_settings.user + ":" + m_settings.realm + ":" + m_settings.password);
            const std::string ha2 = Md5Hex(method + ":" + uri);
            authorized = uri == RtspTarget(request) &&
                         ParamOf(answer, "username") == m_settings.user &&
                         ParamOf(answer, "realm") == m_settings.realm &&
                         ParamOf(answer, "nonce") == c.nonce &&
                         ParamOf(answer, "response") == Md5Hex(ha1 + ":" + c.nonce + ":" + ha2);
        }
    }
    if (!authorized) {
        std::string challenge;
        if (auth == RtspAuth::Basic) {
            challenge = "WWW-Authenticate: Basic realm=\"" + m_settings.realm + "\"\r\n";
        } else {
            char nonce[24];
            // Eight digits of counter and four of port, 12 characters in all. The counter makes
            // each challenge new, and storing it makes answers to the connection's earlier
            // challenge fail.
            std::snprintf(nonce, sizeof(nonce), "%08x%04x", ++m_nonces, m_port);
            c.nonce = nonce;
            challenge = "WWW-Authenticate: Digest realm=\"" + m_settings.realm + "\", nonce=\"" +
                        c.nonce + "\"\r\n";
        }
        reply = RtspReply(cseq, "401 Unauthorized", challenge);
    } else if (method == "DESCRIBE") {
        const std::string sdp = s.description.empty() ? RtspDescription() : s.description;
        const std::string head =
            "Content-Type: application/sdp\r\nContent-Base: " + RtspTarget(request) + "/\r\n";
        // The description is put behind a reply built without a body, so it follows unannounced.
        reply = s.sdpWithoutLength ? RtspReply(cseq, "200 OK", head) + sdp
                                   : RtspReply(cseq, "200 OK", head, sdp);
    } else if (method == "SETUP") {
        const std::string transport = RtspHeaderOf(request, "Transport");
        const bool audio = RtspTarget(request).find("trackID=2") != std::string::npos;
        // A reference into the connection, so the channel agreed here is the one SendMedia later
        // sends on. A SETUP that names none keeps the present one.
        uint8_t& channel = audio ? c.audioChannel : c.videoChannel;
        channel = InterleavedOf(transport, channel);
        reply = RtspReply(cseq, "200 OK",
                          session + "Transport: RTP/AVP/TCP;unicast;interleaved=" +
                              std::to_string(channel) + "-" + std::to_string(channel + 1) + "\r\n");
    } else if (method == "PLAY" || method == "GET_PARAMETER" || method == "TEARDOWN" ||
               method == "OPTIONS") {
        reply = RtspReply(cseq, "200 OK", session);
    } else {
        reply = RtspReply(cseq, "501 Not Implemented");
    }
    if (s.staleReplies) {
        // Both replies are one string and leave in one write, unless replyPiece divides them. The
        // extra one carries CSeq 0.
        reply = RtspReply(0, "200 OK", session) + reply;
    }
    if (method == "PLAY" && authorized) {
        // As it goes out in front of the media, it is divided by mediaPiece and not by replyPiece.
        c.playReply = reply;  // written together with the first media bytes
        return true;
    }
    return Write(c, reply, s.replyPiece);
}

// Writes the media after the PLAY reply; false when the connection is to end.
bool RtspServer::SendMedia(Conn& c) {
    const RtspScript& s = c.script;
    std::string lead;
    // Empties playReply, so that Serve does not start the media again until another PLAY.
    lead.swap(c.playReply);
    size_t at = 0;
    for (const size_t hold : s.holds) {
        // Holds are offsets into the stream, kept from going back or past its end. With 100 bytes
        // and holds at 30, 20 and 500, the writes are 0 to 30, nothing, and 30 to 100, with a wait
        // after each.
        const size_t to = std::min(std::max(hold, at), s.stream.size());
        if (!Write(c, lead + s.stream.substr(at, to - at), s.mediaPiece) || !Hold()) {
            return false;
        }
        // The PLAY reply belongs in front of the first write only; without holds, the write after
        // the loop carries it.
        lead.clear();
        at = to;
    }
    if (!Write(c, lead + s.stream.substr(at), s.mediaPiece)) {
        return false;
    }
    for (size_t i = 0; i < s.goodFrames; ++i) {
        // Requests that came meanwhile are answered between frames; the pause between frames
        // is the wait for them.
        pollfd p[2] = {{c.io.Fd(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        // Incoming bytes end the wait early, so the next frame may follow sooner than the
        // interval.
        if (poll(p, 2, static_cast<int>(s.frameIntervalMs)) > 0) {
            if (p[1].revents != 0) {
                return false;
            }
            if (!c.io.ReadSome(0) && c.io.Closed()) {
                c.broken = true;
                return false;
            }
        }
        // Takes all complete requests, so that their replies lie between whole frames and not
        // inside one.
        for (std::string r = c.io.TakeRequest(); !r.empty(); r = c.io.TakeRequest()) {
            if (!Answer(c, r)) {
                return false;
            }
        }
        if (!Write(c, RtspGoodFrame(i, c.videoChannel, c.audioChannel, s.padding) + s.between,
                   s.mediaPiece)) {
            return false;
        }
    }
    if (!Write(c, s.tail, s.mediaPiece)) {
        return false;
    }
    // True hands the connection back to Serve, which goes on answering requests.
    if (!s.closeAfterMedia) {
        return true;
    }
    // The camera stops: its end of the stream, then whatever the client still sends is read
    // until it closes too, so that the close is an orderly one and no reset throws away what
    // the client has not read yet.
    shutdown(c.io.Fd(), SHUT_WR);
    for (;;) {
        pollfd p[2] = {{c.io.Fd(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        // There is no way out of this loop with true: the sending side is shut, so the connection
        // can only end, by the server's stop or the client's close.
        if ((poll(p, 2, -1) < 0 && errno != EINTR) || p[1].revents != 0) {
            return false;
        }
        if (p[0].revents != 0 && !c.io.ReadSome(0) && c.io.Closed()) {
            c.broken = true;
            return false;
        }
    }
}

}  // namespace devsim
