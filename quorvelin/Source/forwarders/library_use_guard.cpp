// Use counting around library calls, and waiting for the calls that may have seen a library
// before it is closed.
#include "forwarders/library_use_guard.h"

#include <algorithm>
#include <vector>

namespace {

// The guards whose counted calls the current thread is inside, innermost last.
thread_local std::vector<const CLibraryUseGuard*> t_insideGuards;

}  // namespace

CLibraryUseGuard::CUse::CUse(CLibraryUseGuard& guard) : m_guard(guard) {
    // Count first, then look at the gate and the handles (all sequentially consistent): a closer
    // that took the library out of reach and then switched the counters either waits for this
    // count, or this call sees the closed state. A count made in a counter that was switched away
    // meanwhile is taken back and made again in the current one.
    for (;;) {
        const uint32_t epoch = m_guard.m_nEpoch.load();
        m_nSlot = epoch & 1U;
        m_guard.m_nUses[m_nSlot].fetch_add(1);
        if (m_guard.m_nEpoch.load() == epoch) {
            break;
        }
        m_guard.Leave(m_nSlot);
    }
    if (m_guard.m_bShut.load()) {
        m_guard.Leave(m_nSlot);
        return;
    }
    m_bAdmitted = true;
    t_insideGuards.push_back(&m_guard);
}

CLibraryUseGuard::CUse::~CUse() {
    if (!m_bAdmitted) {
        return;
    }
    const auto it = std::find(t_insideGuards.rbegin(), t_insideGuards.rend(), &m_guard);
    if (it != t_insideGuards.rend()) {
        t_insideGuards.erase(std::next(it).base());
    }
    m_guard.Leave(m_nSlot);
}

void CLibraryUseGuard::Leave(uint32_t slot) {
    if (m_nUses[slot].fetch_sub(1) == 1) {
        m_nUses[slot].notify_all();
    }
}

void CLibraryUseGuard::Shut() {
    m_bShut.store(true);
}

void CLibraryUseGuard::Reopen() {
    m_bShut.store(false);
}

bool CLibraryUseGuard::WaitIdle() {
    if (InsideCall()) {
        return false;
    }
    // New calls count in the other counter from now on; the calls of this one may still hold
    // what was taken out of reach.
    const uint32_t old = m_nEpoch.fetch_add(1) & 1U;
    std::atomic<uint32_t>& uses = m_nUses[old];
    for (uint32_t n = uses.load(); n != 0; n = uses.load()) {
        uses.wait(n);
    }
    return true;
}

bool CLibraryUseGuard::InsideCall() const {
    return std::find(t_insideGuards.begin(), t_insideGuards.end(), this) != t_insideGuards.end();
}
