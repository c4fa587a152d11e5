// The discovery side of the simulated devices: sockets, the epoll loop, timed replies, commands
// and reboots.
#include "devsim/discovery_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "discovery_slots.h"
#include "ostrawick/address_text.h"

namespace devsim {

namespace wire = ostrawick::wire;

namespace {

// Runs a fleet of simulated devices on one loopback UDP socket and one loop thread. Each datagram
// is journaled, matched to a device by destination address or MAC, and answered at once or through
// m_timers; package fetches have their own threads and report back through m_completions and the
// wake descriptor. m_mutex guards the shared state: the loop lets go of it while waiting in epoll,
// public calls take it, and the helpers that do not lock expect their caller to hold it. Work put
// off for a device is tied to its epoch, so it lapses once that changes.
constexpr uint64_t kWakeTag = 0;
constexpr uint64_t kSocketTag = 1;

}  // namespace

// The steady clock keeps timers right when the wall clock is set. Its values only make sense
// compared with each other.
uint64_t DiscoveryServer::NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Addresses and MACs are checked before the socket is opened, and the thread starts last, so a
// constructor that throws leaves no thread behind.
DiscoveryServer::DiscoveryServer(std::vector<DeviceProfile> devices, DiscoverySettings settings)
    : m_settings(std::move(settings)), m_random(m_settings.seed) {
    if (!ParseIpv4(m_settings.broadcastAddress, &m_broadcastIp) || !IsLoopbackIpv4(m_broadcastIp)) {
        throw std::invalid_argument("broadcast address " + m_settings.broadcastAddress +
                                    " refused: the simulator lives on loopback (127.0.0.0/8)");
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceProfile& d = devices[i];
        if (!IsLoopbackIpv4(d.ip) || d.ip == m_broadcastIp) {
            throw std::invalid_argument("device " + d.label + ": address " + Ipv4ToText(d.ip) +
                                        " refused: devices live on loopback (127.0.0.0/8)");
        }
        // The index stored here must match the device's place in m_devices, which is filled in the
        // same order further down. emplace does not replace an existing entry, so a duplicate
        // shows up as a failed insert.
        if (!m_byIp.emplace(d.ip, i).second) {
            throw std::invalid_argument("device " + d.label + ": address " + Ipv4ToText(d.ip) +
                                        " is taken by another device");
        }
        if (!m_byMac.emplace(d.mac, i).second) {
            throw std::invalid_argument("device " + d.label + ": MAC " + MacToText(d.mac.data()) +
                                        " is taken by another device");
        }
    }
    std::string error;
    m_socket = UdpSocket::BindLoopbackInterface(m_settings.port, true, &error);
    if (!m_socket.Valid()) {
        throw std::runtime_error(error);
    }
    m_port = m_socket.LocalPort();
    const uint64_t now = NowMs();
    m_devices.reserve(devices.size());
    for (DeviceProfile& d : devices) {
        // Copied out first, because the profile is moved into the slot on the next line.
        std::optional<DiscoveryFaults> faults = d.faults;
        m_devices.push_back(std::make_unique<Slot>(std::move(d), now));
        m_devices.back()->faults = std::move(faults);
    }
    m_epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
    m_wake.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_epoll || !m_wake) {
        throw std::runtime_error("epoll or eventfd: " + std::string(std::strerror(errno)));
    }
    auto watch = [this](int fd, uint64_t tag) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = tag;
        return epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd, &ev) == 0;
    };
    if (!watch(m_wake.Get(), kWakeTag) || !watch(m_socket.Fd(), kSocketTag)) {
        throw std::runtime_error("epoll_ctl: " + std::string(std::strerror(errno)));
    }
    // Loop uses the socket, both descriptors and the device list from its first round, so all of
    // them must be ready by now.
    m_thread = std::thread([this] { Loop(); });
}

// The loop is ended first, since it is what starts new fetches and removes finished ones. After
// that m_fetches no longer changes and can be walked without the lock.
DiscoveryServer::~DiscoveryServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    SignalEventFd(m_wake.Get());
    m_thread.join();
    // Fetches still running give up: those on the wire see the stop descriptor, held ones are
    // let go.
    if (m_fetchStop) {
        SignalEventFd(m_fetchStop.Get());
    }
    {
        std::lock_guard lock(m_mutex);
        for (const auto& slot : m_devices) {
            if (slot->gate) {
                slot->gate->Stop();
            }
        }
    }
    // Joined without m_mutex, because a fetch thread needs that lock to post its completion before
    // it can end.
    for (FetchJob& job : m_fetches) {
        job.thread.join();
    }
}

size_t DiscoveryServer::DeviceCount() const {
    std::lock_guard lock(m_mutex);
    return m_devices.size();
}

// The caller holds m_mutex and has checked the index.
DeviceSnapshot DiscoveryServer::Snapshot(size_t index) const {
    const SimDevice& sim = m_devices[index]->sim;
    DeviceSnapshot s;
    s.settings = sim.Settings();
    s.online = sim.Online();
    s.runTimeSec = sim.RunTimeSec(NowMs());
    s.effects = sim.Effects();
    const Slot& slot = *m_devices[index];
    s.packagePhase = slot.phase;
    // FetchHeld is never stored in the slot. It is worked out here from the gate, so the slot
    // itself still says Fetching while a fetch waits.
    if (slot.phase == PackagePhase::Fetching && slot.gate && slot.gate->Holding()) {
        s.packagePhase = PackagePhase::FetchHeld;
    }
    return s;
}

std::optional<DeviceSnapshot> DiscoveryServer::Device(size_t index) const {
    std::lock_guard lock(m_mutex);
    if (index >= m_devices.size()) {
        return std::nullopt;
    }
    return Snapshot(index);
}

std::optional<DeviceSnapshot> DiscoveryServer::Device(const MacAddress& mac) const {
    std::lock_guard lock(m_mutex);
    const auto index = IndexOfMac(mac.data());
    if (!index) {
        return std::nullopt;
    }
    return Snapshot(*index);
}

void DiscoveryServer::SetFaults(const DiscoveryFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

void DiscoveryServer::SetDeviceFaults(size_t index, const DiscoveryFaults& faults) {
    std::lock_guard lock(m_mutex);
    if (index < m_devices.size()) {
        m_devices[index]->faults = faults;
    }
}

void DiscoveryServer::ClearDeviceFaults(size_t index) {
    std::lock_guard lock(m_mutex);
    if (index < m_devices.size()) {
        m_devices[index]->faults.reset();
    }
}

bool DiscoveryServer::ReleaseReboot(size_t index) {
    std::lock_guard lock(m_mutex);
    return index < m_devices.size() && m_devices[index]->sim.ReleaseBoot(NowMs());
}

std::vector<JournalEntry> DiscoveryServer::Journal() const {
    std::lock_guard lock(m_mutex);
    return std::vector<JournalEntry>(m_journal.begin(), m_journal.end());
}

void DiscoveryServer::ClearJournal() {
    std::lock_guard lock(m_mutex);
    // Entry numbers keep counting across a clear, so an old number can't hit a new entry. After
    // clearing 10 entries from base 0 the next one is number 10, and marking number 7 does
    // nothing.
    m_journalBase += m_journal.size();
    m_journal.clear();
}

// A device's own faults replace the common set as a whole; they are not merged field by field. The
// result refers to shared state, so it is good only while m_mutex is held.
const DiscoveryFaults& DiscoveryServer::FaultsOf(size_t index) const {
    const auto& own = m_devices[index]->faults;
    return own ? *own : m_faults;
}

std::optional<size_t> DiscoveryServer::IndexOfMac(const uint8_t mac[6]) const {
    MacAddress key;
    std::memcpy(key.data(), mac, 6);
    const auto it = m_byMac.find(key);
    if (it == m_byMac.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The number counts from the first entry ever journaled. Entries already dropped or cleared lie
// below m_journalBase and are passed over.
void DiscoveryServer::MarkIgnored(size_t journalNumber) {
    if (journalNumber >= m_journalBase && journalNumber - m_journalBase < m_journal.size()) {
        m_journal[journalNumber - m_journalBase].ignored = true;
    }
}

void DiscoveryServer::Loop() {
    std::vector<epoll_event> events(256);
    for (;;) {
        // With no timer pending the wait has no limit, and only a datagram or the wake descriptor
        // ends it.
        int timeoutMs = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) {
                return;
            }
            if (!m_timers.empty()) {
                const uint64_t now = NowMs();
                const uint64_t due = m_timers.begin()->first;
                // The cap keeps the value within an int, and waking early does no harm, as the
                // loop just works out the rest. A timer due in 150000 ms is reached by waits of
                // 60000, 60000 and about 30000.
                timeoutMs = due <= now ? 0 : static_cast<int>(std::min<uint64_t>(due - now, 60000));
            }
        }
        // The lock is free during the wait. A signal sent between the unlock and this call is not
        // lost, because the eventfd stays readable until it is read. If the wait fails, n is
        // negative, no events are handled and due timers still run.
        const int n =
            epoll_wait(m_epoll.Get(), events.data(), static_cast<int>(events.size()), timeoutMs);
        std::lock_guard lock(m_mutex);
        if (m_stop) {
            return;
        }
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kWakeTag) {
                uint64_t count = 0;
                // Reading sets the counter back to zero; left unread, the descriptor would end
                // every later wait at once.
                [[maybe_unused]] const ssize_t r = read(m_wake.Get(), &count, sizeof(count));
                std::vector<Completion> done;
                // Several signals can merge into one wake-up, so the whole list is taken and not
                // just one completion.
                done.swap(m_completions);
                for (const Completion& c : done) {
                    FinishFetch(c);
                }
                for (auto it = m_fetches.begin(); it != m_fetches.end();) {
                    if (it->done) {
                        // done is set in the thread's last locked section, with only the wake
                        // signal after it. Joining with m_mutex held is therefore brief and can't
                        // deadlock.
                        it->thread.join();
                        it = m_fetches.erase(it);
                    } else {
                        ++it;
                    }
                }
            } else if (tag == kSocketTag) {
                ReadSocket();
            }
        }
        // Read once, so timers set for later than this wait for the next round, after the socket
        // has been looked at again.
        const uint64_t now = NowMs();
        while (!m_timers.empty() && m_timers.begin()->first <= now) {
            // Taken out and erased before it runs, because the action may add timers itself and
            // begin() could then be another entry.
            std::function<void()> action = std::move(m_timers.begin()->second);
            m_timers.erase(m_timers.begin());
            action();
        }
    }
}

void DiscoveryServer::ReadSocket() {
    // One byte over the limit, so a longer datagram does not arrive cut to exactly the allowed
    // size.
    uint8_t buffer[wire::kMaxDatagram + 1];
    // A bounded batch per wake-up lets the timers have their turn.
    for (int batch = 0; batch < 64; ++batch) {
        uint32_t ip = 0;
        uint16_t port = 0;
        uint32_t destIp = 0;
        const long n = m_socket.ReceiveWithDestination(buffer, sizeof(buffer), &ip, &port, &destIp);
        if (n < 0) {
            return;
        }
        // Stays -1 for a broadcast, which HandleDatagram takes as addressed to no single device.
        // Any other destination that no device has is for nobody.
        int device = -1;
        bool forNobody = destIp != m_broadcastIp;
        if (const auto it = m_byIp.find(destIp); it != m_byIp.end()) {
            device = static_cast<int>(it->second);
            forNobody = false;
        }
        JournalEntry entry;
        entry.bytes.assign(buffer, buffer + n);
        entry.sourceIp = ip;
        entry.sourcePort = port;
        entry.device = device;
        // The oldest entry makes room before the new one goes in, so the datagram in hand is
        // always journaled and its number stays valid. Even a limit of 0 keeps the latest entry.
        if (m_journal.size() >= m_settings.journalLimit && !m_journal.empty()) {
            m_journal.pop_front();
            ++m_journalBase;
        }
        m_journal.push_back(std::move(entry));
        // With 3 entries dropped and 5 held, the newest is number 7.
        const size_t number = m_journalBase + m_journal.size() - 1;
        // Another host cannot reach the socket; a local sender on another address, or a
        // datagram to an address no device has, is not for the simulator either.
        if (!IsLoopbackIpv4(ip) || forNobody) {
            MarkIgnored(number);
            continue;
        }
        HandleDatagram(device, buffer, static_cast<size_t>(n), ip, port, number);
    }
}

// Leaving the switch by break marks the journal entry as ignored, while a return leaves it
// unmarked. A challenge or command for a device that is offline returns, so it gets no answer but
// does not count as ignored.
void DiscoveryServer::HandleDatagram(int addressed, const uint8_t* data, size_t len, uint32_t ip,
                                     uint16_t port, size_t journalNumber) {
    wire::THeader head{};
    const uint8_t* body = nullptr;
    if (!wire::ParseDatagram(data, len, &head, &body)) {
        MarkIgnored(journalNumber);
        return;
    }
    // The device a challenge or command names; sent to a device's address, only that device.
    auto target = [&]() -> std::optional<size_t> {
        const auto index = IndexOfMac(head.abyMac);
        if (!index || (addressed >= 0 && *index != static_cast<size_t>(addressed))) {
            return std::nullopt;
        }
        return index;
    };
    switch (head.byKind) {
        case wire::kSearch:
            if (head.wBodyLen != sizeof(wire::TSearchBody)) {
                break;
            }
            // A broadcast search goes to the whole fleet except devices with unicastOnly, which
            // answer only when their own address is searched. The MAC in the header plays no part
            // in a search.
            if (addressed < 0) {
                for (size_t i = 0; i < m_devices.size(); ++i) {
                    if (!FaultsOf(i).unicastOnly) {
                        AnswerSearch(i, head.dwSeq, ip, port, true);
                    }
                }
            } else {
                AnswerSearch(static_cast<size_t>(addressed), head.dwSeq, ip, port, false);
            }
            return;
        case wire::kChallenge: {
            const auto index = target();
            if (head.wBodyLen != 0 || !index) {
                break;
            }
            SimDevice& sim = m_devices[*index]->sim;
            wire::TChallengeBody challenge{};
            // Online is tested first, so an offline device issues no challenge.
            if (sim.Online() && sim.IssueChallenge(NowMs(), &challenge)) {
                Reply(*index, wire::kChallengeAck, head.dwSeq, &challenge, sizeof(challenge), ip,
                      port, 0);
            }
            return;
        }
        case wire::kCommand: {
            const auto index = target();
            if (!index) {
                break;
            }
            if (m_devices[*index]->sim.Online()) {
                HandleCommand(*index, head, body, head.wBodyLen, ip, port, journalNumber);
            }
            return;
        }
        default:
            break;
    }
    MarkIgnored(journalNumber);
}

void DiscoveryServer::AnswerSearch(size_t index, uint32_t seq, uint32_t ip, uint16_t port,
                                   bool spread) {
    const SimDevice& sim = m_devices[index]->sim;
    if (!sim.Online()) {
        return;
    }
    unsigned delay = 0;
    if (spread && m_settings.answerSpreadMs > 0) {
        // Drawn once per device, so all its records leave together, between 0 and answerSpreadMs
        // inclusive. The generator is seeded from the settings, so the same order of searches
        // draws the same delays.
        delay = std::uniform_int_distribution<unsigned>(0, m_settings.answerSpreadMs)(m_random);
    }
    const bool oversize = FaultsOf(index).oversizeFound;
    for (const TDevItem& item : sim.SearchRecords(NowMs())) {
        // With oversizeFound the item is followed by kOversizeExtra zero bytes, making the body
        // longer than one TDevItem.
        std::vector<uint8_t> body(sizeof(TDevItem) + (oversize ? kOversizeExtra : 0), 0);
        std::memcpy(body.data(), &item, sizeof(item));
        Reply(index, wire::kFound, seq, body.data(), body.size(), ip, port, delay);
    }
}

// Returns the time a delayed reply is due, or 0 when it was sent at once or dropped. Callers with
// something to do after the answer pass this on, so 0 has to mean that nothing is left to wait
// for. At time 1000 with delayMs 200 and an extra 50 the result is 1250.
uint64_t DiscoveryServer::Reply(size_t index, uint8_t kind, uint32_t seq, const void* body,
                                size_t bodyLen, uint32_t ip, uint16_t port, unsigned extraDelayMs) {
    const DiscoveryFaults& faults = FaultsOf(index);
    const uint64_t now = NowMs();
    const uint64_t at = now + faults.delayMs + extraDelayMs;
    if (faults.dropAnswers) {
        return 0;
    }
    // Shared, because the send action is copied into the timer and outlives this call. The MAC is
    // fixed now, unlike the sender's address.
    auto datagram = std::make_shared<std::vector<uint8_t>>();
    wire::BuildDatagram(kind, seq, m_devices[index]->sim.Settings().mac.data(), body, bodyLen,
                        datagram.get());
    const unsigned copies = 1 + faults.duplicates;
    // From the address the device has when the reply leaves.
    auto send = [this, index, datagram, copies, ip, port] {
        const uint32_t from = m_devices[index]->sim.Settings().ip;
        for (unsigned c = 0; c < copies; ++c) {
            if (m_settings.beforeSend) {
                // Called before each copy, on the sending thread and with m_mutex held, so a slow
                // hook holds up the whole fleet.
                m_settings.beforeSend();
            }
            m_socket.SendFrom(datagram->data(), datagram->size(), from, ip, port);
        }
    };
    if (at <= now) {
        send();
        return 0;
    }
    ScheduleForEpoch(index, at, send);
    return at;
}

uint64_t DiscoveryServer::SendAnswer(size_t index, uint32_t seq, uint32_t ackType,
                                     const void* payload, size_t payloadLen, uint32_t ip,
                                     uint16_t port) {
    // The vector starts zeroed and only the type is written at the front, so whatever else
    // TAnswerHead holds goes out as zero.
    std::vector<uint8_t> body(sizeof(wire::TAnswerHead) + payloadLen);
    std::memcpy(body.data(), &ackType, sizeof(ackType));
    std::memcpy(body.data() + sizeof(wire::TAnswerHead), payload, payloadLen);
    return Reply(index, wire::kAnswer, seq, body.data(), body.size(), ip, port, 0);
}

// This does not wake the loop. A caller on another thread must signal m_wake afterwards, or the
// action may run late.
void DiscoveryServer::Schedule(uint64_t atMs, std::function<void()> action) {
    m_timers.emplace(atMs, std::move(action));
}

// The epoch is read now and compared when the timer fires; on a mismatch the action is dropped
// without notice. This keeps replies, reports and boots from one run of a device out of the next.
void DiscoveryServer::ScheduleForEpoch(size_t index, uint64_t atMs, std::function<void()> action) {
    const uint64_t epoch = m_devices[index]->sim.Epoch();
    Schedule(atMs, [this, index, epoch, action = std::move(action)] {
        if (m_devices[index]->sim.Epoch() == epoch) {
            action();
        }
    });
}

void DiscoveryServer::StartReboot(size_t index, uint64_t atMs) {
    auto reboot = [this, index] {
        Slot& slot = *m_devices[index];
        SimDevice& sim = slot.sim;
        // Checked when the reboot really happens, not when it is asked for, so a package that
        // became busy during the delay is ended too. Clearing resumeBurn makes a later ReleaseBurn
        // return false.
        if (PackageBusy(slot.phase)) {
            // A reboot ends an upgrade that was not done: its fetch and reports are dropped.
            slot.phase = PackagePhase::Idle;
            slot.resumeBurn = nullptr;
            if (slot.gate) {
                slot.gate->Release();
            }
        }
        if (FaultsOf(index).neverReturns) {
            sim.StartReboot(false);  // and no boot follows
            return;
        }
        sim.StartReboot(FaultsOf(index).holdReboot);
        // Scheduled after the sim's own StartReboot call, so that the timer carries the epoch the
        // device has from then on.
        ScheduleForEpoch(index, NowMs() + m_settings.rebootMs,
                         [this, index] { m_devices[index]->sim.Boot(NowMs()); });
    };
    // After the answer that announced it, which may still wait for its delay.
    if (atMs == 0) {
        reboot();
    } else {
        // This is the same time as the answer's own timer, which was added earlier; the answer
        // goes first because equal times run in the order they were added.
        ScheduleForEpoch(index, atMs, reboot);
    }
}

// Changes only the address index; the caller applies the new address to the device afterwards.
// That order matters, since the old entry is found through the current settings. Returns false
// with nothing changed if the address is not loopback, is the broadcast address or belongs to
// another device, and true if the device already has it.
bool DiscoveryServer::MoveDevice(size_t index, uint32_t newIp) {
    if (!IsLoopbackIpv4(newIp) || newIp == m_broadcastIp) {
        return false;
    }
    const auto [it, added] = m_byIp.emplace(newIp, index);
    if (!added) {
        return it->second == index;
    }
    m_byIp.erase(m_devices[index]->sim.Settings().ip);
    return true;
}

void DiscoveryServer::HandleCommand(size_t index, const wire::THeader& head, const uint8_t* body,
                                    size_t bodyLen, uint32_t ip, uint16_t port,
                                    size_t journalNumber) {
    Slot& device = *m_devices[index];
    const DiscoveryFaults& faults = FaultsOf(index);
    // The length is checked before byCmd is read, so a body too short for a command head goes on
    // to the sim's own handling.
    if (bodyLen >= sizeof(wire::TCommandHead) && faults.ignorePackageCommand) {
        const uint8_t cmd = body[offsetof(wire::TCommandHead, byCmd)];
        if (cmd == wire::kCmdUpgrade || cmd == wire::kCmdImportCfg) {
            return;  // journaled, never answered
        }
    }
    CommandContext ctx;
    ctx.nowMs = NowMs();
    ctx.forceWrongPassword = faults.wrongPassword;
    ctx.packageAnswerCode = faults.packageAnswerCode;
    ctx.maxActivationRefusals = m_settings.maxActivationRefusals;
    // A device's own address does not count as taken, so setting the address it already has passes
    // this check.
    ctx.addressTaken = [this, index](uint32_t addr) {
        const auto it = m_byIp.find(addr);
        return addr == m_broadcastIp || (it != m_byIp.end() && it->second != index);
    };
    ctx.ipv6Taken = [this, index](const Ipv6Address& addr) {
        for (size_t j = 0; j < m_devices.size(); ++j) {
            const DeviceProfile& other = m_devices[j]->sim.Settings();
            if (j != index && other.hasIpv6 && other.ipv6 == addr) {
                return true;
            }
        }
        return false;
    };
    CommandOutcome out = device.sim.HandleCommand(head, body, bodyLen, ctx);
    if (!out.answer) {
        MarkIgnored(journalNumber);
        return;
    }
    if (out.then == Then::Move) {
        uint32_t newIp = 0;
        // Copied as bytes, which works whatever the field's alignment inside the struct.
        std::memcpy(&newIp,
                    reinterpret_cast<const uint8_t*>(&out.netPrm) + offsetof(TNetPrmInfo, dwIp),
                    sizeof(newIp));
        // The move comes before the answer is built, so that a failure can still change the code
        // the sender gets. The settings are applied only once the index has accepted the address.
        if (MoveDevice(index, newIp)) {
            device.sim.ApplyNetPrm(out.netPrm);
        } else {
            out.code = kCodeSameIp;  // something else on this machine holds the address
        }
    }
    TDevAck ack{};
    std::memcpy(ack.tMac.abyMac, device.sim.Settings().mac.data(), 6);
    ack.dwResult = out.code;
    const uint64_t answeredAt =
        SendAnswer(index, head.dwSeq, out.ackType, &ack, sizeof(ack), ip, port);
    // A refused command gets its answer but nothing follows from it.
    if (out.code != kCodeSuccess) {
        return;
    }
    switch (out.then) {
        case Then::Reboot:
            StartReboot(index, answeredAt);
            break;
        case Then::Restore: {
            auto restore = [this, index] {
                Slot& d = *m_devices[index];
                const uint32_t factoryIp = d.sim.Factory().ip;
                // Back to the factory address unless another device has taken it meanwhile.
                const bool keepAddress =
                    factoryIp != d.sim.Settings().ip && (!MoveDevice(index, factoryIp));
                // A copy and not a reference, because RestoreFactory comes before these values are
                // put back. A device that could not move keeps its address, mask and gateway, and
                // the index still matches it.
                const DeviceProfile current = d.sim.Settings();
                d.sim.RestoreFactory();
                if (keepAddress) {
                    TNetPrmInfo prm{};
                    prm.dwIp = current.ip;
                    prm.dwMask = current.mask;
                    prm.dwGateway = current.gateway;
                    d.sim.ApplyNetPrm(prm);
                }
            };
            if (answeredAt == 0) {
                restore();
            } else {
                ScheduleForEpoch(index, answeredAt, restore);
            }
            break;
        }
        case Then::Upgrade:
        case Then::Import:
            // A repeated command while a package is on its way or burning is taken in, but
            // the device goes on with the one it has.
            if (!PackageBusy(device.phase)) {
                // The command's sequence number and sender are kept with the fetch, so the later
                // progress and result reports go back to whoever sent the command.
                StartFetch(index, out.then == Then::Upgrade, out.ftp, head.dwSeq, ip, port);
            }
            break;
        default:
            break;
    }
}

}  // namespace devsim
