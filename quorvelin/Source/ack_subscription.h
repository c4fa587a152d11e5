#pragma once
// A window's subscription to one device answer message (a number of the subscriber registry):
// while it is subscribed, every broadcast of the message reaches the handler on the UI thread.
// A dialog subscribes when it sends its command and unsubscribes on the matching answer or when
// it ends; destruction unsubscribes too.
#include <cstdint>
#include <functional>
#include <memory>

class CAckSubscription {
public:
    using Handler = std::function<void(uintptr_t wParam, intptr_t lParam)>;

    // Made on the UI thread; the handler runs there.
    CAckSubscription(uint16_t msg, Handler handler);
    ~CAckSubscription();
    CAckSubscription(const CAckSubscription&) = delete;
    CAckSubscription& operator=(const CAckSubscription&) = delete;

    void Subscribe();
    // Does nothing while not subscribed.
    void Unsubscribe();
    bool IsSubscribed() const { return m_bSubscribed; }

private:
    class CTarget;

    uint16_t m_nMsg;
    std::unique_ptr<CTarget> m_pTarget;
    bool m_bSubscribed = false;
};
