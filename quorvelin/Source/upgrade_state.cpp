// The state base, the waiting state and the uploading state of the upgrade state machine.
#include "upgrade_state.h"

#include <algorithm>
#include <cstring>

#include "langxml.h"
#include "public.h"
#include "upgrade_states.h"

namespace {

// Sends beyond which a device is given up: silent devices with the extended mark, devices that
// keep answering with an error, and devices without the mark (followed as uploading then).
constexpr int kMaxSendsSilent = 10;
constexpr int kMaxSendsErrorAnswer = 20;
constexpr int kMaxSendsUnmarked = 5;
// Steps without transfer progress after which the package counts as not fetched.
constexpr int kMaxStepsWithoutProgress = 50;

}  // namespace

const char* UpgradeStateName(EUpgradeState state) {
    switch (state) {
        case EUpgradeState::UploadWait:
            return "CStateUploadWait";
        case EUpgradeState::Uploading:
            return "CStateUploading";
        case EUpgradeState::UploadFailed:
            return "CStateUploadFailed";
        case EUpgradeState::UpLoadReboot:
            return "CStateUpLoadReboot";
        case EUpgradeState::UpLoadOver:
            return "CStateUpLoadOver";
        case EUpgradeState::UpLoadOutTime:
            return "CStateUpLoadOutTime";
        case EUpgradeState::UpLoadUnknow:
            return "CStateUpLoadUnknow";
    }
    return "";
}

std::string FormatPercentText(const std::string& pattern, int percent) {
    return FormatWithArgs(pattern, {{'d', std::to_string(percent)}, {'s', "%"}});
}

// ---------------------------------------------------------------- CState

CState::CState(IUpgradeStateHost* page, CUpgradeStates* states, std::string key, int ipv6,
               const uint8_t mac[6])
    : m_pPage(page), m_pStates(states), m_strKey(std::move(key)), m_bIpv6(ipv6) {
    std::memcpy(m_mac, mac, sizeof(m_mac));
}

void CState::ChangeState(std::unique_ptr<CState> next) {
    if (m_pStates == nullptr || next == nullptr) {
        return;
    }
    m_pStates->Replace(std::move(next));
}

void CState::RemoveSelf() {
    if (m_pStates != nullptr) {
        m_pStates->Remove(m_strKey);
    }
}

void CState::ShowKey(const char* key) {
    if (m_pPage != nullptr) {
        m_pPage->ShowRowText(m_mac, m_bIpv6, key, g_langBatch.GetText(key));
    }
}

void CState::ShowPercent() {
    if (m_pPage != nullptr) {
        m_pPage->ShowRowText(m_mac, m_bIpv6, "uppercent",
                             FormatPercentText(g_langBatch.GetText("uppercent"), m_nShowPercent));
    }
}

void CState::CountSuccess() {
    CountOnce(1);
}

void CState::CountFailure() {
    CountOnce(2);
}

void CState::CountOnce(int outcome) {
    if (m_nCounted != 0 || m_pPage == nullptr) {
        return;
    }
    m_nCounted = outcome;
    TUpgradeBatch* batch = m_pPage->Batch();
    if (batch == nullptr || m_pStates == nullptr) {
        return;
    }
    const TUpgradeBatch::ENext next = outcome == 1 ? batch->CountSuccess() : batch->CountFailure();
    if (next != TUpgradeBatch::ENext::None) {
        m_pStates->RequestSendToChecked();
    }
}

void CState::ClearRebootTicks() {
    m_dwRebootStart = 0;
    m_dwRebootNow = 0;
    m_bRebootTimed = false;
}

// ---------------------------------------------------------------- CStateUploadWait

void CStateUploadWait::Process() {
    ++m_nSendCount;
    const TDevItem* item = m_pPage->FindDevice(m_mac, m_bIpv6);
    // Transfer progress shows the device is fetching; a completion it already reported must not
    // be answered with yet another upgrade command.
    if (m_nReportPercent >= 1 || m_nShowPercent >= 100) {
        ChangeTo<CStateUploading>();
        return;
    }
    uint16_t extMark = 0;
    if (item != nullptr) {
        std::memcpy(&extMark, reinterpret_cast<const char*>(item) + offsetof(TDevItem, wExtMark),
                    sizeof(extMark));
    }
    if (extMark == DEV_EXT_MARK) {
        if (m_bAnswered != 0) {
            if (m_nErrCode != 0 && m_nSendCount > kMaxSendsErrorAnswer) {
                MainLogInfo("升级设备有应答,错误码%d,发送次数%d", m_nErrCode, m_nSendCount);
                ChangeTo<CStateUploadFailed>();
                return;
            }
        } else if (m_nSendCount > kMaxSendsSilent) {
            MainLogInfo("升级设备无应答,发送次数%d", m_nSendCount);
            m_nErrCode = kUpgradeCodeNoAck;
            ChangeTo<CStateUploadFailed>();
            return;
        }
    } else if (m_nSendCount > kMaxSendsUnmarked) {
        ChangeTo<CStateUploading>();
        return;
    }
    MainLogInfo("发送升级命令!");
    m_pPage->SendUpgradeCmd(m_mac);
    ShowStatus();
}

void CStateUploadWait::ShowStatus() {
    ShowKey("cmdsend");
}

void CStateUploadWait::OnAck() {
    if (m_bAnswered != 1) {
        return;
    }
    switch (m_nErrCode) {
        case 0:
            ChangeTo<CStateUploading>();
            break;
        case 2:
        case 3:
        case 4:
        case 7:
        case 9:
        case 10:
        case 11:
            ChangeTo<CStateUploadFailed>();
            break;
        default:
            // Left to the resend rule.
            break;
    }
}

// ---------------------------------------------------------------- CStateUploading

void CStateUploading::Process() {
    if (m_nShowPercent >= 100) {
        // The device reported its completion: it is done, whatever the FTP service counted.
        MainLogInfo("100个时间单位没收到设备传来升级成功消息,则默认设备升级成功!");
        m_nStep = 0;  // 100 % shows for one tick before "doned"
        ChangeTo<CStateUpLoadOver>();
        return;
    }
    if (m_nReportPercent <= 0) {
        ++m_nShowPercent;
        if (m_nShowPercent <= kMaxStepsWithoutProgress) {
            ShowStatus();
            return;
        }
        m_nErrCode = kUpgradeCodeFtpFail;
        MainLogInfo("百分比超过50,ftp链接失败!");
        ChangeTo<CStateUploadFailed>();
        return;
    }
    if (m_nReportPercent < 100) {
        m_nShowPercent = std::max(m_nShowPercent, m_nReportPercent / 2);
        ShowStatus();
        return;
    }
    // The package has been fetched: the shown percent climbs from 50 while the device burns it.
    m_nShowPercent = std::max(m_nShowPercent, 50);
    if (++m_nStep < m_nStepLimit) {
        return;
    }
    m_nStep = 0;
    MainLogInfo("等待设备重启");
    ++m_nShowPercent;
    if (m_nShowPercent >= 100) {
        ChangeTo<CStateUpLoadOver>();
    } else if (m_nShowPercent < 99) {
        ShowStatus();
    } else if (m_nDevTimeout != 0) {
        ChangeTo<CStateUpLoadOutTime>();
    } else {
        ChangeTo<CStateUpLoadReboot>();
    }
}

void CStateUploading::ShowStatus() {
    ShowPercent();
}
