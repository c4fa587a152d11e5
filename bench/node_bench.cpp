// Messages per second from this process to another one over a node, next to a plain TCP
// connection that carries the same bytes. Three receivers run in child processes on loopback:
// a process with the library (its echo application counts event 900 and answers event 901 with
// the count), and a plain frame sink that does the same without the library. A node to the
// library process agrees on compression, so compressible contents travel compressed; a node to
// the plain sink never does.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"

namespace {

constexpr uint16_t kEchoApp = 60;
constexpr uint16_t kAckApp = 70;
constexpr uint16_t kEvSink = 900;
constexpr uint16_t kEvCount = 901;
constexpr uint32_t kBatch = 1000;

// ---- the library process ----

uint32_t g_sunk = 0;

class CSinkInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event == kEvSink) {
            ++g_sunk;
        } else if (msg->event == kEvCount) {
            const uint32_t n = g_sunk;
            g_sunk = 0;
            post(msg->srcid, kEvCount, &n, sizeof(n), msg->srcnode);
        }
    }
};

[[noreturn]] void RunLibraryPeer(int portPipe) {
    static zTemplate<CSinkInst, 1> sink;
    if (JovInit(0, 0, nullptr, 16, 1024) != 1 ||
        sink.CreateApp("sink", kEchoApp, 100, 8192, 0) != 0 ||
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

// The count frame a sink answers with: event 901 to the asker, content the count.
std::string CountFrame(uint32_t dstid, uint32_t count) {
    uint8_t h[JOV_WIRE_HEAD_LEN] = {};
    const uint32_t dst = htonl(dstid);
    const uint16_t ev = htons(kEvCount);
    const uint16_t len = htons(4);
    std::memcpy(h + 8, &dst, 4);
    std::memcpy(h + 18, &ev, 2);
    std::memcpy(h + 20, &len, 2);
    return std::string(reinterpret_cast<char*>(h), sizeof(h)) +
           std::string(reinterpret_cast<char*>(&count), 4);
}

void ServeFrames(int fd);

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

// Counts the frames of one connection of the plain sink.
void ServeFrames(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    uint32_t count = 0;
    std::vector<uint8_t> body(40000);
    uint8_t h[JOV_WIRE_HEAD_LEN];
    while (ReadAll(fd, h, sizeof(h))) {
        uint16_t ev = 0;
        uint16_t len = 0;
        uint32_t src = 0;
        std::memcpy(&ev, h + 18, 2);
        std::memcpy(&len, h + 20, 2);
        std::memcpy(&src, h + 12, 4);
        if (!ReadAll(fd, body.data(), ntohs(len) + h[38])) {
            break;
        }
        if (ntohs(ev) == kEvSink) {
            ++count;
        } else if (ntohs(ev) == kEvCount) {
            const std::string reply = CountFrame(ntohl(src), count);
            count = 0;
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    close(fd);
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
uint32_t g_ackCount = 0;

class CAckInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event != kEvCount || msg->length != 4) {
            return;
        }
        std::lock_guard<std::mutex> lock(g_ackLock);
        std::memcpy(&g_ackCount, msg->content, 4);
        g_acked = true;
        g_ackCv.notify_all();
    }
};

zTemplate<CAckInst, 1> g_ackApp;
uint16_t g_libPort = 0;
uint16_t g_plainPort = 0;
uint32_t g_libNode = 0;
uint32_t g_plainNode = 0;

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

// Posts a batch to the sink on node and waits until the sink has counted it.
bool NodeBatch(uint32_t node, const std::string& payload) {
    {
        std::lock_guard<std::mutex> lock(g_ackLock);
        g_acked = false;
    }
    for (uint32_t i = 0; i < kBatch; ++i) {
        if (JovPost(MAKEIID(kEchoApp, 1), kEvSink, payload.data(),
                    static_cast<uint16_t>(payload.size()), node, MAKEIID(kAckApp, 1), 0,
                    2000) != 0) {
            return false;
        }
    }
    JovPost(MAKEIID(kEchoApp, 1), kEvCount, nullptr, 0, node, MAKEIID(kAckApp, 1), 0, 2000);
    std::unique_lock<std::mutex> lock(g_ackLock);
    return g_ackCv.wait_for(lock, std::chrono::seconds(30), [] { return g_acked; }) &&
           g_ackCount == kBatch;
}

void BM_NodeToLibrary(benchmark::State& state) {
    const std::string payload = Payload(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        if (!NodeBatch(g_libNode, payload)) {
            state.SkipWithError("batch lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel(state.range(1) != 0 ? "compressible" : "incompressible");
}
BENCHMARK(BM_NodeToLibrary)
    ->ArgsProduct({{3, 64, 1024, 8192, 32768}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NodeNoCompression(benchmark::State& state) {
    const std::string payload = Payload(static_cast<size_t>(state.range(0)), true);
    for (auto _ : state) {
        if (!NodeBatch(g_plainNode, payload)) {
            state.SkipWithError("batch lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NodeNoCompression)
    ->Arg(3)
    ->Arg(64)
    ->Arg(1024)
    ->Arg(8192)
    ->Arg(32768)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlainTcp(benchmark::State& state) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(g_plainPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        state.SkipWithError("connect");
        return;
    }
    const auto len = static_cast<size_t>(state.range(0));
    std::string frame(JOV_WIRE_HEAD_LEN + len, 'p');
    const uint16_t ev = htons(kEvSink);
    const uint16_t l16 = htons(static_cast<uint16_t>(len));
    std::memcpy(frame.data() + 18, &ev, 2);
    std::memcpy(frame.data() + 20, &l16, 2);
    frame[38] = 0;
    std::string ask(JOV_WIRE_HEAD_LEN, '\0');
    const uint16_t evCount = htons(kEvCount);
    std::memcpy(ask.data() + 18, &evCount, 2);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; ++i) {
            send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        }
        send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
        uint8_t reply[JOV_WIRE_HEAD_LEN + 4];
        if (!ReadAll(fd, reply, sizeof(reply))) {
            state.SkipWithError("no count");
            break;
        }
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainTcp)
    ->Arg(3)
    ->Arg(64)
    ->Arg(1024)
    ->Arg(8192)
    ->Arg(32768)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The children are forked before this process starts any thread.
    const pid_t lib = StartChild(RunLibraryPeer, &g_libPort);
    const pid_t plain = StartChild(RunPlainSink, &g_plainPort);
    int rc = 1;
    if (g_libPort != 0 && g_plainPort != 0 && JovInit(0, 0, nullptr, 16, 1024) == 1 &&
        g_ackApp.CreateApp("ack", kAckApp, 100, 1024, 0) == 0) {
        g_libNode = JovConnectTcpNode(htonl(INADDR_LOOPBACK), g_libPort, 0, 0, 5000, nullptr);
        g_plainNode = JovConnectTcpNode(htonl(INADDR_LOOPBACK), g_plainPort, 0, 0, 5000, nullptr);
        for (int i = 0; i < 500 && !jov::NodeCompressOn(g_libNode); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::printf("node to library process: compression %s\n",
                    jov::NodeCompressOn(g_libNode) ? "on" : "off");
        if (g_libNode != 0 && g_plainNode != 0) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            rc = 0;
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
