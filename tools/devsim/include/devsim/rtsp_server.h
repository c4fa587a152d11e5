#pragma once
// The RTSP side of the simulated camera: a scripted RTSP server on one loopback address. It
// answers DESCRIBE (a description of a JPEG video medium and a PCMU audio medium), SETUP, PLAY,
// GET_PARAMETER and TEARDOWN, with Basic or Digest authentication when asked, and after the PLAY
// reply writes the script's media on the connection as interleaved frames. The script injects
// faults: challenge loops, replies split or merged, a description without Content-Length, frames
// cut anywhere (with holds the user releases), garbage, oversize frames, chosen padding,
// silence and a camera stopping mid-frame.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "devsim/connection_threads.h"

namespace devsim {

class RtspConnection;

enum class RtspAuth { None, Basic, Digest };

struct RtspSettings {
    std::string address = "127.0.0.1";  // must lie in 127.0.0.0/8
    uint16_t port = 0;                  // 0: an ephemeral port, see RtspServer::Port
    RtspAuth auth = RtspAuth::None;     // asked of every request when not None
    std::string user = "admin";
    std::string password;
    std::string realm = "devsim";
};

// Good frames go on until the connection ends.
inline constexpr size_t kEndlessFrames = SIZE_MAX;

// What the camera does, applied to connections accepted after it is set. After the PLAY reply
// the media go out in this order: stream, goodFrames good frames (each followed by between),
// tail; then the camera closes the connection or stays quiet and goes on answering requests.
struct RtspScript {
    bool answerNothing = false;     // read requests, never answer
    bool authLoop = false;          // answer every request with a fresh challenge, credentials
                                    // or not (with RtspAuth::None: a Digest challenge)
    size_t replyPiece = 0;          // > 0: each reply written in pieces of this many bytes
    bool staleReplies = false;      // each reply preceded, in the same write, by a reply whose
                                    // CSeq answers no request
    bool sdpWithoutLength = false;  // the description's reply without Content-Length
    std::string description;        // the SDP served; "" the camera's own (RtspDescription)

    std::string stream;            // scripted bytes, the first ones in the PLAY reply's write
    std::vector<size_t> holds;     // offsets into stream (ascending) where writing waits for
                                   // Release (an offset of 0 holds the stream back from the reply)
    size_t goodFrames = 0;         // then this many good frames (RtspGoodFrame), or kEndlessFrames
    unsigned frameIntervalMs = 0;  // pause between good frames (for a person watching)
    uint8_t padding = 0;           // good video packets carry this many padding bytes (P flag)
    std::string between;           // written after every good frame
    std::string tail;              // written last
    size_t mediaPiece = 0;         // > 0: every media write cut in pieces of this many bytes
    bool closeAfterMedia = false;  // close the connection once the media are out
};

// The camera's own description: video "trackID=1" payload type 26 (JPEG), audio "trackID=2"
// payload type 0 (PCMU).
std::string RtspDescription();

// Good frame i of the camera's stream: the packets of one JPEG picture of 320x240 (two packets
// of 1220 bytes before padding, timestamps 3600 apart, marker on the last) on videoChannel and
// one PCMU packet of 332 bytes on audioChannel.
std::string RtspGoodFrame(size_t index, uint8_t videoChannel, uint8_t audioChannel,
                          uint8_t padding);
inline constexpr size_t kGoodVideoPackets = 2;
inline constexpr size_t kGoodVideoPacketBytes = 1220;
inline constexpr size_t kGoodAudioPacketBytes = 332;

class RtspServer {
public:
    // Binds the address and port and starts serving. Throws std::invalid_argument for an
    // address outside 127.0.0.0/8 and std::runtime_error when the socket cannot be bound.
    explicit RtspServer(RtspSettings settings, RtspScript script = {});
    // Wakes every connection, releases every hold, joins all threads, closes every descriptor.
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    const std::string& Address() const { return m_settings.address; }
    uint16_t Port() const { return m_port; }
    // "rtsp://address:port/live"
    std::string Url() const;

    void SetScript(RtspScript script);

    // Every request head received, in order, over all connections.
    std::vector<std::string> Journal() const;
    // Bytes written over all connections.
    uint64_t BytesSent() const { return m_bytesSent; }
    // Connections accepted, and connections the client closed.
    size_t Accepted() const { return m_accepted; }
    size_t Hangups() const { return m_hangups; }

    // Holds reached so far over all connections (a connection waiting at one included);
    // Release lets one waiting connection (or the next one to reach a hold) go on.
    size_t Holds() const;
    void Release();

private:
    struct Conn;

    void AcceptLoop();
    void Serve(RtspConnection& conn);
    bool Answer(Conn& c, const std::string& request);
    bool SendMedia(Conn& c);
    bool Write(Conn& c, const std::string& bytes, size_t piece);
    bool Hold();

    RtspSettings m_settings;
    uint16_t m_port = 0;
    compat::UniqueFd m_listen;
    compat::UniqueFd m_stop;  // eventfd, readable once the server stops

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    RtspScript m_script;
    std::vector<std::string> m_journal;
    size_t m_holds = 0;
    size_t m_releases = 0;
    bool m_stopping = false;

    std::atomic<uint64_t> m_bytesSent{0};
    std::atomic<size_t> m_accepted{0};
    std::atomic<size_t> m_hangups{0};
    std::atomic<uint32_t> m_nonces{0};

    ConnectionThreads m_workers;
    std::thread m_acceptThread;
};

}  // namespace devsim
