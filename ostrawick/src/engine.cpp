/*
 * Talks to the devices over one UDP socket: it sends searches and commands and turns the replies
 * into callback records. A command takes two steps: SendCommand queues it in pending_ and
 * broadcasts a challenge request, and the device's challenge then lets the receive thread encode
 * and send the command itself. The receive thread runs Run, which retries challenges and drains
 * the socket, and hands its records through queue_ to a delivery thread that calls the user's
 * callback. mutex_ guards the callback, running_ and pending_; sendMutex_ keeps the descriptors
 * open while they are used for sending or waking. Where both are held, mutex_ is taken first.
 */
#include "src/engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "ostrawick/address_text.h"
#include "ostrawick/ostrawick.h"
#include "src/library_thread.h"
#include "src/receive_buffer.h"
#include "wire/ostrawick_wire.h"

namespace ostrawick::lib {
namespace {

// Datagrams read with one system call, and per wake-up before the retries get their turn again.
constexpr int kDrainBatch = 64;
// One byte more than the largest datagram, so a longer one shows as too long and is dropped.
constexpr size_t kSlotSize = ostrawick::wire::kMaxDatagram + 1;
// Answers waiting for the callback at most: several times the largest fleet, each device with
// an IPv4 and an IPv6 record, and still a bound on what a flood of datagrams can take.
constexpr size_t kMaxWaitingDeliveries = 256 * 1024;

// The answer types that carry a TDevAck.
constexpr uint32_t kAckTypes[] = {DEV_ACK_NETPRM, DEV_ACK_UPGRADE, DEV_ACK_IMPORTCFG, DEV_ACK_CMD,
                                  DEV_ACK_ACTIVE, DEV_ACK_NEWPWD,  DEV_ACK_REBOOT,    DEV_ACK_SSH,
                                  DEV_ACK_TYPE33, DEV_ACK_FALMOR};

// Assembles the value byte by byte, so neither alignment nor host byte order matters: 1C 00 00 00
// gives 28, DEV_ACK_UPGRADE_STATE.
uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Takes address and port in host order, as the configuration and the device records hold them.
sockaddr_in MakeAddr(uint32_t ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ip);
    sa.sin_port = htons(port);
    return sa;
}

}  // namespace

// A command waiting for its device's challenge. seq and the request's MAC together identify the
// reply; attempts counts the challenge requests made so far, and nextAt is when the next one is
// due or the command is given up.
struct Engine::Pending {
    uint32_t seq = 0;
    unsigned attempts = 0;
    Clock::time_point nextAt;
    CommandRequest req;  // wiped when the entry is destroyed
};

Engine::Engine(const LibConfig& config, const EngineSettings& settings)
    : config_(config), settings_(settings), queue_(kMaxWaitingDeliveries) {
    // A random first sequence keeps a restarted library from matching replies meant for an
    // earlier run.
    uint8_t seed[4] = {};
    if (wire::RandomBytes(seed, sizeof(seed))) {
        seq_.store(GetLe32(seed));
    }
}

Engine::~Engine() {
    Stop();
}

// Opens the socket and starts both threads; a second call while running changes nothing and
// returns true. Everything the receive thread uses is set up before that thread exists. On failure
// the descriptors are closed again, so Start can be retried.
bool Engine::Start() {
    std::lock_guard life(mutex_);
    if (running_) {
        return true;
    }
    compat::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        return false;
    }
    const int on = 1;
    // A large receive buffer holds a burst of answers while the receive thread is not running.
    const int granted = EnlargeReceiveBuffer(fd.Get(), kWantedReceiveBuffer);
    // Port 0 lets the kernel pick a free port; getsockname below overwrites local with the port
    // actually bound.
    sockaddr_in local = MakeAddr(config_.bindAddr, 0);
    socklen_t localLen = sizeof(local);
    compat::UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (setsockopt(fd.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0 ||
        bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &localLen) != 0 || !wake) {
        return false;
    }
    {
        std::lock_guard send(sendMutex_);
        fd_ = std::move(fd);
    }
    wakeFd_ = std::move(wake);
    localPort_ = ntohs(local.sin_port);
    receiveBuffer_ = granted;
    buffers_.assign(kDrainBatch * kSlotSize, 0);
    batch_.reserve(kDrainBatch);
    stop_.store(false);
    // The delivery thread comes first, so the receive thread has a consumer from its first record
    // on.
    bool started = queue_.Start([this](const Delivery& d) { CallBack(d); });
    if (started) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            started = false;
        }
    }
    if (!started) {
        // Joining the delivery thread with mutex_ held cannot deadlock here: no record has been
        // queued, so it is not in CallBack waiting for that mutex.
        queue_.Stop();
        std::lock_guard send(sendMutex_);
        fd_.Reset();
        wakeFd_.Reset();
        localPort_ = 0;
        receiveBuffer_ = 0;
        return false;
    }
    running_ = true;
    return true;
}

// Joins both threads, so it must not be called from the callback or any other code on them. Once
// it returns, no callback is running. The joins happen without mutex_, which both threads take in
// their work. Clearing running_ first makes SendCommand refuse new commands meanwhile.
void Engine::Stop() {
    std::vector<std::unique_ptr<Pending>> dropped;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        callback_ = nullptr;
        user_ = nullptr;
    }
    stop_.store(true);
    queue_.RequestStop();
    if (thread_.joinable()) {
        // With no command pending, poll waits without a time limit, so the thread would not notice
        // stop_ by itself.
        Wake();
        thread_.join();
    }
    // Joined after the receive thread, so nothing is queued behind its back.
    queue_.Stop();
    {
        std::lock_guard send(sendMutex_);
        fd_.Reset();
        wakeFd_.Reset();
        localPort_ = 0;
        receiveBuffer_ = 0;
    }
    std::lock_guard lock(mutex_);
    // dropped was declared before the lock and so is destroyed after it, which puts the wiping
    // outside the mutex.
    dropped.swap(pending_);
    // The waiting commands' secrets are wiped as the entries are destroyed.
}

// Replaces function and user pointer as a pair. A call already under way may still use the earlier
// pair, and Stop clears both, so they must be set again after a stop.
void Engine::SetCallback(AckCallback callback, void* user) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    user_ = user;
}

// Broadcasts one search and keeps no entry for it: found devices are delivered whatever sequence
// number their reply carries, and a lost search is not repeated.
bool Engine::Search(bool startUp) {
    const uint32_t flags = startUp ? 1u : 0u;
    const uint8_t body[sizeof(wire::TSearchBody)] = {static_cast<uint8_t>(flags), 0, 0, 0};
    std::vector<uint8_t> datagram;
    wire::BuildDatagram(wire::kSearch, seq_.fetch_add(1), nullptr, body, sizeof(body), &datagram);
    return SendDatagram(config_.broadcastAddr, datagram);
}

// Sends the search straight to one address, with the start-up flag clear. Address 0 is refused as
// no device address.
bool Engine::SearchOne(uint32_t ip) {
    if (ip == 0) {
        return false;
    }
    const uint8_t body[sizeof(wire::TSearchBody)] = {};
    std::vector<uint8_t> datagram;
    wire::BuildDatagram(wire::kSearch, seq_.fetch_add(1), nullptr, body, sizeof(body), &datagram);
    return SendDatagram(ip, datagram);
}

// True means that the challenge request was sent, not that the device carried out the command;
// that result comes later through the callback. It returns false when the engine is not running or
// the send fails, and the command is then no longer queued.
bool Engine::SendCommand(const CommandRequest& req) {
    auto entry = std::make_unique<Pending>();
    entry->seq = seq_.fetch_add(1);
    // The challenge sent below counts as the first attempt, so ServiceRetries has one fewer to
    // make.
    entry->attempts = 1;
    entry->nextAt = Clock::now() + std::chrono::milliseconds(settings_.challengeIntervalMs);
    entry->req.Assign(req);
    const uint32_t seq = entry->seq;
    uint8_t mac[6];
    std::memcpy(mac, req.mac, sizeof(mac));
    {
        std::lock_guard lock(mutex_);
        if (!running_) {
            return false;
        }
        // Queued before the challenge leaves, so even an immediate answer finds it.
        pending_.push_back(std::move(entry));
    }
    if (!SendChallenge(seq, mac)) {
        std::unique_ptr<Pending> failed;
        std::lock_guard lock(mutex_);
        // Searched again by sequence number, because the receive thread may have changed or
        // emptied the list since the push.
        auto it = std::find_if(pending_.begin(), pending_.end(),
                               [seq](const auto& p) { return p->seq == seq; });
        if (it != pending_.end()) {
            failed = std::move(*it);
            pending_.erase(it);
        }
        return false;
    }
    Wake();  // the receive thread's next retry time may now be earlier
    return true;
}

// Counts commands still waiting for a challenge; one whose encoded form has been sent is no longer
// included, even if its answer is outstanding.
size_t Engine::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

uint16_t Engine::LocalPort() const {
    return localPort_;
}

bool Engine::KernelDrops(uint32_t* drops) {
    // Holding the lock keeps Stop from closing the socket while its counter is read.
    std::lock_guard send(sendMutex_);
    return fd_ && lib::KernelDrops(fd_.Get(), drops);
}

void Engine::Run() {
    LibraryThreadMark mark;
    pollfd fds[2] = {};
    // Read without sendMutex_: Start sets both descriptors before this thread begins, and Stop
    // closes them after joining it.
    fds[0].fd = fd_.Get();
    fds[0].events = POLLIN;
    fds[1].fd = wakeFd_.Get();
    fds[1].events = POLLIN;
    while (!stop_.load()) {
        // Runs before each poll, so a steady stream of datagrams cannot hold up the retries, and
        // its result limits how long poll sleeps.
        const int timeout = ServiceRetries();
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int n = poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            // Reading resets the eventfd's counter; otherwise it would stay readable and each poll
            // would return at once.
            [[maybe_unused]] ssize_t r = read(wakeFd_.Get(), &count, sizeof(count));
        }
        if (stop_.load()) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            Drain();
        }
    }
}

// Reads up to kDrainBatch datagrams, each into its own slot of buffers_. Any left over keep the
// socket readable, so the next poll returns at once: 150 waiting datagrams take passes of 64, 64
// and 22.
void Engine::Drain() {
    mmsghdr msgs[kDrainBatch] = {};
    iovec iov[kDrainBatch];
    for (int i = 0; i < kDrainBatch; ++i) {
        iov[i].iov_base = buffers_.data() + i * kSlotSize;
        iov[i].iov_len = kSlotSize;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do {
        n = recvmmsg(fd_.Get(), msgs, kDrainBatch, MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    // EAGAIN: nothing more for now; other errors: the next poll tells.
    for (int i = 0; i < n; ++i) {
        Handle(buffers_.data() + i * kSlotSize, msgs[i].msg_len);
    }
    // One hand-over per drain, not per record.
    if (!batch_.empty()) {
        queue_.Push(&batch_);
    }
}

void Engine::Handle(const uint8_t* data, size_t len) {
    wire::THeader head{};
    const uint8_t* body = nullptr;
    if (!wire::ParseDatagram(data, len, &head, &body)) {
        return;
    }
    switch (head.byKind) {
        case wire::kFound:
            HandleFound(body, head.wBodyLen);
            break;
        case wire::kChallengeAck:
            HandleChallengeAck(head.dwSeq, head.abyMac, body, head.wBodyLen);
            break;
        case wire::kAnswer:
            HandleAnswer(head.abyMac, body, head.wBodyLen);
            break;
        default:
            break;  // requests of other libraries on the same port, unknown kinds
    }
}

void Engine::HandleFound(const uint8_t* body, size_t len) {
    // The length must match exactly, so the copy below neither reads past the body nor leaves part
    // of the item unset.
    if (len != sizeof(TDevItem)) {
        return;
    }
    TDevItem item;
    std::memcpy(&item, body, sizeof(item));
    // The key is the library's to give, whatever the device sent in its place.
    const std::string key = FormatDevKey(item.tMac.abyMac, IsIpv6Set(item.tIpv6) != 0);
    std::memset(item.szDevKey, 0, sizeof(item.szDevKey));
    // Copies at most 31 characters into the cleared 32-byte field, so the key is terminated even
    // if it had to be cut.
    std::memcpy(item.szDevKey, key.data(), std::min(key.size(), sizeof(item.szDevKey) - 1));
    Deliver(DEV_ACK_FOUND, &item, sizeof(item));
}

// Answers a device's challenge with the encoded command. The entry leaves pending_ under the lock
// before anything is sent, so a duplicated challenge finds nothing and the command goes out at
// most once. The MAC is compared as well as the sequence number, since the request was broadcast
// and other devices may have heard it.
void Engine::HandleChallengeAck(uint32_t seq, const uint8_t mac[6], const uint8_t* body,
                                size_t len) {
    if (len != sizeof(wire::TChallengeBody)) {
        return;
    }
    std::unique_ptr<Pending> entry;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) {
            return p->seq == seq && std::memcmp(p->req.mac, mac, 6) == 0;
        });
        if (it == pending_.end()) {
            return;  // not ours, already answered, or dropped
        }
        entry = std::move(*it);
        pending_.erase(it);
    }
    wire::TChallengeBody challenge;
    std::memcpy(&challenge, body, sizeof(challenge));
    std::vector<uint8_t> datagram;
    const CommandRequest& req = entry->req;
    if (wire::EncodeCommand(seq, req.mac, req.cmd, req.user, req.secret, challenge, req.payload,
                            req.payloadLen, &datagram)) {
        // The command itself is not retried; if this datagram is lost, no answer reaches the
        // callback.
        SendDatagram(config_.broadcastAddr, datagram);
    }
    // A challenge that cannot be answered (a degenerate key) drops the command like a lost one.
    entry.reset();  // wipes the secret
}

// Checks an answer and passes it on under its own type. It is not matched against pending_,
// because the command's entry was removed when its challenge was answered.
void Engine::HandleAnswer(const uint8_t mac[6], const uint8_t* body, size_t len) {
    if (len < sizeof(wire::TAnswerHead)) {
        return;
    }
    const uint32_t type = GetLe32(body);
    const uint8_t* payload = body + sizeof(wire::TAnswerHead);
    const size_t payloadLen = len - sizeof(wire::TAnswerHead);
    // The payload names the device that the header names.
    if (payloadLen < 6 || std::memcmp(payload, mac, 6) != 0) {
        return;
    }
    if (type == DEV_ACK_UPGRADE_STATE) {
        if (payloadLen != sizeof(TDevUpgradeState)) {
            return;
        }
        TDevUpgradeState state;
        std::memcpy(&state, payload, sizeof(state));
        Deliver(type, &state, sizeof(state));
        return;
    }
    // The type list also keeps out DEV_ACK_FOUND: a callback would read a 576-byte TDevItem where
    // this payload has 10 bytes.
    if (payloadLen != sizeof(TDevAck) ||
        std::find(std::begin(kAckTypes), std::end(kAckTypes), type) == std::end(kAckTypes)) {
        return;
    }
    TDevAck ack;
    std::memcpy(&ack, payload, sizeof(ack));
    Deliver(type, &ack, sizeof(ack));
}

// Appends to batch_, which needs no lock as the receive thread alone fills it and Drain hands it
// over. size must not exceed sizeof(TDevItem), the room in a Delivery.
void Engine::Deliver(uint32_t type, const void* payload, size_t size) {
    Delivery& d = batch_.emplace_back();
    d.type = type;
    d.size = static_cast<uint32_t>(size);
    std::memcpy(d.payload, payload, size);
}

void Engine::CallBack(const Delivery& d) {
    AckCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
        user = user_;
    }
    // No lock is held during the call: the callback may call the library's entries.
    if (callback != nullptr && !stop_.load()) {
        callback(d.type, d.payload, user);
    }
}

// Repeats due challenge requests, gives up commands that have used their attempts and returns the
// timeout for poll in milliseconds, -1 when nothing is pending. With 3 attempts and an interval of
// 500 ms, requests go out at about 0, 500 and 1000 ms and the command is dropped at about 1500 ms.
int Engine::ServiceRetries() {
    struct Due {
        uint32_t seq;
        uint8_t mac[6];
    };
    std::vector<Due> due;
    std::vector<std::unique_ptr<Pending>> dropped;
    const auto now = Clock::now();
    const auto interval = std::chrono::milliseconds(settings_.challengeIntervalMs);
    Clock::time_point next = Clock::time_point::max();
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            Pending& p = **it;
            if (p.nextAt <= now) {
                if (p.attempts >= settings_.challengeAttempts) {
                    dropped.push_back(std::move(*it));
                    it = pending_.erase(it);
                    continue;
                }
                ++p.attempts;
                p.nextAt = now + interval;
                Due d{p.seq, {}};
                std::memcpy(d.mac, p.req.mac, sizeof(d.mac));
                due.push_back(d);
            }
            next = std::min(next, p.nextAt);
            ++it;
        }
    }
    dropped.clear();  // wipes the dropped commands' secrets
    // Sent after mutex_ is released, from copies of seq and MAC, since an entry may be removed
    // meanwhile. A failed send still uses up its attempt.
    for (const Due& d : due) {
        SendChallenge(d.seq, d.mac);
    }
    if (next == Clock::time_point::max()) {
        return -1;
    }
    // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the entry is due. The
    // upper bound is harmless: after 60 seconds the loop just computes the wait anew.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

// Every attempt for a command carries the same sequence number, so a late reply to an earlier
// request still matches. The request has no body and reveals nothing of the secret.
bool Engine::SendChallenge(uint32_t seq, const uint8_t mac[6]) {
    std::vector<uint8_t> datagram;
    wire::BuildDatagram(wire::kChallenge, seq, mac, nullptr, 0, &datagram);
    return SendDatagram(config_.broadcastAddr, datagram);
}

bool Engine::SendDatagram(uint32_t ip, const std::vector<uint8_t>& datagram) {
    const sockaddr_in to = MakeAddr(ip, config_.port);
    std::lock_guard send(sendMutex_);
    if (!fd_) {
        return false;
    }
    // The socket is non-blocking, so a full send buffer makes this fail at once instead of holding
    // sendMutex_.
    const ssize_t n = sendto(fd_.Get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return n == static_cast<ssize_t>(datagram.size());
}

void Engine::Wake() {
    const uint64_t one = 1;
    std::lock_guard send(sendMutex_);
    if (wakeFd_) {
        // The eventfd adds up its writes, so several wakes before the thread reads are merged into
        // one.
        [[maybe_unused]] ssize_t r = write(wakeFd_.Get(), &one, sizeof(one));
    }
}

}  // namespace ostrawick::lib
