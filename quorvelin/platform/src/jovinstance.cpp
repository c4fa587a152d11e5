// Instances: state changes with their history, aliases, the instance's log, the reply a
// handler attaches to a synchronous message, and the default handlers.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "src/jovcontext.h"
#include "src/jovlogsys.h"
#include "src/jovmsgpost.h"
#include "src/jovstdout.h"

namespace {

// The instance's application, or null when its id is outside 1..512 or it does not exist.
CApp* AppOf(const CInstance& inst) {
    return JovCtx().FindApp(inst.GetAppID());
}

}  // namespace

void CInstance::DaemonInstanceEntry(CMessage* const msg, CApp* app) {
    (void)msg;
    log(0,
        "Jov: message received in default daemon instance of app %d.\nCheck your daemon "
        "implementation, please!\n",
        static_cast<int>(app != nullptr ? app->m_wAppId : m_wAppId));
}

void CInstance::InstanceDump(uint32_t param) {
    (void)param;
}

void CInstance::DaemonInstanceDump(uint32_t param) {
    (void)param;
}

void CInstance::InstanceExit() {}

void CInstance::NextState(uint32_t state, const char* name) {
    CApp* app = AppOf(*this);
    {
        // The history is read by the show commands of other tasks.
        CJovSemGuard lock(app != nullptr ? app->m_hAppLock : nullptr);
        m_dwLastState = m_dwCurState;
        std::atomic_ref<uint32_t>(m_dwCurState).store(state, std::memory_order_relaxed);
        ++m_dwStateCount;
        m_atStateHistory[m_byStateIdx] = {m_dwStateCount, state};
        m_byStateIdx = static_cast<uint8_t>((m_byStateIdx + 1) % JOV_STATE_HISTORY_NUM);
    }
    if (app == nullptr) {
        return;
    }
    const BOOL toScreen = (app->ScrnTrcFlag() & JOV_TRC_STATE) != 0 ? 1 : 0;
    const BOOL toFile = (app->FileTrcFlag() & JOV_TRC_STATE) != 0 ? 1 : 0;
    if (toScreen == 0 && toFile == 0) {
        return;
    }
    if (name != nullptr) {
        JovTrcPrintf(toScreen, toFile, "Jov: app %d, ins %d, goto state '%s'\n",
                     static_cast<int>(m_wAppId), static_cast<int>(m_wInsId), name);
    } else {
        JovTrcPrintf(toScreen, toFile, "Jov: app %d, ins %d, goto state %d\n",
                     static_cast<int>(m_wAppId), static_cast<int>(m_wInsId),
                     static_cast<int>(state));
    }
}

uint32_t CInstance::SetAlias(const char* alias, uint8_t len) {
    if (alias == nullptr || len == 0 || len > m_byAliasCap) {
        return 1;
    }
    CApp* app = AppOf(*this);
    if (app == nullptr) {
        return 1;
    }
    if (app->FindInstByAlias(alias, len) != nullptr) {
        return 5;
    }
    // A former alias leaves the table once the new one is in, so re-aliasing never uses up
    // table entries; a refused new alias keeps the former one.
    char former[JOV_MAX_ALIAS_LEN];
    const uint8_t formerLen = m_byAliasLen;
    std::memcpy(former, m_achAlias, formerLen);
    if (!app->SetInstAlias(m_wInsId, alias, len)) {
        return 1;
    }
    if (formerLen != 0) {
        app->ClearInstAlias(m_wInsId, former, formerLen);
    }
    return 0;
}

void CInstance::DeleteAlias() {
    if (m_byAliasLen == 0) {
        return;
    }
    if (CApp* app = AppOf(*this)) {
        app->ClearInstAlias(m_wInsId, m_achAlias, m_byAliasLen);
    }
    std::memset(m_achAlias, 0, sizeof(m_achAlias));
    m_byAliasLen = 0;
}

BOOL CInstance::GetAlias(char* buf, uint8_t bufSize, uint8_t* len) const {
    if (buf == nullptr || m_byAliasLen == 0 || bufSize < m_byAliasLen) {
        return 0;
    }
    std::memcpy(buf, m_achAlias, m_byAliasLen);
    if (len != nullptr) {
        *len = m_byAliasLen;
    }
    return 1;
}

void CInstance::log(uint8_t level, const char* fmt, ...) {
    CApp* app = AppOf(*this);
    if (app == nullptr || fmt == nullptr) {
        return;
    }
    const BOOL toScreen = app->ScrnLogLevel() >= level ? 1 : 0;
    const BOOL toFile = app->FileLogLevel() >= level ? 1 : 0;
    if (toScreen == 0 && toFile == 0) {
        return;
    }
    char buf[MAX_LOG_MSG_LEN];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // The library's other formatting calls treat an empty result as a failed format too: a
    // record of length 0 is the log task's stop record.
    if (n == 0) {
        jov::StdoutPrintf("Jov: _vsnprintf() failed in CInstance::log().\n");
        return;
    }
    if (n < 0 || n >= MAX_LOG_MSG_LEN) {
        jov::StdoutPrintf("Jov: msg's length is over MAX_LOG_MSG_LEN in CInstance::log().\n");
        return;
    }
    JovCtx().m_tLogSys.Put(JOV_LOG_KIND_LOG, toScreen, toFile, buf, static_cast<uint32_t>(n));
}

uint32_t CInstance::SetSyncAck(const void* data, uint16_t len) {
    if (data == nullptr || len == 0 || len > JOV_MAX_MSG_LEN) {
        return 1;
    }
    CApp* app = AppOf(*this);
    if (app == nullptr || app->m_pCurMsg == nullptr) {
        return 1;
    }
    JovBlockPtr<uint8_t> copy = JovAllocBlock<uint8_t>(len);
    if (!copy) {
        return 1;
    }
    std::memcpy(copy.get(), data, len);
    CMessage* msg = app->m_pCurMsg;
    // The reply belongs to the message from now on; a second reply to the same message replaces
    // the first.
    const JovBlockPtr<uint8_t> replaced(msg->output);
    msg->output = copy.release();
    msg->outlen = len;
    return 0;
}

void CInstance::InstStateInfoShow(uint16_t insId) {
    TJovStateHistory recs[JOV_STATE_HISTORY_NUM];
    {
        CApp* app = AppOf(*this);
        CJovSemGuard lock(app != nullptr ? app->m_hAppLock : nullptr);
        std::memcpy(recs, m_atStateHistory, sizeof(recs));
    }
    bool first = true;
    for (const TJovStateHistory& rec : recs) {
        if (rec.dwIndex == 0) {
            break;
        }
        if (first) {
            JovPrintf(1, 0, "print instance[%d] state history:\n", static_cast<int>(insId));
            JovPrintf(1, 0, "--------------------------------------\n");
            first = false;
        }
        JovPrintf(1, 0, "index=%d, state=%d\n", static_cast<int>(rec.dwIndex),
                  static_cast<int>(rec.dwState));
    }
}
