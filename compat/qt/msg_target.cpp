// Numbered window messages and timers on Qt objects.
#include "compat/msg_target.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace compat {
namespace {

// Live targets. A target is in the table from the start of its constructor's body to the start
// of its destructor, so a pointer found here under the lock is a living object.
std::mutex g_liveLock;
std::unordered_set<const CMsgTarget*> g_live;

// Waiting cross-thread sends and the gate. One condition variable serves all waiters, which
// lets closing the gate release every one of them.
std::mutex g_sendLock;
std::condition_variable g_sendDone;
std::atomic<bool> g_gateClosed{false};

// Result slot of one cross-thread send, shared by the waiting sender and the queued event.
// A sender released by the gate abandons its call: its arguments may point into its stack, so
// the queued event must then never run. A call already running holds its sender until it ends.
struct SendCall {
    bool done = false;
    bool running = false;
    bool abandoned = false;
    intptr_t result = 0;
};

// Owned by the queued event. Whether the event is handled or dropped unhandled (its target
// was destroyed first), destroying it marks the call done and wakes the sender.
class SendTicket {
public:
    explicit SendTicket(std::shared_ptr<SendCall> call) : m_call(std::move(call)) {}
    ~SendTicket() { Finish(0, false); }
    SendTicket(const SendTicket&) = delete;
    SendTicket& operator=(const SendTicket&) = delete;

    // Whether the call may still run; marks it running when it may.
    bool Start() {
        std::lock_guard lock(g_sendLock);
        if (m_call->abandoned) {
            return false;
        }
        m_call->running = true;
        return true;
    }

    void Finish(intptr_t result, bool handled) {
        std::lock_guard lock(g_sendLock);
        if (m_call->done) {
            return;
        }
        if (handled) {
            m_call->result = result;
        }
        m_call->done = true;
        g_sendDone.notify_all();
    }

private:
    std::shared_ptr<SendCall> m_call;
};

// Qt's event queue synchronises with locks inside Qt that ThreadSanitizer does not see, Qt not
// being built with it. These tell it what the queue guarantees: whatever the poster wrote before
// queuing an event happens before the event is handled or dropped.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
void QueueHandOver(QEvent* ev) {
    __tsan_release(ev);
}
void QueueTakeOver(QEvent* ev) {
    __tsan_acquire(ev);
}
#else
void QueueHandOver(QEvent*) {}
void QueueTakeOver(QEvent*) {}
#endif

const QEvent::Type kMsgEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// One queued message; carries a ticket when a sender waits for its result.
class MsgEvent : public QEvent {
public:
    MsgEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::unique_ptr<SendTicket> ticket)
        : QEvent(kMsgEventType),
          m_msg(msg),
          m_wParam(wParam),
          m_lParam(lParam),
          m_ticket(std::move(ticket)) {}
    ~MsgEvent() override { QueueTakeOver(this); }
    MsgEvent(const MsgEvent&) = delete;
    MsgEvent& operator=(const MsgEvent&) = delete;

    void Deliver(CMsgTarget* target) {
        if (m_ticket && !m_ticket->Start()) {
            return;  // the sender has gone: its arguments are no longer valid
        }
        const intptr_t result = target->OnMessage(m_msg, m_wParam, m_lParam);
        if (m_ticket) {
            m_ticket->Finish(result, true);
        }
    }

private:
    uint32_t m_msg;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    std::unique_ptr<SendTicket> m_ticket;
};

// Looks the target up and, when it lives, either reports that the caller is on its thread or
// queues the event to it. Queuing happens under the table lock, so the target cannot be
// destroyed in between; Qt drops events still queued to an object when it is destroyed.
// A send from another thread is refused while the gate is closed.
enum class Route { Gone, Direct, Queued };

Route RouteTo(CMsgTarget* target, std::unique_ptr<MsgEvent>& ev, bool isSend) {
    std::lock_guard lock(g_liveLock);
    if (target == nullptr || g_live.count(target) == 0) {
        return Route::Gone;
    }
    if (isSend && target->thread() == QThread::currentThread()) {
        return Route::Direct;
    }
    if (isSend && g_gateClosed.load()) {
        return Route::Gone;
    }
    QueueHandOver(ev.get());
    QCoreApplication::postEvent(target, ev.release());
    return Route::Queued;
}

}  // namespace

CMsgTarget::CMsgTarget(QObject* parent) : QObject(parent) {
    std::lock_guard lock(g_liveLock);
    g_live.insert(this);
}

CMsgTarget::~CMsgTarget() {
    std::lock_guard lock(g_liveLock);
    g_live.erase(this);
}

intptr_t CMsgTarget::OnMessage(uint32_t, uintptr_t, intptr_t) {
    return 0;
}

void CMsgTarget::OnTimer(uint32_t) {}

bool CMsgTarget::SetTimer(uint32_t id, int ms) {
    KillTimer(id);
    const int qtId = startTimer(ms);
    if (qtId == 0) {
        return false;
    }
    m_timers[id] = qtId;
    return true;
}

bool CMsgTarget::KillTimer(uint32_t id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return false;
    }
    killTimer(it->second);
    m_timers.erase(it);
    return true;
}

bool CMsgTarget::event(QEvent* e) {
    QueueTakeOver(e);
    if (e->type() == kMsgEventType) {
        static_cast<MsgEvent*>(e)->Deliver(this);
        return true;
    }
    return QObject::event(e);
}

void CMsgTarget::timerEvent(QTimerEvent* e) {
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == e->timerId()) {
            OnTimer(id);
            return;
        }
    }
    QObject::timerEvent(e);
}

intptr_t SendMessageTo(CMsgTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    auto call = std::make_shared<SendCall>();
    auto ev = std::make_unique<MsgEvent>(msg, wParam, lParam, std::make_unique<SendTicket>(call));
    switch (RouteTo(target, ev, true)) {
        case Route::Gone:
            return 0;
        case Route::Direct:
            // The target lives on this thread, so it cannot be destroyed during the call.
            return target->OnMessage(msg, wParam, lParam);
        case Route::Queued:
            break;
    }
    std::unique_lock lock(g_sendLock);
    g_sendDone.wait(lock, [&] { return call->done || (g_gateClosed.load() && !call->running); });
    if (!call->done) {
        call->abandoned = true;
        return 0;
    }
    return call->result;
}

bool PostMessageTo(CMsgTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    auto ev = std::make_unique<MsgEvent>(msg, wParam, lParam, nullptr);
    return RouteTo(target, ev, false) == Route::Queued;
}

void CloseMessageGate() {
    std::lock_guard lock(g_sendLock);
    g_gateClosed.store(true);
    g_sendDone.notify_all();
}

void OpenMessageGate() {
    std::lock_guard lock(g_sendLock);
    g_gateClosed.store(false);
}

}  // namespace compat
