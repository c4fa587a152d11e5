// A window's subscription to one device answer message.
#include "ack_subscription.h"

#include <compat/msg_target.h>

#include <utility>

#include "quorvelinapp.h"

// Receives the message for the handler on the thread it was made on.
class CAckSubscription::CTarget : public compat::CMsgTarget {
public:
    CTarget(uint16_t msg, Handler handler) : m_nMsg(msg), m_fnHandler(std::move(handler)) {}

    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        if (msg == m_nMsg && m_fnHandler) {
            m_fnHandler(wParam, lParam);
        }
        return 0;
    }

private:
    uint16_t m_nMsg;
    Handler m_fnHandler;
};

CAckSubscription::CAckSubscription(uint16_t msg, Handler handler)
    : m_nMsg(msg), m_pTarget(std::make_unique<CTarget>(msg, std::move(handler))) {}

CAckSubscription::~CAckSubscription() {
    Unsubscribe();
}

void CAckSubscription::Subscribe() {
    theApp.SubscribeMsg(m_pTarget.get(), m_nMsg);
    m_bSubscribed = true;
}

void CAckSubscription::Unsubscribe() {
    if (m_bSubscribed) {
        theApp.UnsubscribeMsg(m_nMsg, m_pTarget.get());
        m_bSubscribed = false;
    }
}
