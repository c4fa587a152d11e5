// The live relays: handshake driven by the stack's events, keep-alive timer, start and stop.
#include "rtsp/rtsp_relay.h"

#include <arpa/inet.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/relaylocks.h"
#include "rtsp/rtsp_api.h"
#include "rtsp/rtsp_stack.h"
#include "rtsp/rtsp_types.h"
#include "vopkit/osapi.h"

namespace {

// The period in force until RtspRelay_SetKeepAliveMs changes it, and again after a call with 0.
constexpr uint32_t kDefaultKeepAliveMs = 30000;
std::atomic<uint32_t> g_keepAliveMs{kDefaultKeepAliveMs};

// Relay states.
constexpr uint32_t kDescribeSent = 0;
constexpr uint32_t kSetupLaterToPlay = 1;  // a later SETUP; an error reply still leads to PLAY
constexpr uint32_t kSetupFirst = 2;
constexpr uint32_t kTeardownSent = 5;
constexpr uint32_t kPlaySent = 4;
// These numbers are what RtspRelay_VideoState and RtspRelay_MetaState return, so changing one
// changes what callers see. State 3 has no constant here; it only comes from the marks in
// PlanTracks.
constexpr uint32_t kIdle = 6;

// Signalled by stop; the waiter thread of a video relay ends on it and reports its end.
class RelayWaiter {
public:
    void Start() {
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate covers a stop that comes before this thread starts waiting: m_stop is
            // already true, so the wait returns at once and no wake-up is lost. It also ignores
            // spurious wake-ups.
            m_cv.wait(lock, [this] { return m_stop; });
        });
    }
    // A second call does no harm, because the thread is no longer joinable. m_stop is not set
    // back, so an object serves one start and one stop.
    void StopAndJoin() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};

// Built by StartRelay without a lock; once in the table it is read and changed under that kind's
// lock. StopRelay takes it out again and then owns it alone.
struct TRelay {
    TTimerNode* keepAlive = nullptr;  // the keep-alive timer; null when none
    uint32_t handle = 0;
    TRsRelayTarget target{};
    char url[RTSP_TEXT_LEN] = {};
    uint8_t nextTrack = 0;
    uint16_t trackCount = 0;
    // Read with nextTrack after its increment, which is then at least 2, so entries 0 and 1 are
    // not used and the array needs two more than the media count.
    std::array<uint8_t, RTSP_MEDIA_MAX + 2> marks{};
    std::array<uint16_t, RTSP_MEDIA_MAX> channels{};
    std::array<std::array<char, RTSP_TEXT_LEN>, RTSP_MEDIA_MAX> trackUrls{};
    uint32_t state = kIdle;
    std::unique_ptr<RelayWaiter> waiter;  // video relays only
};

// One kind of relay: its table, its lock and where it differs from the other kind.
struct RelayKind {
    bool meta;
    // A function and not a stored pointer, because the lock may not exist: each user asks anew and
    // must handle null.
    std::mutex* (*lock)();
    std::map<uint32_t, std::unique_ptr<TRelay>> table;  // guarded by *lock()
};

// The static object gives the table an address that stays valid, which matters because StartRelay
// hands it to the timer as the user pointer of KeepAliveProc.
RelayKind& VideoKind() {
    static RelayKind kind{false, &RelayLocks_Video, {}};
    return kind;
}
RelayKind& MetaKind() {
    static RelayKind kind{true, &RelayLocks_Meta, {}};
    return kind;
}

// A track's request URL: an absolute control URL as it is, else the relay URL, "/" and it.
std::string TrackUrl(const TRelay& r, uint8_t track) {
    const char* control = r.trackUrls[track].data();
    if (std::strncmp(control, "rtsp://", 7) == 0) {
        return control;
    }
    return std::string(r.url) + "/" + control;
}

// Packs the usable media of the description into tracks 0, 1, 2 and so on, without gaps, and
// clears what an earlier DESCRIBE reply left. It sends nothing; HandleEvent walks the plan one
// SETUP at a time.
void PlanTracks(const RelayKind& kind, TRelay& r, const TRsDescribeInfo& info) {
    r.nextTrack = 0;
    r.trackCount = 0;
    r.marks.fill(0);
    r.channels.fill(0);
    for (auto& u : r.trackUrls) {
        u.fill('\0');
    }
    // The state after a later SETUP, by the position of the medium that wrote it.
    const uint8_t marks[RTSP_MEDIA_MAX] = {static_cast<uint8_t>(kind.meta ? 3 : 2), 3, 1, 3};
    const uint32_t count = info.mediaCount < RTSP_MEDIA_MAX ? info.mediaCount : RTSP_MEDIA_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const TRsDescribeMedia& m = info.media[i];
        if (m.mediaType == RTSP_MEDIA_NONE) {
            // A medium of no known type is not set up at all.
            continue;
        }
        const uint16_t p = r.trackCount++;
        // The array was zeroed above and its last byte is not written, so the text stays
        // terminated; a longer control URL is cut.
        std::strncpy(r.trackUrls[p].data(), m.controlUrl, RTSP_TEXT_LEN - 1);
        // Track p gets the even channel 2p, and RsMediaFrame turns it back into a socket index
        // with channel / 2. Track 1 thus uses channel 2 and the target entry 1, so the packed
        // track order has to match the order in which the target was filled.
        r.channels[p] = static_cast<uint16_t>(2 * p);
        // The value goes by the medium's place i in the description, the slot by its packed track
        // p. If medium 0 has no known type, medium 1 becomes track 0 and writes marks[1], which is
        // 3, into slot 2.
        r.marks[p + 2] = marks[i];
    }
}

// One step of the handshake, run with the table lock held. Each reply triggers the next request,
// and a request that cannot be sent leaves the relay idle but still in the table until it is
// stopped.
void HandleEvent(const RelayKind& kind, TRelay& r, const TRsEvent& ev, const void* payload,
                 uint32_t length) {
    switch (ev.event) {
        case RTSP_EVENT_DESCRIBE_RSP: {
            // Set first, so that each early return below leaves the relay idle.
            r.state = kIdle;
            if (payload == nullptr || length != sizeof(TRsDescribeInfo)) {
                TraceError("%s", "RTSP 回传参数错误！");
                return;
            }
            TRsDescribeInfo info;
            std::memcpy(&info, payload, sizeof(info));
            PlanTracks(kind, r, info);
            if (r.trackCount == 0) {
                return;
            }
            // Track 0 is requested right here, so the next SETUP reply continues with track 1.
            r.nextTrack = 1;
            if (rtsp_send_setup(r.handle, TrackUrl(r, 0).c_str(), r.channels[0]) == RTSP_OK) {
                r.state = kSetupFirst;
            }
            return;
        }
        case RTSP_EVENT_SETUP_RSP:
            if (r.nextTrack < r.trackCount) {
                const uint8_t track = r.nextTrack++;
                const bool sent = rtsp_send_setup(r.handle, TrackUrl(r, track).c_str(),
                                                  r.channels[track]) == RTSP_OK;
                // nextTrack has already moved on, so the state is the mark written by the track
                // before the one just requested. A video relay with four known media goes through
                // 2, 2, 3, 1 and then 4 for PLAY.
                r.state = sent ? r.marks[r.nextTrack] : kIdle;
            } else {
                r.state = rtsp_send_play(r.handle, &r.target) == RTSP_OK ? kPlaySent : kIdle;
            }
            return;
        case RTSP_EVENT_STATUS_ERR:
            // In this state a refused SETUP does not end the relay: PLAY is sent for the tracks
            // set up so far. In other states a video relay sends TEARDOWN, while a metadata relay
            // keeps its state and sends nothing.
            if (r.state == kSetupLaterToPlay) {
                r.state = kIdle;
                if (rtsp_send_play(r.handle, &r.target) == RTSP_OK) {
                    r.state = kPlaySent;
                }
            } else if (!kind.meta) {
                r.state = rtsp_send_teardown(r.handle) == RTSP_OK ? kTeardownSent : kIdle;
            }
            return;
        case RTSP_EVENT_DESCRIBE_AUTH:
            r.state = kIdle;
            // Repeats DESCRIBE with the relay's own URL and passes the event's extra value on to
            // the stack.
            if (rtsp_send_describe(r.handle, r.url, ev.extra) == RTSP_OK) {
                r.state = kDescribeSent;
            }
            return;
        default:
            // Other events, a broken link among them, only mark the relay idle. Its timer and
            // table entry remain until stop.
            r.state = kIdle;
            return;
    }
}

// Looks in one kind's table; true when the handle had a relay there.
bool DispatchTo(RelayKind& kind, const TRsEvent& ev, const void* payload, uint32_t length) {
    std::mutex* lock = kind.lock();
    if (lock == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(*lock);
    const auto it = kind.table.find(ev.handle);
    if (it == kind.table.end()) {
        return false;
    }
    HandleEvent(kind, *it->second, ev, payload, length);
    return true;
}

// The stack's one callback serves both kinds, so that video and metadata relays can run at the
// same time; a handle has a relay in at most one table.
void RelayEventEntry(TRsEvent ev, void* payload, uint32_t length, uint32_t) {
    if (!DispatchTo(VideoKind(), ev, payload, length)) {
        DispatchTo(MetaKind(), ev, payload, length);
    }
}

// Runs on the timer thread: sends GET_PARAMETER on the relays of the fired timer and sets it
// again. Stop deletes a relay's timer before it closes the session, and a deletion waits for a
// running timer procedure, so no keep-alive reaches a stopped relay's session.
int KeepAliveProc(TTimerNode* node, void* user) {
    RelayKind& kind = *static_cast<RelayKind*>(user);
    std::vector<uint32_t> handles;
    // Handles are collected under the lock and used after it is released. The stack's callback
    // takes this lock while it holds a session's lock, so calling the stack from inside could take
    // the two in the opposite order.
    if (std::mutex* lock = kind.lock(); lock != nullptr) {
        std::lock_guard<std::mutex> guard(*lock);
        for (const auto& [handle, relay] : kind.table) {
            if (relay->keepAlive == node) {
                handles.push_back(handle);
            }
        }
    }
    // No relay owns this timer any more, so it is not set again.
    if (handles.empty()) {
        return 0;
    }
    // The period is read at each firing, so a changed value also reaches running relays from their
    // next firing on.
    OsApi_TimerSet(node, g_keepAliveMs.load(), &KeepAliveProc, user);
    for (const uint32_t h : handles) {
        rtsp_send_getparm(h);
    }
    return 0;
}

void FillVideoTarget(TRsRelayTarget& t, const TRelayPorts& p) {
    t.rtpPort[0] = p.videoRtp;
    t.rtcpPort[0] = p.videoRtcp;
    t.address[0] = p.localAddress;
    t.rtpPort[1] = p.audioRtp;
    t.rtcpPort[1] = p.audioRtcp;
    t.address[1] = p.localAddress;
    // Without a third port, entry 2 keeps its initial value.
    if (p.thirdRtp != 0) {
        t.rtpPort[2] = p.thirdRtp;
        t.rtcpPort[2] = p.thirdRtcp;
        t.address[2] = p.localAddress;
    }
}

// Fills the entries without gaps, so an entry's index depends on which media are wanted. With
// video, audio and third port the metadata is entry 3; with none of them it is entry 0.
void FillMetaTarget(TRsRelayTarget& t, const TRelayPorts& p, const char* url, bool alsoMedia) {
    int n = 0;
    const auto add = [&](uint16_t rtp, uint16_t rtcp) {
        t.rtpPort[n] = rtp;
        t.rtcpPort[n] = rtcp;
        t.address[n] = p.localAddress;
        ++n;
    };
    if (alsoMedia) {
        add(p.videoRtp, p.videoRtcp);
    }
    if (std::strstr(url, "audio") != nullptr) {
        add(p.audioRtp, p.audioRtcp);
    }
    if (p.thirdRtp != 0) {
        add(p.thirdRtp, p.thirdRtcp);
    }
    // Metadata has no port field of its own: its pair lies 4 and 5 above the audio RTP port, so
    // audioRtp 5000 gives 5004 and 5005.
    add(static_cast<uint16_t>(p.audioRtp + 4), static_cast<uint16_t>(p.audioRtp + 5));
}

void StopRelay(RelayKind& kind, uint32_t handle) {
    std::unique_ptr<TRelay> relay;
    if (std::mutex* lock = kind.lock(); lock != nullptr) {
        std::lock_guard<std::mutex> guard(*lock);
        const auto it = kind.table.find(handle);
        if (it == kind.table.end()) {
            return;
        }
        // Taking the relay out under the lock makes one caller its sole owner: a second stop of
        // the same handle finds nothing, and later events no longer reach it.
        relay = std::move(it->second);
        kind.table.erase(it);
    } else {
        return;
    }
    if (relay->keepAlive != nullptr) {
        // Must run without the table lock: the deletion waits for a running KeepAliveProc, which
        // itself needs that lock, so holding it here would deadlock.
        OsApi_TimerDelete(relay->keepAlive);
        relay->keepAlive = nullptr;
    }
    if (relay->waiter) {
        // The thread has to be joined before the relay is destroyed, since destroying a joinable
        // std::thread ends the program.
        relay->waiter->StopAndJoin();
    }
    rtsp_send_teardown(handle);
    rtsp_close_session(handle);
}

bool StartRelay(RelayKind& kind, uint32_t deviceAddress, uint16_t port, const TRelayPorts& ports,
                const char* user, const char* password, const char* url, uint8_t alsoMedia,
                uint32_t* handle) {
    uint32_t h = RTSP_MAX_SESSION;
    const int opened = rtsp_open_session(&h, htonl(deviceAddress), port);
    // Written before the result is checked; the start value RTSP_MAX_SESSION stays unless the open
    // sets another.
    if (handle != nullptr) {
        *handle = h;
    }
    if (opened != RTSP_OK) {
        return false;
    }
    auto relay = std::make_unique<TRelay>();
    relay->handle = h;
    // The null test has to come before strlen, and a length below the array size leaves room for
    // the terminator that strcpy writes. From here on each failure must also close the session.
    if (url == nullptr || std::strlen(url) >= sizeof(relay->url) ||
        rtsp_set_auth(h, user != nullptr ? user : "", password != nullptr ? password : "") !=
            RTSP_OK) {
        rtsp_close_session(h);
        return false;
    }
    std::strcpy(relay->url, url);
    if (kind.meta) {
        FillMetaTarget(relay->target, ports, url, alsoMedia != 0);
    } else {
        FillVideoTarget(relay->target, ports);
        relay->waiter = std::make_unique<RelayWaiter>();
        relay->waiter->Start();
    }
    rtsp_set_callback(&RelayEventEntry);
    std::mutex* lock = kind.lock();
    if (lock == nullptr) {
        if (relay->waiter) {
            relay->waiter->StopAndJoin();
        }
        rtsp_close_session(h);
        return false;
    }
    TTimerNode* timer = nullptr;
    if (OsApi_TimerNew(&timer) != OSAPI_OK) {
        // A missing timer does not fail the start; the relay then runs without keep-alive.
        TraceError("RTSP relay %u: no keep-alive timer", h);
        timer = nullptr;
    }
    {
        // The DESCRIBE reply may come before the send returns: the relay is in the table and in
        // state "DESCRIBE sent" first.
        std::lock_guard<std::mutex> guard(*lock);
        relay->state = kDescribeSent;
        relay->keepAlive = timer;
        kind.table[h] = std::move(relay);
    }
    if (rtsp_send_describe(h, url, 0) != RTSP_OK) {
        // The table owns the relay by now, so StopRelay does the whole clean-up: timer, waiter
        // thread and session.
        StopRelay(kind, h);
        return false;
    }
    if (timer != nullptr) {
        // Set only after DESCRIBE went out, so the first GET_PARAMETER comes one full period
        // later.
        OsApi_TimerSet(timer, g_keepAliveMs.load(), &KeepAliveProc, &kind);
    }
    return true;
}

void StopAllOf(RelayKind& kind) {
    // StopRelay takes the same lock and erases from the table, so the handles are copied first. A
    // relay started after the copy is not stopped by this pass.
    std::vector<uint32_t> handles;
    if (std::mutex* lock = kind.lock(); lock != nullptr) {
        std::lock_guard<std::mutex> guard(*lock);
        for (const auto& entry : kind.table) {
            handles.push_back(entry.first);
        }
    }
    for (const uint32_t h : handles) {
        StopRelay(kind, h);
    }
}

// A missing lock and an unknown handle both give -1.
int StateOf(RelayKind& kind, uint32_t handle) {
    std::mutex* lock = kind.lock();
    if (lock == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(*lock);
    const auto it = kind.table.find(handle);
    return it == kind.table.end() ? -1 : static_cast<int>(it->second->state);
}

}  // namespace

bool CRtspWrapper::Start(uint32_t deviceAddress, uint16_t port, const TRelayPorts& ports,
                         const char* user, const char* password, const char* url,
                         uint32_t* handle) {
    // The 0 stands for alsoMedia, which is read only for metadata relays.
    return StartRelay(VideoKind(), deviceAddress, port, ports, user, password, url, 0, handle);
}

void CRtspWrapper::Stop(uint32_t handle) {
    StopRelay(VideoKind(), handle);
}

bool CRtspWrapperMeta::Start(uint32_t deviceAddress, uint16_t port, const TRelayPorts& ports,
                             const char* user, const char* password, const char* url,
                             uint8_t alsoMedia, uint32_t* handle) {
    return StartRelay(MetaKind(), deviceAddress, port, ports, user, password, url, alsoMedia,
                      handle);
}

void CRtspWrapperMeta::Stop(uint32_t handle) {
    StopRelay(MetaKind(), handle);
}

void RtspRelay_StopAll() {
    StopAllOf(VideoKind());
    StopAllOf(MetaKind());
}

void RtspRelay_SetKeepAliveMs(uint32_t ms) {
    // Zero brings back the default, so the timer is not set with a period of 0.
    g_keepAliveMs.store(ms == 0 ? kDefaultKeepAliveMs : ms);
}

uint32_t RtspRelay_KeepAliveMs() {
    return g_keepAliveMs.load();
}

int RtspRelay_VideoState(uint32_t handle) {
    return StateOf(VideoKind(), handle);
}

int RtspRelay_MetaState(uint32_t handle) {
    return StateOf(MetaKind(), handle);
}
