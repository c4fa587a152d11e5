// The subscriber registry.
#include "subscriber_registry.h"

#include <algorithm>

namespace {

// Lists grow in blocks of this many entries.
constexpr std::size_t kGrowBlock = 10;

}  // namespace

void CSubscriberRegistry::SubscribeMsg(compat::CMsgTarget* target, uint16_t msg) {
    if (target == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    auto& list = m_subscribers[msg];
    if (std::find(list.begin(), list.end(), target) != list.end()) {
        return;
    }
    // Room is requested ten entries at a time: the first subscription reserves for 10, and one
    // that finds 10 entries filling the capacity reserves for 20.
    if (list.size() == list.capacity()) {
        list.reserve(list.size() + kGrowBlock);
    }
    list.push_back(target);
}

void CSubscriberRegistry::UnsubscribeMsg(uint16_t msg, compat::CMsgTarget* target) {
    std::lock_guard lock(m_lock);
    const auto entry = m_subscribers.find(msg);
    if (entry == m_subscribers.end()) {
        return;
    }
    auto& list = entry->second;
    const auto it = std::find(list.begin(), list.end(), target);
    if (it == list.end()) {
        return;
    }
    list.erase(it);
    // MessageCount reports the size of the map, so an empty list must not stay behind. The
    // reference list is dead after this erase.
    if (list.empty()) {
        m_subscribers.erase(entry);
    }
}

void CSubscriberRegistry::ClearSubscriptions() {
    std::lock_guard lock(m_lock);
    m_subscribers.clear();
}

void CSubscriberRegistry::BroadcastMsg(uint16_t msg, uintptr_t wParam, intptr_t lParam) {
    // The targets are copied under the lock and sent to without it, because a handler that
    // subscribes would otherwise wait for the lock or change the list being walked. A target
    // unsubscribed during the broadcast therefore still gets this message, and one added meanwhile
    // does not.
    std::vector<compat::CMsgTarget*> targets;
    {
        std::lock_guard lock(m_lock);
        const auto entry = m_subscribers.find(msg);
        if (entry == m_subscribers.end()) {
            return;
        }
        targets = entry->second;
    }
    // A target destroyed since it subscribed is skipped by the send itself.
    for (compat::CMsgTarget* target : targets) {
        compat::SendMessageTo(target, msg, wParam, lParam);
    }
}

std::size_t CSubscriberRegistry::MessageCount() const {
    std::lock_guard lock(m_lock);
    return m_subscribers.size();
}
