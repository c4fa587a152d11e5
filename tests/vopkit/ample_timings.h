#pragma once
// Time limits of the library's exchanges that a working exchange never comes near, however busy
// the machine: for tests whose exchanges end by the peer's bytes or its close. A test that wants
// a limit to end an exchange (a silent peer, a spent budget) shortens that limit itself.
#include "core/httpsession.h"

namespace vopkittest {

inline void MakeAmple(HttpTimings* t) {
    t->connectWindowMs = 30000;
    t->writeWaitMs = 30000;
    t->readWaitMs = 30000;
    t->lenReadWaitMs = 30000;
    t->budgetMs = 60000;
}

}  // namespace vopkittest
