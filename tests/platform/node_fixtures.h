#pragma once
// Shared pieces of the node tests: the peer process, a raw TCP client that speaks the wire
// format by hand, and bounded waits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"
#include "support/recv_before.h"
#include "support/wait_for.h"

namespace nodetest {

constexpr auto kWait = std::chrono::seconds(15);

using testsupport::WaitFor;

inline uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

// One message in wire form: the 39-byte header (fields in host order here) and the body.
struct TFrame {
    uint32_t srcnode = 0;
    uint32_t dstnode = 0;
    uint32_t dstid = 0;
    uint32_t srcid = 0;
    uint16_t type = 0;
    uint16_t event = 0;
    uint16_t length = 0;
    uint16_t outlen = 0;
    uint16_t reserved = 0;  // raw
    uint8_t aliasLen = 0;
    std::string body;  // content and alias

    std::string Bytes() const {
        uint8_t h[JOV_WIRE_HEAD_LEN] = {};
        auto put32 = [&h](int at, uint32_t v) {
            v = htonl(v);
            std::memcpy(h + at, &v, 4);
        };
        auto put16 = [&h](int at, uint16_t v) {
            v = htons(v);
            std::memcpy(h + at, &v, 2);
        };
        put32(0, srcnode);
        put32(4, dstnode);
        put32(8, dstid);
        put32(12, srcid);
        put16(16, type);
        put16(18, event);
        put16(20, length);
        put16(30, outlen);
        std::memcpy(h + 32, &reserved, 2);
        h[38] = aliasLen;
        return std::string(reinterpret_cast<char*>(h), sizeof(h)) + body;
    }
};

// Reads the 39 header bytes at h into f (all but the body).
inline void DecodeHead(const char* h, TFrame* f) {
    auto get32 = [h](int at) {
        uint32_t v;
        std::memcpy(&v, h + at, 4);
        return ntohl(v);
    };
    auto get16 = [h](int at) {
        uint16_t v;
        std::memcpy(&v, h + at, 2);
        return ntohs(v);
    };
    f->srcnode = get32(0);
    f->dstnode = get32(4);
    f->dstid = get32(8);
    f->srcid = get32(12);
    f->type = get16(16);
    f->event = get16(18);
    f->length = get16(20);
    f->outlen = get16(30);
    std::memcpy(&f->reserved, h + 32, 2);
    f->aliasLen = static_cast<uint8_t>(h[38]);
}

// Splits a byte stream into frames; false when it ends inside one.
inline bool SplitFrames(const std::string& stream, std::vector<TFrame>* out) {
    size_t at = 0;
    while (stream.size() - at >= JOV_WIRE_HEAD_LEN) {
        TFrame f;
        DecodeHead(stream.data() + at, &f);
        at += JOV_WIRE_HEAD_LEN;
        const size_t body = static_cast<size_t>(f.length) + f.aliasLen;
        if (stream.size() - at < body) {
            return false;
        }
        f.body = stream.substr(at, body);
        at += body;
        out->push_back(f);
    }
    return at == stream.size();
}

// Contents zlib shrinks well, and ones it cannot shrink.
inline std::string Text(size_t len, uint32_t seed) {
    std::string s;
    while (s.size() < len) {
        s += "message " + std::to_string(seed++) + " of the node tests; ";
    }
    s.resize(len);
    return s;
}
inline std::string Noise(size_t len, uint32_t seed) {
    std::string s(len, '\0');
    for (char& c : s) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// A client of the node server that writes and reads frames by hand; rcvBuf other than 0 sets
// its receive buffer (a small one makes a link that backs up while the client does not read).
class CRawNode {
public:
    explicit CRawNode(uint16_t port, int rcvBuf = 0) {
        m_fd.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (rcvBuf > 0) {
            setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = Loopback();
        if (connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            m_fd.Reset();
        }
        const int one = 1;
        setsockopt(m_fd.Get(), IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof(one));
    }
    bool Ok() const { return m_fd.Valid(); }
    void Close() { m_fd.Reset(); }
    bool Send(const std::string& bytes) {
        return compat::SendAll(m_fd.Get(), bytes.data(), bytes.size()).Complete();
    }
    // Reads exactly n bytes within the wait; false on time-out or close.
    bool Read(size_t n, std::string* out) {
        out->clear();
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (out->size() < n) {
            if (testsupport::RecvBefore(m_fd.Get(), deadline, out, n - out->size()) !=
                testsupport::RecvResult::Data) {
                return false;
            }
        }
        return true;
    }
    // Reads one frame; false on time-out or close.
    bool ReadFrame(TFrame* f) {
        std::string h;
        if (!Read(JOV_WIRE_HEAD_LEN, &h)) {
            return false;
        }
        DecodeHead(h.data(), f);
        return Read(static_cast<size_t>(f->length) + f->aliasLen, &f->body);
    }
    // Reads frames until one with the event arrives.
    bool ReadEvent(uint16_t event, TFrame* f) {
        while (ReadFrame(f)) {
            if (f->event == event) {
                return true;
            }
        }
        return false;
    }
    // True once the server has closed the connection.
    bool WaitClosed() {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            std::string ignored;
            switch (testsupport::RecvBefore(m_fd.Get(), deadline, &ignored)) {
                case testsupport::RecvResult::Closed:
                    return true;
                case testsupport::RecvResult::TimedOut:
                    return false;
                case testsupport::RecvResult::Data:
                    break;
            }
        }
    }

private:
    compat::UniqueFd m_fd;
};

// Peers that compress and expand frames on their own, with zlib, as the node format says: a
// compressed content is the event and length before compression (little-endian) and zlib's
// stream of the content.
struct TPlainFrame {
    uint16_t event = 0;
    std::string content;
    std::string alias;
};

// Expands a received frame strictly: a compressed content must expand to exactly its announced
// length. False when it does not.
inline bool ExpandFrame(const TFrame& f, TPlainFrame* out) {
    out->alias = f.body.substr(f.length);
    out->event = f.event;
    out->content = f.body.substr(0, f.length);
    if (f.event != JOV_COMPRESS_MSG) {
        return true;
    }
    if (f.length < 4) {
        return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(f.body.data());
    out->event = static_cast<uint16_t>(p[0] | (p[1] << 8));
    const auto want = static_cast<uLongf>(p[2] | (p[3] << 8));
    uLongf got = want;
    std::string plain(want + 1, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &got, p + 4, f.length - 4) != Z_OK ||
        got != want) {
        return false;
    }
    out->content = plain.substr(0, want);
    return true;
}

// Compresses a frame's content the way every earlier peer did: zlib's compress at its default
// level for any content over 12 bytes, kept only when it saves at least 4 bytes.
inline void CompressLikeEveryPeer(TFrame* f) {
    const std::string content = f->body.substr(0, f->length);
    const std::string alias = f->body.substr(f->length);
    if (content.size() <= 12) {
        return;
    }
    uLongf len = compressBound(content.size());
    std::string zipped(len, '\0');
    if (compress(reinterpret_cast<Bytef*>(zipped.data()), &len,
                 reinterpret_cast<const Bytef*>(content.data()), content.size()) != Z_OK ||
        len + 4 >= content.size()) {
        return;
    }
    const char prefix[4] = {static_cast<char>(f->event & 0xFF), static_cast<char>(f->event >> 8),
                            static_cast<char>(content.size() & 0xFF),
                            static_cast<char>(content.size() >> 8)};
    f->event = JOV_COMPRESS_MSG;
    f->length = static_cast<uint16_t>(len + 4);
    f->body = std::string(prefix, 4) + zipped.substr(0, len) + alias;
}

// The peer process (node_peer): started with pipes on its standard input and output; ended by
// closing its input, or killed.
class CPeerProcess {
public:
    explicit CPeerProcess(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> all = {NODE_PEER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        m_in.Reset(in[1]);
        m_out.Reset(out[0]);
        ReadPort();
    }
    ~CPeerProcess() { Stop(); }
    CPeerProcess(const CPeerProcess&) = delete;
    CPeerProcess& operator=(const CPeerProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    uint16_t Port() const { return m_port; }
    void Signal(int sig) {
        if (m_pid > 0) {
            kill(m_pid, sig);
        }
    }
    // Ends the peer: closes its input; a peer that has not ended within the wait is killed.
    void Stop() {
        m_in.Reset();
        if (m_pid > 0) {
            kill(m_pid, SIGCONT);
            const auto deadline = std::chrono::steady_clock::now() + kWait;
            int status = 0;
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_pid = -1;
        }
        m_out.Reset();
    }

private:
    void ReadPort() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{m_out.Get(), POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
                return;
            }
            char c;
            if (read(m_out.Get(), &c, 1) != 1) {
                return;
            }
            line += c;
        }
        unsigned port = 0;
        if (std::sscanf(line.c_str(), "PORT %u", &port) == 1) {
            m_port = static_cast<uint16_t>(port);
        }
    }

    pid_t m_pid = -1;
    compat::UniqueFd m_in;
    compat::UniqueFd m_out;
    uint16_t m_port = 0;
};

}  // namespace nodetest
