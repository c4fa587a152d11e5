// 32 RTSP sessions from one stack to one loopback camera, each relaying its interleaved RTP
// stream to a UDP port of its own: relayed packets per second and the process's CPU time per
// packet, next to a plain loop that copies the same interleaved bytes from the same TCP
// connections to the same UDP ports. The camera writes a batch of frames on every connection;
// an iteration ends when every datagram of the batch has arrived, so a lost or extra datagram
// shows as a hang or a failed count, never as a faster figure.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/unique_fd.h"
#include "median_reporter.h"
#include "rtsp/rtsp_api.h"
#include "rtsp/rtsp_stack.h"

namespace {

constexpr int kSessions = 32;
constexpr int kBatch = 48;           // frames per connection and iteration
constexpr size_t kPacketLen = 1200;  // an RTP packet of a typical video stream
constexpr int kWaitMs = 10000;

uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

std::string ReadHead(int fd) {
    std::string in;
    char c;
    while (in.size() < 4 || in.compare(in.size() - 4, 4, "\r\n\r\n") != 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kWaitMs) != 1 || recv(fd, &c, 1, 0) != 1) {
            return {};
        }
        in += c;
    }
    return in;
}

void Answer(int fd, int cseq, const std::string& extra, const std::string& body = "") {
    std::string r =
        "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\nSession: 1\r\n" + extra;
    if (!body.empty()) {
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    r += "\r\n" + body;
    compat::SendAll(fd, r.data(), r.size());
}

// One batch of interleaved video frames (channel 0, payload type 96).
std::string Batch() {
    std::string packet(kPacketLen, 'v');
    packet[0] = static_cast<char>(0x80);
    packet[1] = 96;
    std::string frame = "$";
    frame += '\0';
    frame += static_cast<char>(kPacketLen >> 8);
    frame += static_cast<char>(kPacketLen & 0xFF);
    frame += packet;
    std::string batch;
    for (int i = 0; i < kBatch; ++i) {
        batch += frame;
    }
    return batch;
}

// The UDP ports of the sessions and a count of what arrived on them.
class CReceivers {
public:
    CReceivers() {
        for (int i = 0; i < kSessions; ++i) {
            m_fds.emplace_back(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = Loopback();
            socklen_t len = sizeof(a);
            bind(m_fds.back().Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
            getsockname(m_fds.back().Get(), reinterpret_cast<sockaddr*>(&a), &len);
            m_ports.push_back(ntohs(a.sin_port));
        }
    }
    uint16_t Port(int i) const { return m_ports[i]; }

    // Drains the ports until count datagrams of kPacketLen bytes arrived; false on a wrong one
    // or when they stop coming.
    bool Await(int count) {
        std::vector<pollfd> p;
        for (const auto& fd : m_fds) {
            p.push_back({fd.Get(), POLLIN, 0});
        }
        char buf[2048];
        int got = 0;
        while (got < count) {
            if (poll(p.data(), p.size(), kWaitMs) <= 0) {
                return false;
            }
            for (const pollfd& q : p) {
                ssize_t n;
                while ((q.revents & POLLIN) != 0 && (n = recv(q.fd, buf, sizeof(buf), 0)) > 0) {
                    if (static_cast<size_t>(n) != kPacketLen) {
                        return false;
                    }
                    ++got;
                }
            }
        }
        return got == count;
    }

private:
    std::vector<compat::UniqueFd> m_fds;
    std::vector<uint16_t> m_ports;
};

// The camera side: kSessions accepted connections.
struct TCamera {
    compat::UniqueFd listen{compat::OpenTcpListener(Loopback(), 0, 64, true)};
    std::vector<compat::UniqueFd> conns;
    uint16_t Port() const {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        getsockname(listen.Get(), reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    int Accept() {
        pollfd p{listen.Get(), POLLIN, 0};
        if (poll(&p, 1, kWaitMs) != 1) {
            return -1;
        }
        conns.emplace_back(accept4(listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        return conns.back().Get();
    }
    // Writes one batch on every connection from a thread of its own.
    std::thread Stream(const std::string& batch) {
        return std::thread([this, &batch] {
            for (const auto& c : conns) {
                compat::SendAll(c.Get(), batch.data(), batch.size());
            }
        });
    }
};

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Finish(benchmark::State& state, double cpu, int64_t packets) {
    state.SetItemsProcessed(packets);
    state.counters["cpu_ns_per_packet"] =
        packets == 0 ? 0 : cpu * 1e9 / static_cast<double>(packets);
}

// Waits until the session has read n replies.
bool WaitReplies(uint32_t h, int n) {
    for (int t = 0; t < kWaitMs; ++t) {
        if (rtsp_session_replies(h) >= n) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void IgnoreEvent(TRsEvent, void*, uint32_t, uint32_t) {}

void OpenRelay(TCamera& camera, CReceivers& rx, std::vector<uint32_t>& handles, bool* ok) {
    const std::string sdp =
        "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:t\r\n";
    for (int i = 0; i < kSessions; ++i) {
        uint32_t h = 0;
        if (rtsp_open_session(&h, Loopback(), camera.Port()) != RTSP_OK) {
            *ok = false;
            return;
        }
        const int c = camera.Accept();
        handles.push_back(h);
        TRsRelayTarget target{};
        target.address[0] = Loopback();
        target.rtpPort[0] = rx.Port(i);
        const bool sent =
            rtsp_send_describe(h, "rtsp://127.0.0.1/live", 0) == RTSP_OK && !ReadHead(c).empty();
        Answer(c, 1, "", sdp);
        // Each request goes out once the previous reply was read, as a relay's events do.
        if (!sent || !WaitReplies(h, 1) ||
            rtsp_send_setup(h, "rtsp://127.0.0.1/live/t", 0) != RTSP_OK || ReadHead(c).empty()) {
            *ok = false;
            return;
        }
        Answer(c, 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
        if (!WaitReplies(h, 2) || rtsp_send_play(h, &target) != RTSP_OK || ReadHead(c).empty()) {
            *ok = false;
            return;
        }
        Answer(c, 3, "RTP-Info: url=rtsp://127.0.0.1/live/t;seq=1;rtptime=1\r\n");
    }
}

void BM_StackRelay(benchmark::State& state) {
    rtsp_init();
    rtsp_set_callback(&IgnoreEvent);
    TCamera camera;
    CReceivers rx;
    std::vector<uint32_t> handles;
    bool ok = true;
    OpenRelay(camera, rx, handles, &ok);
    const std::string batch = Batch();
    int64_t packets = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        if (!ok) {
            state.SkipWithError("the sessions could not be set up");
            break;
        }
        std::thread writer = camera.Stream(batch);
        const bool all = rx.Await(kSessions * kBatch);
        writer.join();
        if (!all) {
            state.SkipWithError("datagrams missing or wrong");
            break;
        }
        packets += kSessions * kBatch;
    }
    Finish(state, CpuSeconds() - cpu0, packets);
    for (uint32_t h : handles) {
        rtsp_close_session(h);
    }
    rtsp_release();
}

// The yardstick: one thread cuts the same frames from the same kind of connections and sends
// each packet to the same kind of port, with nothing else to do.
void BM_PlainCopy(benchmark::State& state) {
    TCamera camera;
    CReceivers rx;
    std::vector<compat::UniqueFd> clients;
    std::vector<sockaddr_in> targets;
    for (int i = 0; i < kSessions; ++i) {
        clients.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        a.sin_port = htons(camera.Port());
        connect(clients.back().Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        camera.Accept();
        a.sin_port = htons(rx.Port(i));
        targets.push_back(a);
    }
    compat::UniqueFd out(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const std::string batch = Batch();
    std::vector<std::vector<char>> areas(kSessions, std::vector<char>(262144));
    std::vector<size_t> fill(kSessions, 0);
    int64_t packets = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        std::thread writer = camera.Stream(batch);
        std::thread copier([&] {
            std::vector<pollfd> p;
            for (const auto& c : clients) {
                p.push_back({c.Get(), POLLIN, 0});
            }
            int relayed = 0;
            while (relayed < kSessions * kBatch && poll(p.data(), p.size(), kWaitMs) > 0) {
                for (int i = 0; i < kSessions; ++i) {
                    if ((p[i].revents & POLLIN) == 0) {
                        continue;
                    }
                    char* area = areas[i].data();
                    const ssize_t n = recv(p[i].fd, area + fill[i], areas[i].size() - fill[i], 0);
                    if (n <= 0) {
                        return;
                    }
                    fill[i] += static_cast<size_t>(n);
                    size_t pos = 0;
                    while (fill[i] - pos >= 4) {
                        const auto* u = reinterpret_cast<const uint8_t*>(area + pos);
                        const size_t len = (static_cast<size_t>(u[2]) << 8) | u[3];
                        if (fill[i] - pos < 4 + len) {
                            break;
                        }
                        sendto(out.Get(), area + pos + 4, len, MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&targets[i]), sizeof(targets[i]));
                        ++relayed;
                        pos += 4 + len;
                    }
                    std::memmove(area, area + pos, fill[i] - pos);
                    fill[i] -= pos;
                }
            }
        });
        const bool all = rx.Await(kSessions * kBatch);
        writer.join();
        copier.join();
        if (!all) {
            state.SkipWithError("datagrams missing or wrong");
            break;
        }
        packets += kSessions * kBatch;
    }
    Finish(state, CpuSeconds() - cpu0, packets);
}

BENCHMARK(BM_StackRelay)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Median times per iteration, in the benchmarks' unit (milliseconds).
    const double ours = reporter.MedianNs("BM_StackRelay");
    const double plain = reporter.MedianNs("BM_PlainCopy");
    if (ours > 0 && plain > 0) {
        std::printf("median relayed packets per second: stack %.0f, plain copy %.0f (%.2f of it)\n",
                    1e3 * kSessions * kBatch / ours, 1e3 * kSessions * kBatch / plain,
                    plain / ours);
    }
    return 0;
}
