// Messages from this process to another one over a node, next to the yardstick: a plain TCP
// connection that carries the same frames, one send per message. Contents of 64 B, 1 KiB,
// 8 KiB and 32 KiB, one kind that zlib shrinks well and one it cannot shrink.
//
// Two receivers run in child processes on loopback: a process with the library (a sink
// application) and a plain frame sink without it. Both check every message the same way: its
// first four bytes carry its sequence number, the rest must equal the content announced at the
// start of the run; asked for a count they answer with the messages they took and the bad ones.
// The node to the library process agrees on compression, so the library decides per message
// whether to compress; the node to the plain sink never compresses (shown for comparison).
//
//   node_bench [content size...]     (default: 64 1024 8192 32768)
// Each cell runs the yardstick and the node in turn, seven times (which goes first alternates),
// and prints the medians and their ratio. The exit code is 1 when a receiver saw a message
// missing, out of order or different.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/send_all.h"
#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"

namespace {

constexpr uint16_t kSinkApp = 60;
constexpr uint16_t kAckApp = 70;
constexpr uint16_t kEvData = 900;
constexpr uint16_t kEvCount = 901;
constexpr uint16_t kEvExpect = 902;
constexpr int kRuns = 7;
// Ratio of the node's rate to the yardstick's that the node layer aims at.
constexpr double kAim = 0.5;

// What a receiver answers when asked for a count.
struct TTally {
    uint32_t count;
    uint32_t bad;
};

// The check both receivers make.
class CChecker {
public:
    void Expect(const uint8_t* content, size_t len) {
        m_expect.assign(reinterpret_cast<const char*>(content), len);
        m_next = 0;
        m_tally = {0, 0};
    }
    void Data(const uint8_t* content, size_t len) {
        uint32_t seq = ~0u;
        if (len >= 4) {
            std::memcpy(&seq, content, 4);
        }
        const bool ok = len == m_expect.size() && len >= 4 && seq == m_next &&
                        std::memcmp(content + 4, m_expect.data() + 4, len - 4) == 0;
        ++m_tally.count;
        m_tally.bad += ok ? 0 : 1;
        m_next = seq + 1;
    }
    TTally Take() {
        const TTally t = m_tally;
        m_tally = {0, 0};
        return t;
    }

private:
    std::string m_expect;
    uint32_t m_next = 0;
    TTally m_tally{0, 0};
};

// ---- the library process ----

CChecker g_libChecker;

class CSinkInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        switch (msg->event) {
            case kEvData:
                g_libChecker.Data(msg->content, msg->length);
                break;
            case kEvExpect:
                g_libChecker.Expect(msg->content, msg->length);
                break;
            case kEvCount: {
                const TTally t = g_libChecker.Take();
                post(msg->srcid, kEvCount, &t, sizeof(t), msg->srcnode);
                break;
            }
            default:
                break;
        }
    }
};

[[noreturn]] void RunLibraryPeer(int portPipe) {
    static zTemplate<CSinkInst, 1> sink;
    if (JovInit(0, 0, nullptr, 16, 1024) != 1 ||
        sink.CreateApp("sink", kSinkApp, 100, 8192, 0) != 0 ||
        JovCreateTcpNode(0, 0, 0) == INVALID_SOCKET) {
        _exit(2);
    }
    const uint16_t port = jov::NodeServerPort();
    (void)!write(portPipe, &port, sizeof(port));
    close(portPipe);
    pause();
    _exit(0);
}

// ---- the plain frame sink ----

bool ReadAll(int fd, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = recv(fd, buf + got, n - got, 0);
        if (r <= 0) {
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

bool SendAll(int fd, const void* data, size_t n) {
    return compat::SendAll(fd, data, n).Complete();
}

// A frame header: the event and the content length, to dstid.
std::string Head(uint16_t event, uint16_t length, uint32_t dstid) {
    uint8_t h[JOV_WIRE_HEAD_LEN] = {};
    const uint32_t dst = htonl(dstid);
    const uint16_t ev = htons(event);
    const uint16_t len = htons(length);
    std::memcpy(h + 8, &dst, 4);
    std::memcpy(h + 18, &ev, 2);
    std::memcpy(h + 20, &len, 2);
    return std::string(reinterpret_cast<char*>(h), sizeof(h));
}

// Serves one connection of the plain sink.
void ServeFrames(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    CChecker checker;
    std::vector<uint8_t> body(JOV_MAX_MSG_LEN + 256);
    uint8_t h[JOV_WIRE_HEAD_LEN];
    while (ReadAll(fd, h, sizeof(h))) {
        uint16_t ev = 0;
        uint16_t len = 0;
        uint32_t src = 0;
        std::memcpy(&ev, h + 18, 2);
        std::memcpy(&len, h + 20, 2);
        std::memcpy(&src, h + 12, 4);
        ev = ntohs(ev);
        len = ntohs(len);
        if (len > JOV_MAX_MSG_LEN || !ReadAll(fd, body.data(), len + h[38])) {
            break;
        }
        if (ev == kEvData) {
            checker.Data(body.data(), len);
        } else if (ev == kEvExpect) {
            checker.Expect(body.data(), len);
        } else if (ev == kEvCount) {
            const TTally t = checker.Take();
            const std::string reply = Head(kEvCount, sizeof(t), ntohl(src)) +
                                      std::string(reinterpret_cast<const char*>(&t), sizeof(t));
            if (!SendAll(fd, reply.data(), reply.size())) {
                break;
            }
        }
    }
    close(fd);
}

[[noreturn]] void RunPlainSink(int portPipe) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof(a);
    if (bind(server, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(server, 4) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&a), &alen) != 0) {
        _exit(2);
    }
    const uint16_t port = ntohs(a.sin_port);
    (void)!write(portPipe, &port, sizeof(port));
    close(portPipe);
    for (;;) {
        const int fd = accept(server, nullptr, nullptr);
        if (fd >= 0) {
            std::thread(ServeFrames, fd).detach();
        }
    }
}

pid_t StartChild(void (*body)(int), uint16_t* port) {
    int p[2];
    if (pipe(p) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        body(p[1]);
    }
    close(p[1]);
    if (read(p[0], port, sizeof(*port)) != sizeof(*port)) {
        *port = 0;
    }
    close(p[0]);
    return pid;
}

// ---- this process ----

std::mutex g_ackLock;
std::condition_variable g_ackCv;
bool g_acked = false;
TTally g_ack{0, 0};

class CAckInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event != kEvCount || msg->length != sizeof(TTally)) {
            return;
        }
        std::lock_guard<std::mutex> lock(g_ackLock);
        std::memcpy(&g_ack, msg->content, sizeof(g_ack));
        g_acked = true;
        g_ackCv.notify_all();
    }
};

zTemplate<CAckInst, 1> g_ackApp;

std::string Payload(size_t len, bool compressible) {
    std::string s(len, ' ');
    uint32_t x = 99;
    for (size_t i = 0; i < len; ++i) {
        if (compressible) {
            s[i] = "node bench payload "[i % 19];
        } else {
            x = x * 1103515245 + 12345;
            s[i] = static_cast<char>(x >> 24);
        }
    }
    return s;
}

using Clock = std::chrono::steady_clock;

// Messages per run: enough bytes to take some milliseconds, at most what the sink application
// holds waiting.
uint32_t MessagesPerRun(size_t len) {
    return static_cast<uint32_t>(std::clamp<size_t>((32u << 20) / len, 1000, 4000));
}

// One run over a node: messages per second, or a negative value when the sink's tally is wrong.
double NodeRun(uint32_t node, const std::string& payload, uint32_t count) {
    {
        std::lock_guard<std::mutex> lock(g_ackLock);
        g_acked = false;
    }
    const auto len = static_cast<uint16_t>(payload.size());
    const uint32_t sink = MAKEIID(kSinkApp, 1);
    const uint32_t ack = MAKEIID(kAckApp, 1);
    std::string msg = payload;
    const auto start = Clock::now();
    if (JovPost(sink, kEvExpect, payload.data(), len, node, ack, 0, 2000) != JOV_POST_OK) {
        return -1;
    }
    for (uint32_t seq = 0; seq < count; ++seq) {
        std::memcpy(msg.data(), &seq, 4);
        if (JovPost(sink, kEvData, msg.data(), len, node, ack, 0, 2000) != JOV_POST_OK) {
            return -1;
        }
    }
    JovPost(sink, kEvCount, nullptr, 0, node, ack, 0, 2000);
    std::unique_lock<std::mutex> lock(g_ackLock);
    if (!g_ackCv.wait_for(lock, std::chrono::seconds(60), [] { return g_acked; }) ||
        g_ack.count != count || g_ack.bad != 0) {
        std::printf("node run: %u of %u messages taken, %u bad\n", g_ack.count, count, g_ack.bad);
        return -1;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return count / s;
}

// The yardstick: the same frames over a plain TCP connection, one send per message.
double RawRun(int fd, const std::string& payload, uint32_t count) {
    const auto len = static_cast<uint16_t>(payload.size());
    const uint32_t sink = MAKEIID(kSinkApp, 1);
    const std::string expect = Head(kEvExpect, len, sink) + payload;
    std::string frame = Head(kEvData, len, sink) + payload;
    const std::string ask = Head(kEvCount, 0, sink);
    const auto start = Clock::now();
    if (!SendAll(fd, expect.data(), expect.size())) {
        return -1;
    }
    for (uint32_t seq = 0; seq < count; ++seq) {
        std::memcpy(frame.data() + JOV_WIRE_HEAD_LEN, &seq, 4);
        if (!SendAll(fd, frame.data(), frame.size())) {
            return -1;
        }
    }
    uint8_t reply[JOV_WIRE_HEAD_LEN + sizeof(TTally)];
    TTally t{0, 0};
    if (!SendAll(fd, ask.data(), ask.size()) || !ReadAll(fd, reply, sizeof(reply))) {
        return -1;
    }
    std::memcpy(&t, reply + JOV_WIRE_HEAD_LEN, sizeof(t));
    if (t.count != count || t.bad != 0) {
        std::printf("raw run: %u of %u messages taken, %u bad\n", t.count, count, t.bad);
        return -1;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return count / s;
}

int ConnectRaw(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the cells of the content sizes given; false when a run lost or damaged a message.
bool RunCells(const std::vector<size_t>& sizes, uint32_t libNode, uint32_t plainNode, int rawFd) {
    std::printf("%-8s %-15s %14s %14s %7s %14s %7s\n", "content", "kind", "raw TCP msg/s",
                "node msg/s", "ratio", "no-zip msg/s", "ratio");
    bool allOk = true;
    bool allMet = true;
    for (size_t len : sizes) {
        for (bool compressible : {true, false}) {
            const std::string payload = Payload(len, compressible);
            const uint32_t count = MessagesPerRun(len);
            std::vector<double> raw;
            std::vector<double> node;
            std::vector<double> plain;
            bool ok = NodeRun(libNode, payload, count) > 0 && RawRun(rawFd, payload, count) > 0;
            for (int run = 0; ok && run < kRuns; ++run) {
                double r = 0;
                double n = 0;
                if (run % 2 == 0) {
                    r = RawRun(rawFd, payload, count);
                    n = NodeRun(libNode, payload, count);
                } else {
                    n = NodeRun(libNode, payload, count);
                    r = RawRun(rawFd, payload, count);
                }
                const double p = NodeRun(plainNode, payload, count);
                ok = r > 0 && n > 0 && p > 0;
                raw.push_back(r);
                node.push_back(n);
                plain.push_back(p);
            }
            if (!ok) {
                std::printf("%5zu B   %-15s a run lost or damaged messages\n", len,
                            compressible ? "compressible" : "incompressible");
                allOk = false;
                continue;
            }
            const double r = Median(raw);
            const double n = Median(node);
            const double p = Median(plain);
            const bool met = n / r >= kAim;
            allMet = allMet && met;
            std::printf("%5zu B  %-15s %14.0f %14.0f %7.2f %14.0f %7.2f%s\n", len,
                        compressible ? "compressible" : "incompressible", r, n, n / r, p, p / r,
                        met ? "" : "  (short of the aim)");
        }
    }
    std::printf("aim: node at %.1f of raw TCP or better in every cell: %s\n", kAim,
                allMet ? "met" : "NOT met");
    return allOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Content sizes: all four, or those given (64 to 32768).
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const size_t len = std::strtoul(argv[i], nullptr, 10);
        if (len >= 4 && len <= JOV_MAX_MSG_LEN) {
            sizes.push_back(len);
        }
    }
    if (sizes.empty()) {
        sizes = {64, 1024, 8192, 32768};
    }
    // The children are forked before this process starts any thread.
    uint16_t libPort = 0;
    uint16_t plainPort = 0;
    const pid_t lib = StartChild(RunLibraryPeer, &libPort);
    const pid_t plain = StartChild(RunPlainSink, &plainPort);
    int rc = 1;
    if (libPort != 0 && plainPort != 0 && JovInit(0, 0, nullptr, 16, 1024) == 1 &&
        g_ackApp.CreateApp("ack", kAckApp, 100, 1024, 0) == 0) {
        const uint32_t libNode =
            JovConnectTcpNode(htonl(INADDR_LOOPBACK), libPort, 0, 0, 5000, nullptr);
        const uint32_t plainNode =
            JovConnectTcpNode(htonl(INADDR_LOOPBACK), plainPort, 0, 0, 5000, nullptr);
        const int rawFd = ConnectRaw(plainPort);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!jov::NodeCompressOn(libNode) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("node to the library process: compression %s\n",
                    jov::NodeCompressOn(libNode) ? "agreed" : "NOT agreed");
        if (libNode != 0 && plainNode != 0 && rawFd >= 0 && jov::NodeCompressOn(libNode)) {
            rc = RunCells(sizes, libNode, plainNode, rawFd) ? 0 : 1;
        }
        if (rawFd >= 0) {
            close(rawFd);
        }
        JovQuit();
    }
    for (pid_t pid : {lib, plain}) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    return rc;
}
