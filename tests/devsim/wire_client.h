/*
 * Sends requests from one UDP socket and pairs them with their replies by message kind and
 * sequence number. Challenge, Collect, AwaitAnswer and AwaitReport all go through WaitFor, each
 * with its own test of what matches. Replies that do not match wait in m_pending, so they can be
 * fetched in another order than they came. A command needs a challenge first, because the
 * challenge's body goes into its encoding. The pending replies and the sequence counter have no
 * lock, so a client belongs to one thread.
 */
#pragma once
// A raw client of the discovery protocol for the simulator's tests: builds datagrams with the
// wire layer, sends them on loopback and sorts out the replies. No discovery library involved.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devsim/device_profile.h"
#include "devsim/udp_socket.h"
#include "wire/ostrawick_wire.h"

namespace devsimtest {

namespace wire = ostrawick::wire;

constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;  // 127.255.255.255
constexpr uint32_t kClientIp = 0x7F000001;           // 127.0.0.1
// Long enough never to cut a working exchange short, however busy the machine; only a reply
// that never comes waits this long.
constexpr int kWaitMs = 30000;

// Owns a copy of the body, so it can stay in m_pending long after the receive buffer is gone.
struct Datagram {
    wire::THeader head{};
    std::vector<uint8_t> body;
    uint32_t ip = 0;  // source
};

struct Answer {
    uint32_t type = 0;
    uint32_t code = 0;
    uint32_t ip = 0;  // the answering socket's address
    uint8_t mac[6] = {};
};

class WireClient {
public:
    // The error text of a failed bind is dropped; a test learns of the failure from Valid.
    explicit WireClient(uint16_t port) : m_port(port) {
        std::string error;
        m_socket = devsim::UdpSocket::Bind(kClientIp, 0, false, &error);
        // Without this the system refuses to send to a broadcast address, which is the default
        // target of Send.
        m_socket.EnableBroadcast();
    }

    bool Valid() const { return m_socket.Valid(); }

    // The class's own callers ignore the result, so a failed send shows up there as a reply that
    // does not come.
    bool Send(const std::vector<uint8_t>& bytes, uint32_t ip = kLoopbackBroadcast) const {
        return m_socket.SendTo(bytes.data(), bytes.size(), ip, m_port);
    }

    // A null mac is sent as six zero bytes, as Search does. body may be null when len is 0, as in
    // Challenge.
    static std::vector<uint8_t> Build(uint8_t kind, uint32_t seq, const uint8_t* mac,
                                      const void* body, size_t len) {
        static const uint8_t kZeroMac[6] = {};
        std::vector<uint8_t> out;
        wire::BuildDatagram(kind, seq, mac ? mac : kZeroMac, body, len, &out);
        return out;
    }

    static std::vector<uint8_t> Search(uint32_t seq) {
        wire::TSearchBody body{1};
        return Build(wire::kSearch, seq, nullptr, &body, sizeof(body));
    }

    // The next reply that passes match, waiting at most timeoutMs; replies that do not match
    // stay for later calls.
    std::optional<Datagram> WaitFor(const std::function<bool(const Datagram&)>& match,
                                    int timeoutMs) {
        // Earlier arrivals are tried first, oldest first, which keeps arrival order among matching
        // replies. A match here returns at once, even with a timeout of 0.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (match(*it)) {
                // Moved out before the erase, which destroys the element and invalidates the
                // iterator.
                Datagram d = std::move(*it);
                m_pending.erase(it);
                return d;
            }
        }
        // The end is fixed once, so replies that do not match cannot prolong the wait, and the
        // steady clock ignores changes of the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            // The cast drops fractions, so 0.9 ms left counts as 0 and ends the wait. Receive thus
            // gets a timeout of at least 1 ms.
            if (left <= 0) {
                return std::nullopt;
            }
            uint8_t buffer[4096];
            uint32_t ip = 0;
            const long n =
                m_socket.Receive(buffer, sizeof(buffer), static_cast<int>(left), &ip, nullptr);
            // A negative result does not end the wait by itself; the deadline check at the top of
            // the loop decides.
            if (n < 0) {
                continue;
            }
            Datagram d;
            const uint8_t* body = nullptr;
            // A datagram that does not parse is dropped and not kept for later calls.
            if (!wire::ParseDatagram(buffer, static_cast<size_t>(n), &d.head, &body)) {
                continue;
            }
            d.body.assign(body, body + d.head.wBodyLen);
            d.ip = ip;
            if (match(d)) {
                return d;
            }
            // Appended at the back to keep arrival order. It stays until some later call matches
            // it.
            m_pending.push_back(std::move(d));
        }
    }

    // Every reply of the kind and sequence until count arrived or timeoutMs passed.
    std::vector<Datagram> Collect(uint8_t kind, uint32_t seq, size_t count, int timeoutMs) {
        std::vector<Datagram> out;
        // One deadline covers the whole collection: each WaitFor gets only the time still left.
        // With 1000 ms in all and 400 ms used, the next call waits at most 600 ms.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                break;
            }
            auto d = WaitFor(
                [&](const Datagram& x) { return x.head.byKind == kind && x.head.dwSeq == seq; },
                static_cast<int>(left));
            if (!d) {
                break;
            }
            out.push_back(std::move(*d));
        }
        // Holds fewer than count replies when time ran out, so callers must check the size.
        return out;
    }

    // The device records of the Found replies to one search.
    std::vector<TDevItem> SearchAndCollect(uint32_t seq, size_t count, int timeoutMs,
                                           uint32_t ip = kLoopbackBroadcast) {
        // The caller picks the sequence. Using one again would also collect late replies to the
        // earlier search.
        Send(Search(seq), ip);
        return Items(Collect(wire::kFound, seq, count, timeoutMs));
    }

    // The device records of the Found replies to one search that `expected` replies are due
    // to: it waits for them however long they take (up to kWaitMs), then graceMs for any more,
    // which are returned too.
    std::vector<TDevItem> SearchExpecting(size_t expected, uint32_t ip = kLoopbackBroadcast,
                                          int graceMs = 300) {
        const uint32_t seq = NextSeq();
        Send(Search(seq), ip);
        std::vector<Datagram> replies = Collect(wire::kFound, seq, expected, kWaitMs);
        // No count reaches SIZE_MAX, so this runs for the full graceMs and catches surplus or
        // repeated replies. With expected 0 the first Collect returns at once and this wait alone
        // shows whether anyone answers.
        for (Datagram& d : Collect(wire::kFound, seq, SIZE_MAX, graceMs)) {
            replies.push_back(std::move(d));
        }
        return Items(replies);
    }

    // Gives nothing both when no reply comes and when the reply's body has the wrong size.
    std::optional<wire::TChallengeBody> Challenge(const devsim::MacAddress& mac,
                                                  int timeoutMs = kWaitMs) {
        const uint32_t seq = ++m_seq;
        Send(Build(wire::kChallenge, seq, mac.data(), nullptr, 0));
        auto d = WaitFor(
            [&](const Datagram& x) {
                return x.head.byKind == wire::kChallengeAck && x.head.dwSeq == seq;
            },
            timeoutMs);
        if (!d || d->body.size() != sizeof(wire::TChallengeBody)) {
            return std::nullopt;
        }
        wire::TChallengeBody c;
        std::memcpy(&c, d->body.data(), sizeof(c));
        return c;
    }

    // A whole command: challenge, encrypted command, answer. sent receives the command
    // datagram for a replay.
    std::optional<Answer> Command(const devsim::MacAddress& mac, uint8_t cmd,
                                  const std::string& secret, const std::vector<uint8_t>& payload,
                                  const char* user = "admin", std::vector<uint8_t>* sent = nullptr,
                                  int timeoutMs = kWaitMs) {
        // This wait uses the default kWaitMs; timeoutMs limits only the wait for the answer. A
        // test that expects silence after a command still needs the challenge answered.
        const auto challenge = Challenge(mac);
        if (!challenge) {
            return std::nullopt;
        }
        // The command gets its own sequence after the challenge's: on a new client the challenge
        // is 101 and the command 102. LastSeq then returns 102, which AwaitReport needs.
        const uint32_t seq = ++m_seq;
        std::vector<uint8_t> datagram;
        if (!wire::EncodeCommand(seq, mac.data(), cmd, user, secret.c_str(), *challenge,
                                 payload.data(), payload.size(), &datagram)) {
            return std::nullopt;
        }
        // Filled before the send, so the caller has the datagram even when no answer comes.
        if (sent != nullptr) {
            *sent = datagram;
        }
        Send(datagram);
        return AwaitAnswer(seq, timeoutMs);
    }

    // Answers and upgrade reports share kind and sequence and differ only in the type in the first
    // four body bytes. Type 0 accepts anything but a report; reports passed over stay pending for
    // AwaitReport.
    std::optional<Answer> AwaitAnswer(uint32_t seq, int timeoutMs = kWaitMs, uint32_t type = 0) {
        auto d = WaitFor(
            [&](const Datagram& x) {
                uint32_t t = 0;
                if (x.body.size() >= 4) {
                    std::memcpy(&t, x.body.data(), 4);
                }
                return x.head.byKind == wire::kAnswer && x.head.dwSeq == seq &&
                       (type == 0 ? t != DEV_ACK_UPGRADE_STATE : t == type);
            },
            timeoutMs);
        // A body too short for a type leaves t at 0 and so matches type 0; this check then turns
        // it into no answer. Longer bodies are accepted and their rest is ignored.
        if (!d || d->body.size() < 4 + sizeof(TDevAck)) {
            return std::nullopt;
        }
        Answer a;
        std::memcpy(&a.type, d->body.data(), 4);
        TDevAck ack;
        std::memcpy(&ack, d->body.data() + 4, sizeof(ack));
        a.code = ack.dwResult;
        std::memcpy(a.mac, ack.tMac.abyMac, 6);
        a.ip = d->ip;
        return a;
    }

    // The next upgrade report of the command with that sequence.
    std::optional<TDevUpgradeState> AwaitReport(uint32_t seq, int timeoutMs = kWaitMs) {
        // Takes one report per call in arrival order, so repeated calls follow an upgrade's
        // progress. Ordinary answers stay pending for AwaitAnswer.
        auto d = WaitFor(
            [&](const Datagram& x) {
                uint32_t t = 0;
                if (x.body.size() >= 4) {
                    std::memcpy(&t, x.body.data(), 4);
                }
                return x.head.byKind == wire::kAnswer && x.head.dwSeq == seq &&
                       t == DEV_ACK_UPGRADE_STATE;
            },
            timeoutMs);
        if (!d || d->body.size() != 4 + sizeof(TDevUpgradeState)) {
            return std::nullopt;
        }
        TDevUpgradeState r;
        std::memcpy(&r, d->body.data() + 4, sizeof(r));
        return r;
    }

    uint32_t LastSeq() const { return m_seq; }
    uint32_t NextSeq() { return ++m_seq; }

private:
    // Replies whose body is not exactly one record are skipped, so there may be fewer items than
    // replies.
    static std::vector<TDevItem> Items(const std::vector<Datagram>& replies) {
        std::vector<TDevItem> items;
        for (const Datagram& d : replies) {
            if (d.body.size() == sizeof(TDevItem)) {
                TDevItem item;
                std::memcpy(&item, d.body.data(), sizeof(item));
                items.push_back(item);
            }
        }
        return items;
    }

    uint16_t m_port;
    devsim::UdpSocket m_socket;
    std::deque<Datagram> m_pending;
    // Raised before each use, so the first sequence sent is 101.
    uint32_t m_seq = 100;
};

// T must be trivially copyable, since its memory is copied as it lies, padding included.
template <typename T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

}  // namespace devsimtest
