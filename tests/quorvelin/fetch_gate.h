#pragma once
// Holds the simulated devices' package fetches until the test lets them end: a delay the test
// releases, never one it times. The hook keeps the gate's state alive, so a fetch still waiting
// when the test ends is released by the gate's destruction and finds its state.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "devsim/discovery_server.h"

class CFetchGate {
public:
    CFetchGate() : m_state(std::make_shared<TState>()) {}
    ~CFetchGate() { Release(); }
    CFetchGate(const CFetchGate&) = delete;
    CFetchGate& operator=(const CFetchGate&) = delete;

    // For DiscoveryServer::SetFetchHook: waits for Release, then the fetch succeeds.
    devsim::FetchHook Hook() const {
        return [state = m_state](const devsim::FetchRequest&) {
            std::unique_lock guard(state->lock);
            state->wake.wait(guard, [&] { return state->open; });
            return true;
        };
    }
    void Release() {
        std::lock_guard guard(m_state->lock);
        m_state->open = true;
        m_state->wake.notify_all();
    }

private:
    struct TState {
        std::mutex lock;
        std::condition_variable wake;
        bool open = false;
    };
    std::shared_ptr<TState> m_state;
};
