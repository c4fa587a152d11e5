// The states that end a device's upgrade (reboot wait, finished, failed, timed out, unknown)
// and the device's own upgrade-state reports.
#include <cstring>

#include "langxml.h"
#include "public.h"
#include "upgrade_state.h"
#include "upgrade_states.h"

// ---------------------------------------------------------------- CStateUploadFailed

void CStateUploadFailed::Process() {
    ShowStatus();
    CountFailure();
    RemoveSelf();
}

void CStateUploadFailed::ShowStatus() {
    // The failure is counted by the state, not by the text look-up, so a device counts whether
    // or not its row is listed.
    m_pPage->ShowRowText(m_mac, m_bIpv6, ResultTextKey(m_nErrCode), GetResultText(m_nErrCode));
}

// ---------------------------------------------------------------- CStateUpLoadReboot

CStateUpLoadReboot::CStateUpLoadReboot(const CState& from) : CState(from) {
    ClearRebootTicks();
}

void CStateUpLoadReboot::Process() {
    if (m_nShowPercent > 99) {
        // Completion reported, or the device came back.
        m_nStep = 1;
        ChangeTo<CStateUpLoadOver>();
        return;
    }
    ShowStatus();
    const uint32_t now = m_pPage->TickCount();
    if (!m_bRebootTimed) {
        m_dwRebootStart = now;
        m_bRebootTimed = true;
    }
    m_dwRebootNow = now;
    // Listed anew (and announced to the page) when it answers a search after its reboot.
    m_pPage->RemoveDevice(m_mac, m_bIpv6);
    if (m_dwRebootNow - m_dwRebootStart > kRebootWaitMs) {
        ChangeTo<CStateUpLoadOutTime>();
    }
}

void CStateUpLoadReboot::ShowStatus() {
    ShowKey("sucessed");
}

// ---------------------------------------------------------------- CStateUpLoadOver

CStateUpLoadOver::CStateUpLoadOver(const CState& from) : CState(from) {
    m_nShowPercent = 100;
}

void CStateUpLoadOver::Process() {
    CountSuccess();
    if (m_pPage->HasRow(m_mac, m_bIpv6) && m_nStep < 1) {
        ++m_nStep;
        ShowPercent();
        return;
    }
    ShowKey("doned");
    RemoveSelf();
}

// ---------------------------------------------------------------- CStateUpLoadOutTime

void CStateUpLoadOutTime::Process() {
    ShowStatus();
    MainLogInfo("设备%s升级超时!", m_strKey.c_str());
    ClearRebootTicks();
    CountFailure();
    RemoveSelf();
}

void CStateUpLoadOutTime::ShowStatus() {
    ShowKey("uptimeout");
}

// ---------------------------------------------------------------- CStateUpLoadUnknow

void CStateUpLoadUnknow::Process() {
    ShowStatus();
    CountFailure();
    RemoveSelf();
}

void CStateUpLoadUnknow::ShowStatus() {
    ShowKey("upunknow");
}

// ---------------------------------------------------------------- reports

namespace {

// Upgrade times (seconds) from which the shown percent climbs more slowly after the transfer.
int StepLimitForUpgradeTime(uint32_t seconds) {
    if (seconds > 1800) {
        return 5;
    }
    if (seconds >= 600) {
        return 4;
    }
    if (seconds >= 480) {
        return 2;
    }
    return 0;  // unchanged
}

void HandleResultReport(CState* state, uint32_t value) {
    switch (value) {
        case 0:
            state->m_nErrCode = kUpgradeCodeOperaFail;
            MainLogInfo("0x001c升级失败,设备%s操作失败!", state->m_strKey.c_str());
            state->ChangeTo<CStateUploadFailed>();
            break;
        case 1: {
            // A device that already reported its completion has fetched the package, whatever
            // percent the FTP service counted.
            const bool fetched = state->m_nReportPercent == 100 || state->m_nCounted == 1;
            if (!fetched && state->m_nReportPercent < 100) {
                state->m_nErrCode = kUpgradeCodeFtpFail;
                MainLogInfo("传输百分比未到100为%d,设备%sftp链接失败!", state->m_nReportPercent,
                            state->m_strKey.c_str());
                state->ChangeTo<CStateUploadFailed>();
            } else if (fetched) {
                // The state object is replaced by the change: keep what is needed after it.
                IUpgradeStateHost* page = state->m_pPage;
                uint8_t mac[6];
                std::memcpy(mac, state->m_mac, sizeof(mac));
                const int ipv6 = state->m_bIpv6;
                state->m_nStep = 0;
                MainLogInfo("0x001c设备%s升级完成!", state->m_strKey.c_str());
                state->ChangeTo<CStateUpLoadOver>();
                page->RemoveDevice(mac, ipv6);
            }
            break;
        }
        case 2:
            MainLogInfo("0x001c设备%s升级未知状态!", state->m_strKey.c_str());
            state->ChangeTo<CStateUpLoadUnknow>();
            break;
        default:
            break;
    }
}

}  // namespace

void HandleUpgradeStateReport(CState* state, const TDevUpgradeState& report) {
    if (state == nullptr) {
        return;
    }
    uint32_t status = 0;
    uint32_t value = 0;
    std::memcpy(&status,
                reinterpret_cast<const char*>(&report) + offsetof(TDevUpgradeState, dwState),
                sizeof(status));
    std::memcpy(&value,
                reinterpret_cast<const char*>(&report) + offsetof(TDevUpgradeState, dwValue),
                sizeof(value));
    MainLogInfo("0x001c升级状态回复");
    switch (status) {
        case 2:
            HandleResultReport(state, value);
            break;
        case 3: {
            state->m_nDevTimeout = static_cast<int>(value);
            MainLogInfo("0x001c设备%s升级超时时间:%d", state->m_strKey.c_str(),
                        static_cast<int>(value));
            const int limit = StepLimitForUpgradeTime(value);
            if (limit != 0) {
                state->m_nStepLimit = limit;
            }
            break;
        }
        case 1:
            MainLogInfo("0x001c设备%s升级进度:%d", state->m_strKey.c_str(),
                        static_cast<int>(value));
            if (value == 100) {
                state->ClearRebootTicks();
                state->m_nShowPercent = 100;
                state->CountSuccess();
            }
            break;
        default:
            break;
    }
}
