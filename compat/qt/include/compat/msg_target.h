#pragma once
// Numbered window messages and timers on Qt objects.
//
// A CMsgTarget lives on one thread (normally the UI thread). SendMessageTo calls its OnMessage
// directly when called on that thread and otherwise queues the call and waits for the result,
// like a Win32 cross-thread send. PostMessageTo only queues. Every target registers itself in a
// locked table while it exists, so a send or post to a destroyed target returns 0 instead of
// touching freed memory.
#include <QObject>

#include <cstdint>
#include <map>

namespace compat {

class CMsgTarget : public QObject {
public:
    explicit CMsgTarget(QObject* parent = nullptr);
    ~CMsgTarget() override;

    CMsgTarget(const CMsgTarget&) = delete;
    CMsgTarget& operator=(const CMsgTarget&) = delete;

    // Handles one numbered message on the target's thread. The default handles nothing.
    virtual intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    // Called on the target's thread each time the timer with this id elapses.
    virtual void OnTimer(uint32_t id);

    // Starts timer id with period ms; a timer already running with the same id is replaced.
    // Call on the target's thread. False when Qt could not start the timer.
    bool SetTimer(uint32_t id, int ms);

    // Stops timer id. False when no such timer runs. Call on the target's thread.
    bool KillTimer(uint32_t id);

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    std::map<uint32_t, int> m_timers;  // timer id given by the caller -> Qt's timer id
};

// Synchronous send. On the target's thread: a direct call. From any other thread: the call is
// queued to the target's thread and this thread waits for the handler's result. Returns 0 when
// the target does not exist (any more), when it is destroyed before handling the message, or,
// for calls from other threads, when the message gate is closed (also while waiting).
intptr_t SendMessageTo(CMsgTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// Queues the message to the target's thread and returns at once. False when the target does
// not exist.
bool PostMessageTo(CMsgTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// Closes the message gate: sends from threads other than the target's return 0 at once, and
// those already waiting are released with 0. Shutdown closes it before joining worker threads,
// so the UI thread never waits for a thread that is blocked sending to it.
void CloseMessageGate();

// Opens the gate again (a new run of the event loop in the same process).
void OpenMessageGate();

}  // namespace compat
