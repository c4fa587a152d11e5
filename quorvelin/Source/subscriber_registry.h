#pragma once
// The subscriber registry: for each device window message, the windows that want it, in the
// order they subscribed. Broadcasts come from worker threads; subscribing and unsubscribing
// come from the UI thread, also from inside a handler of a running broadcast.
#include <compat/msg_target.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CSubscriberRegistry {
public:
    // Adds target to the list of msg unless it is already there; a null target is ignored.
    void SubscribeMsg(compat::CMsgTarget* target, uint16_t msg);

    // Removes target from the list of msg; an emptied list leaves the map. Unknown messages and
    // targets are ignored.
    void UnsubscribeMsg(uint16_t msg, compat::CMsgTarget* target);

    // Drops every list.
    void ClearSubscriptions();

    // Sends msg synchronously to every target subscribed to it, oldest subscription first, and
    // returns after the last one has handled it. No lock is held while sending, so a handler
    // may subscribe or unsubscribe.
    void BroadcastMsg(uint16_t msg, uintptr_t wParam, intptr_t lParam);

    // Number of messages that have at least one subscriber.
    std::size_t MessageCount() const;

private:
    mutable std::mutex m_lock;  // guards m_subscribers and all its lists
    std::map<uint16_t, std::vector<compat::CMsgTarget*>> m_subscribers;
};
