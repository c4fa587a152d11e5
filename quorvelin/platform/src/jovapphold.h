#pragma once
// A poster's hold on an application. While a hold is taken, the application's QuitApp keeps the
// main mailbox's write end, the application lock and the name; once QuitApp has closed the
// application's gate (its m_dwPostGate), no new hold is given. Holds are short: one post or one
// counter read. The gate belongs to the application object, which outlives its QuitApp.
#include <atomic>
#include <cstdint>

#include "jov/jovapi.h"

struct CApp;

class CJovAppHold {
public:
    // Holds application appId (1..512) when it exists and is not ending; App() is null otherwise.
    explicit CJovAppHold(uint32_t appId);
    ~CJovAppHold();
    CJovAppHold(const CJovAppHold&) = delete;
    CJovAppHold& operator=(const CJovAppHold&) = delete;

    CApp* App() const { return m_pApp; }

private:
    CApp* m_pApp = nullptr;
};

// Opens app's gate for holds (its CreateApp, before the table entry is set).
void JovAppGateOpen(CApp& app);

// Closes app's gate and returns once no hold is left. The application's own task passes its
// main mailbox's read end: what a poster is blocked writing is drained (and freed) so that the
// poster can finish. Other callers pass 0 and wait for the posters.
void JovAppGateClose(CApp& app, MAILBOXID drainEnd);
