#pragma once
// A small stand-in device for the library's tests: a UDP socket on a loopback address that
// receives the library's datagrams (keeping every one of them) and answers through the datagram
// layer, and a collector for the library's callback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "ostrawick/ostrawick.h"
#include "wire/ostrawick_wire.h"

namespace ostrawick_test {

namespace w = ostrawick::wire;

// Long enough never to cut a working exchange short; only a missing datagram waits this long.
constexpr int kWaitMs = 30000;

struct Datagram {
    std::vector<uint8_t> bytes;
    w::THeader head{};
    const uint8_t* body = nullptr;  // into bytes
    sockaddr_in from{};
};

class Responder {
public:
    // Binds addr:port (port 0 = any) with SO_REUSEADDR.
    Responder(const char* addr, uint16_t port) {
        fd_.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, addr, &sa.sin_addr);
        if (bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0) {
            socklen_t len = sizeof(sa);
            getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&sa), &len);
            port_ = ntohs(sa.sin_port);
        }
    }

    uint16_t Port() const { return port_; }

    // The next datagram, parsed; false when none arrives in time or it does not parse.
    bool Receive(Datagram* out, int timeoutMs = kWaitMs) {
        pollfd p{fd_.Get(), POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) {
            return false;
        }
        out->bytes.assign(w::kMaxDatagram + 1, 0);
        socklen_t len = sizeof(out->from);
        const ssize_t n = recvfrom(fd_.Get(), out->bytes.data(), out->bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&out->from), &len);
        if (n < 0) {
            return false;
        }
        out->bytes.resize(static_cast<size_t>(n));
        journal.push_back(out->bytes);
        return w::ParseDatagram(out->bytes.data(), out->bytes.size(), &out->head, &out->body);
    }

    // The next datagram of the given kind, skipping others.
    bool ReceiveKind(uint8_t kind, Datagram* out) {
        for (int i = 0; i < 100; ++i) {
            if (!Receive(out)) {
                return false;
            }
            if (out->head.byKind == kind) {
                return true;
            }
        }
        return false;
    }

    // A datagram that is already waiting, without waiting for one.
    bool Pending(Datagram* out) { return Receive(out, 0); }

    void SendRaw(const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
        sendto(fd_.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof(to));
    }

    void Send(const sockaddr_in& to, uint8_t kind, uint32_t seq, const uint8_t mac[6],
              const void* body, size_t len) {
        std::vector<uint8_t> dg;
        w::BuildDatagram(kind, seq, mac, body, len, &dg);
        SendRaw(to, dg);
    }

    // Answers a search with one found device.
    void SendFound(const sockaddr_in& to, uint32_t seq, const TDevItem& item) {
        Send(to, w::kFound, seq, item.tMac.abyMac, &item, sizeof(item));
    }

    // Answers with a TDevAck of the given type and result.
    void SendAck(const sockaddr_in& to, uint32_t seq, const uint8_t mac[6], uint32_t type,
                 uint32_t result) {
        uint8_t body[sizeof(w::TAnswerHead) + sizeof(TDevAck)];
        std::memcpy(body, &type, 4);
        TDevAck ack{};
        std::memcpy(ack.tMac.abyMac, mac, 6);
        ack.dwResult = result;
        std::memcpy(body + 4, &ack, sizeof(ack));
        Send(to, w::kAnswer, seq, mac, body, sizeof(body));
    }

    // Every datagram received so far, as received.
    std::vector<std::vector<uint8_t>> journal;

private:
    compat::UniqueFd fd_;
    uint16_t port_ = 0;
};

// What a device learned from one command.
struct Exchange {
    uint32_t seq = 0;
    sockaddr_in from{};
    w::TCommandHead cmdHead{};
    std::vector<uint8_t> plain;  // TCmdUser + payload
    bool proofOk = false;

    std::string User() const {
        return FieldText(reinterpret_cast<const char*>(plain.data()), sizeof(w::TCmdUser));
    }
    std::vector<uint8_t> Payload() const {
        return std::vector<uint8_t>(plain.begin() + sizeof(w::TCmdUser), plain.end());
    }
};

// Plays the device of the given MAC through one command: waits for its challenge (ignoring the
// first skipChallenges of them), answers it, receives the command, decrypts it and checks the
// proof with the device's user and secret.
inline bool RunExchange(Responder& r, const uint8_t mac[6], const char* user, const char* secret,
                        Exchange* out, int skipChallenges = 0) {
    Datagram dg;
    for (;;) {
        if (!r.ReceiveKind(w::kChallenge, &dg)) {
            return false;
        }
        if (std::memcmp(dg.head.abyMac, mac, 6) != 0) {
            continue;
        }
        if (skipChallenges > 0) {
            --skipChallenges;
            continue;
        }
        break;
    }
    if (dg.head.wBodyLen != 0) {
        return false;
    }
    w::X25519Key key;
    w::TChallengeBody challenge{};
    if (!key.Generate() || !w::RandomBytes(challenge.abyNonce, sizeof(challenge.abyNonce))) {
        return false;
    }
    std::memcpy(challenge.abyDevicePub, key.Public(), 32);
    out->seq = dg.head.dwSeq;
    r.Send(dg.from, w::kChallengeAck, out->seq, mac, &challenge, sizeof(challenge));

    if (!r.ReceiveKind(w::kCommand, &dg) || dg.head.dwSeq != out->seq ||
        std::memcmp(dg.head.abyMac, mac, 6) != 0) {
        return false;
    }
    out->from = dg.from;
    if (!w::DecodeCommand(dg.head, dg.body, dg.head.wBodyLen, key, &out->cmdHead, &out->plain) ||
        std::memcmp(out->cmdHead.abyNonce, challenge.abyNonce, 16) != 0) {
        return false;
    }
    out->proofOk =
        w::CheckCommandProof(dg.head, out->cmdHead, dg.body, dg.head.wBodyLen, user, secret);
    return true;
}

// One call of the library's callback, copied.
struct Received {
    uint32_t type = 0;
    std::vector<uint8_t> payload;
    std::thread::id thread;
};

// Collects callback calls; the payload size follows from the type.
class Collector {
public:
    static void Callback(uint32_t type, const void* payload, void* user) {
        auto* self = static_cast<Collector*>(user);
        size_t size = sizeof(TDevAck);
        if (type == DEV_ACK_FOUND) {
            size = sizeof(TDevItem);
        } else if (type == DEV_ACK_UPGRADE_STATE) {
            size = sizeof(TDevUpgradeState);
        }
        Received r;
        r.type = type;
        const auto* p = static_cast<const uint8_t*>(payload);
        r.payload.assign(p, p + size);
        r.thread = std::this_thread::get_id();
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back(std::move(r));
        self->cv_.notify_all();
    }

    bool Next(Received* out, int timeoutMs = kWaitMs) {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return !calls_.empty(); })) {
            return false;
        }
        *out = std::move(calls_.front());
        calls_.pop_front();
        return true;
    }

    size_t Waiting() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Received> calls_;
};

// A device record as a device sends it.
inline TDevItem MakeItem(const uint8_t mac[6], uint32_t ip, bool ipv6) {
    TDevItem item{};
    std::memcpy(item.tMac.abyMac, mac, 6);
    item.dwIp = ip;
    item.dwMask = 0xFF000000;
    std::strcpy(item.szDevName, "lobby-cam");
    std::strcpy(item.szDevKey, "not-the-key");
    if (ipv6) {
        item.tIpv6.byIpv6Mode = 1;
        item.tIpv6.abyAddr[0] = 0xFD;
        item.tIpv6.abyAddr[15] = 0x07;
    }
    return item;
}

inline bool Contains(const std::vector<uint8_t>& hay, const std::string& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

}  // namespace ostrawick_test
