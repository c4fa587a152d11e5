#include "src/jovapphold.h"

#include <poll.h>

#include "compat/socket.h"
#include "jov/jovapp.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"

namespace {

// The gate word: the number of holds in its low bits, this bit once the gate is closed.
constexpr uint32_t kGateClosed = 0x80000000u;

// How long an ending application's task waits for a blocked poster between drains.
constexpr int64_t kDrainPollMs = 1;

std::atomic_ref<uint32_t> GateOf(CApp& app) {
    return std::atomic_ref<uint32_t>(app.m_dwPostGate);
}

}  // namespace

CJovAppHold::CJovAppHold(uint32_t appId) {
    CApp* app = JovCtx().FindApp(appId);
    if (app == nullptr) {
        return;
    }
    if ((GateOf(*app).fetch_add(1, std::memory_order_acq_rel) & kGateClosed) != 0) {
        GateOf(*app).fetch_sub(1, std::memory_order_release);
        return;
    }
    m_pApp = app;
}

CJovAppHold::~CJovAppHold() {
    if (m_pApp == nullptr) {
        return;
    }
    // The last hold of a closing gate wakes the waiting QuitApp.
    std::atomic_ref<uint32_t> gate = GateOf(*m_pApp);
    if (gate.fetch_sub(1, std::memory_order_acq_rel) == (kGateClosed | 1)) {
        gate.notify_all();
    }
}

void JovAppGateOpen(CApp& app) {
    GateOf(app).fetch_and(~kGateClosed, std::memory_order_acq_rel);
}

void JovAppGateClose(CApp& app, MAILBOXID drainEnd) {
    std::atomic_ref<uint32_t> gate = GateOf(app);
    uint32_t word = gate.fetch_or(kGateClosed, std::memory_order_acq_rel) | kGateClosed;
    while (word != kGateClosed) {
        if (drainEnd != 0) {
            JovDrainMailbox(drainEnd);
            compat::PollOne(static_cast<int>(drainEnd), POLLIN, kDrainPollMs);
        } else {
            gate.wait(word, std::memory_order_acquire);
        }
        word = gate.load(std::memory_order_acquire);
    }
}
