// The import percent of the configuration import page.
#include "import_progress.h"

#include <algorithm>

#include "langxml.h"
#include "upgrade_states.h"

namespace {

constexpr int kImportStep = 10;  // percent added per 100 ms tick

}  // namespace

void CImportProgress::OnErrorAnswer(const std::string& key) {
    const auto it = m_mapImportPercent.find(key);
    if (it != m_mapImportPercent.end()) {
        it->second = -1;
    }
}

void CImportProgress::OnFtpProgress(const std::string& key, int percent) {
    if (percent < 0) {
        return;  // a block that could not be sent is no progress
    }
    const auto it = m_mapImportPercent.find(key);
    if (it != m_mapImportPercent.end() && it->second >= 0 && it->second < 100) {
        ++it->second;
    }
}

void CImportProgress::Tick(IUpgradeStateHost& page, CUpgradeStates& states) {
    const std::string pattern = g_langBatch.GetText("importpercent");
    for (auto it = m_mapImportPercent.begin(); it != m_mapImportPercent.end();) {
        CState* state = states.Find(it->first);
        if (state == nullptr) {
            // The device's run is over (it failed or ended): nothing more to show.
            it = m_mapImportPercent.erase(it);
            continue;
        }
        if (it->second <= 0) {
            ++it;
            continue;
        }
        it->second = std::min(it->second + kImportStep, 100);
        page.ShowRowText(state->m_mac, state->m_bIpv6, "importpercent",
                         FormatPercentText(pattern, it->second));
        if (it->second < 100) {
            ++it;
            continue;
        }
        const std::string key = it->first;
        it = m_mapImportPercent.erase(it);
        states.ChangeToReboot(key);
    }
}

int CImportProgress::Percent(const std::string& key) const {
    const auto it = m_mapImportPercent.find(key);
    return it == m_mapImportPercent.end() ? -2 : it->second;
}
