// The page's table of upgrade states.
#include "upgrade_states.h"

#include <cstring>

#include "public.h"

// Keeps one state object per device and passes page events to it. Methods that can change the map
// open a CEvent, and m_nDepth counts how deeply these nest. States that Replace, Remove or Clear
// take out wait in m_retired until the outermost CEvent ends here, so a state may replace itself
// while its own Process runs. A requested send follows last, its flag cleared first so that events
// inside SendToChecked do not start it again.
CUpgradeStates::CEvent::~CEvent() {
    if (--m_states.m_nDepth != 0) {
        return;
    }
    m_states.m_retired.clear();
    if (m_states.m_bSendDue) {
        m_states.m_bSendDue = false;
        // Any event inside is an outermost one of its own and settles itself.
        m_states.m_page.SendToChecked();
    }
}

CState* CUpgradeStates::Start(const uint8_t mac[6], int ipv6) {
    CEvent event(*this);
    std::string key = MacToText(mac);
    Replace(std::make_unique<CStateUploadWait>(&m_page, this, key, ipv6, mac));
    // Looked up afresh, because the Process run by Replace may already have swapped or removed the
    // new state.
    return Find(key);
}

CState* CUpgradeStates::Find(const std::string& key) const {
    const auto it = m_mapState.find(key);
    return it == m_mapState.end() ? nullptr : it->second.get();
}

std::vector<std::string> CUpgradeStates::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(m_mapState.size());
    for (const auto& [key, state] : m_mapState) {
        keys.push_back(key);
    }
    return keys;
}

void CUpgradeStates::Clear() {
    CEvent event(*this);
    for (auto& [key, state] : m_mapState) {
        m_retired.push_back(std::move(state));
    }
    m_mapState.clear();
    m_tickKeys.clear();
    m_nTickNext = 0;
    // Also drops a send requested earlier in the same event.
    m_bSendDue = false;
}

void CUpgradeStates::ProcessAll() {
    BeginTick();
    while (ProcessNext()) {
    }
}

void CUpgradeStates::BeginTick() {
    m_tickKeys = Keys();
    m_nTickNext = 0;
}

bool CUpgradeStates::ProcessNext() {
    CEvent event(*this);
    while (m_nTickNext < m_tickKeys.size()) {
        // The walk holds keys, not pointers, so a device removed since BeginTick is skipped
        // without using up this call. The index moves on before Process, which may itself reset
        // the walk through Clear.
        CState* state = Find(m_tickKeys[m_nTickNext++]);
        if (state != nullptr) {
            state->Process();
            break;
        }
    }
    return m_nTickNext < m_tickKeys.size();
}

void CUpgradeStates::OnAck(const std::string& key, int code) {
    CEvent event(*this);
    CState* state = Find(key);
    if (state == nullptr) {
        return;
    }
    state->m_bAnswered = 1;
    state->m_nErrCode = code;
    MainLogInfo("ftp升级回复,错误码%d", code);
    state->OnAck();
}

void CUpgradeStates::OnFtpProgress(const std::string& key, int percent) {
    CEvent event(*this);
    CState* state = Find(key);
    if (state == nullptr) {
        return;
    }
    // With 40 stored, 43 is only kept, 45 is kept and steps the state, and a second 45 does
    // nothing.
    if (percent > state->m_nReportPercent) {
        state->m_nReportPercent = percent;
        MainLogInfo("ftp传输百分比:%d,key:%s", percent, key.c_str());
        if (percent % 5 == 0) {
            state->Process();
        }
    } else if (percent < 0 && state->m_nReportPercent < 100) {
        MainLogInfo("ftp传输错误前端链接失败,%d", percent);
        state->m_nReportPercent = percent;
        state->Process();
    }
}

void CUpgradeStates::OnUpgradeStateReport(const TDevUpgradeState& report) {
    CEvent event(*this);
    uint8_t mac[6];
    std::memcpy(mac, reinterpret_cast<const char*>(&report) + offsetof(TDevUpgradeState, tMac),
                sizeof(mac));
    HandleUpgradeStateReport(Find(MacToText(mac)), report);
}

void CUpgradeStates::OnImportDeviceBack(const std::string& key) {
    CEvent event(*this);
    CState* state = Find(key);
    if (state == nullptr) {
        return;
    }
    // At 100 a state waiting for its reboot goes on to CStateUpLoadOver instead of checking its
    // wait time.
    state->m_nShowPercent = 100;
    state->Process();
}

void CUpgradeStates::ChangeToReboot(const std::string& key) {
    CEvent event(*this);
    CState* state = Find(key);
    if (state != nullptr) {
        state->ChangeTo<CStateUpLoadReboot>();
    }
}

bool CUpgradeStates::AnyTransferRunning() const {
    for (const auto& [key, state] : m_mapState) {
        // Counts 1 to 98; a device at 0, 99 or 100 does not.
        if (state->m_nShowPercent > 0 && state->m_nShowPercent < 99) {
            return true;
        }
    }
    return false;
}

void CUpgradeStates::ForEach(const std::function<void(CState&)>& fn) {
    CEvent event(*this);
    for (const std::string& key : Keys()) {
        if (CState* state = Find(key)) {
            fn(*state);
        }
    }
}

void CUpgradeStates::Replace(std::unique_ptr<CState> next) {
    CEvent event(*this);
    CState* state = next.get();
    // For a new key this creates an empty slot, hence the null check before retiring.
    auto& slot = m_mapState[state->m_strKey];
    if (slot != nullptr) {
        m_retired.push_back(std::move(slot));
    }
    slot = std::move(next);
    // Runs only once the state is in the table, so that its Process can replace or remove it by
    // key.
    state->Process();
}

void CUpgradeStates::Remove(const std::string& key) {
    CEvent event(*this);
    const auto it = m_mapState.find(key);
    if (it == m_mapState.end()) {
        return;
    }
    // Moved out first, since erasing would delete a state that may still be running.
    m_retired.push_back(std::move(it->second));
    m_mapState.erase(it);
}
