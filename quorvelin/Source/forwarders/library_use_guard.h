#pragma once
// Keeps a library loaded while calls run inside it: every call that may run library code counts
// itself for its lifetime, and whoever closes the library first takes it out of reach, then waits
// until no counted call that may have seen it is left. Calls never wait on each other, and a
// steady stream of new calls cannot hold a closer back: calls count themselves in one of two
// counters, and the closer switches new calls to the other one before it waits for the first.
#include <atomic>
#include <cstdint>

class CLibraryUseGuard {
public:
    CLibraryUseGuard() = default;
    CLibraryUseGuard(const CLibraryUseGuard&) = delete;
    CLibraryUseGuard& operator=(const CLibraryUseGuard&) = delete;

    // One counted call. While the gate is shut, the call is counted for no time and Admitted()
    // is false: it must not touch the library.
    class CUse {
    public:
        explicit CUse(CLibraryUseGuard& guard);
        ~CUse();
        CUse(const CUse&) = delete;
        CUse& operator=(const CUse&) = delete;
        bool Admitted() const { return m_bAdmitted; }

    private:
        CLibraryUseGuard& m_guard;
        uint32_t m_nSlot = 0;
        bool m_bAdmitted = false;
    };

    // Refuses calls that start from now on, until Reopen.
    void Shut();
    void Reopen();

    // Waits until no call counted before this moment runs. Returns false at once, without waiting,
    // when the calling thread is itself inside a counted call of this guard: the library it would
    // close is still on its own stack.
    bool WaitIdle();

    // True when the calling thread runs inside a counted call of this guard.
    bool InsideCall() const;

private:
    void Leave(uint32_t slot);

    std::atomic<uint32_t> m_nEpoch{0};
    std::atomic<uint32_t> m_nUses[2] = {};
    std::atomic<bool> m_bShut{false};
};
