// The upgrade page's batch run: device types in the combo's order, rounds of a big batch, the
// timer that steps every device's state, and the routing of answers, FTP progress, the devices'
// reports and their return after the reboot.
#include <arpa/inet.h>

#include <QApplication>
#include <QPushButton>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "checkcombobox.h"
#include "devmap.h"
#include "dlgbatproupgrade.h"
#include "ftp/ftp_address.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "ftp_upgrade_info.h"
#include "listctrlex.h"
#include "public.h"

namespace {

// Runs a batch from the press of the send button to the end of its last device. SendToChecked is
// entered again for each further type or round: it does the set-up once, guarded by
// m_bBatchStarted, and then starts the first unfinished type through StartCurrentType, which
// creates one state per device. After that the timer steps the states, while answers, FTP
// percentages and reports are traced to a device's MAC text and handed to the same table. m_batch
// carries the counters and the resume row between entries. When no unfinished type is left,
// EndBatch stops the services and resets the flags.
constexpr uint64_t kRoundOf5Above = 209715200;   // 200 MiB
constexpr uint64_t kRoundOf10Above = 104857600;  // 100 MiB

// A device that reports its abilities and lacks the upgrade ability (bit 1).
bool LacksUpgradeAbility(const TDevItem& item) {
    uint32_t valid = 0;
    std::memcpy(&valid, reinterpret_cast<const char*>(&item) + offsetof(TDevItem, dwAbilityValid),
                sizeof(valid));
    return valid != 0 && (item.byAbility & DEV_ABILITY_UPGRADE) == 0;
}

}  // namespace

// ---------------------------------------------------------------- the batch

void CDlgBatProUpgrade::SendToChecked() {
    if (g_bSdkUpload != 0) {
        SendThroughSdk();
        return;
    }
    // The match runs once per batch. Later rounds find the flag at 1 and go on with the first
    // result, even if ticks have changed since.
    if (m_bPkgChecked == 0) {
        MarkPackageMatch();
        if (m_bPkgFits != 1) {
            return;
        }
        m_bPkgChecked = 1;
    }
    SubscribeMsg(static_cast<uint16_t>(WM_DEV_UPGRADE_STATE));
    if (m_bBatchStarted == 0) {
        BeginSend();
        const QString caption = QApplication::applicationDisplayName();
        // The question appears only when the version check fails and no resume row is left from an
        // earlier round. Any reply other than Yes ends the send, and the next one matches the
        // packages again.
        if (!CheckPackageVersion() && m_batch.nResumeRow == 0 &&
            compat::MessageBoxText(this, BatText("upver"), caption, compat::MB_YESNO) !=
                compat::IDYES) {
            m_bPkgChecked = 0;
            return;
        }
        // The round size stays from batch to batch until a package's size sets it anew.
        const int roundMax = m_batch.nRoundMax;
        // A fresh record drops the totals, failures and resume row of the last batch; the lines
        // after it put the round size back.
        m_batch = TUpgradeBatch{};
        m_batch.nRoundMax = roundMax;
        m_batch.nRoundLeft = roundMax;
        m_vCmbDevType.clear();
        m_setTypesDone.clear();
        m_nCheckedCount = 0;
        for (const std::string& type : ChosenTypes()) {
            m_vCmbDevType.push_back(type);
            CountDevicesOfType(type);
        }
        // Comes before any device is started, since the devices fetch their packages from this
        // folder. On failure m_bBatchStarted is still 0, so the next send repeats the whole
        // set-up.
        if (!CopyPackageToUpgradeDir()) {
            m_bPkgChecked = 0;
            ShowMessage("copyfail", compat::MB_OK);
            return;
        }
        m_bBatchStarted = 1;
    }
    // The first type that has not finished; a type counts as finished once.
    bool started = false;
    for (const std::string& type : m_vCmbDevType) {
        // Set before the lookup, because CurTypeInfo goes by this name. After the break it names
        // the type that was started.
        m_batch.strCurDevType = type;
        const tagDevTypeInfo& info = m_batch.CurTypeInfo();
        // Successes and failures together have to reach the total: with 3 devices, 2 successes and
        // 1 failure finish the type. A type without ticked devices has a total of 0 and is
        // finished at once.
        const bool finished =
            m_setTypesDone.contains(type) || info.nSuccess + m_batch.nFailCount >= info.nTotal;
        if (finished) {
            // insert reports true only the first time. The failure count and the resume row belong
            // to the batch and not to a type, so they are reset once, when a type ends. Resetting
            // them on each pass would wipe the progress of the type now running.
            if (m_setTypesDone.insert(type).second) {
                m_batch.nResumeRow = 0;
                m_batch.nRoundLeft = m_batch.nRoundMax;
                m_batch.nFailCount = 0;
            }
            continue;
        }
        MainLogInfo("m_vCmbDevType开始进行升级!");
        started = true;
        if (!StartCurrentType() && m_states.Empty()) {
            return;  // a device stopped the send before any started; its message was shown
        }
        // Devices started before one that stopped the send are stepped and can be cancelled
        // like any others.
        break;
    }
    if (!started) {
        MainLogInfo("m_vCmbDevType所有类型设备升级结束!");
        EndBatch();
        return;
    }
    MsgTarget()->SetTimer(kTimerUpgrade, m_nUpgradeTickMs);
    Control(IDC_UNLOCK)->setEnabled(true);
    m_bPwdTyped = 0;
    UpdateSendState();
}

std::vector<std::string> CDlgBatProUpgrade::ChosenTypes() const {
    // The checked types joined by ",": each part before a "," and a last part that is not empty.
    const QStringList parts = m_cmbTypeCheck->GetWindowText().split(QLatin1Char(','));
    const QString all = BatText("all");
    std::vector<std::string> types;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The entry for all types overrides the rest of the text. Types gathered before it are
        // thrown away, so that none is listed twice.
        if (parts[i] == all) {
            // The entry that stands for every type: every type of the combo, in its order.
            types.clear();
            for (int entry = 0; entry < m_cmbTypeCheck->count(); ++entry) {
                if (m_cmbTypeCheck->itemText(entry) != all) {
                    types.push_back(m_cmbTypeCheck->itemText(entry).toStdString());
                }
            }
            return types;
        }
        if (i + 1 < parts.size() || !parts[i].isEmpty()) {
            types.push_back(parts[i].toStdString());
        }
    }
    return types;
}

void CDlgBatProUpgrade::CountDevicesOfType(const std::string& type) {
    int count = 0;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (!m_list->GetCheck(row)) {
            continue;
        }
        ++m_nCheckedCount;
        if (m_list->GetCellText(BATCOL_TYPE, row).toStdString() == type) {
            ++count;
        }
    }
    // Without a stored name the loop below takes the first chosen package, the same fallback as in
    // PackageNameFor. A stored "a.tar" matches a path ending in "/a.tar" but not one ending in
    // "/ba.tar".
    const auto stored = m_mapTypePkgName.find(QString::fromStdString(type));
    const QString name = stored != m_mapTypePkgName.end() ? stored->second : QString();
    std::string path;
    for (const QString& candidate : m_arrPkgPath) {
        // By file name: a name that is only contained in another path does not count.
        if (name.isEmpty() || candidate.endsWith(QLatin1Char('/') + name)) {
            path = candidate.toStdString();
            break;
        }
    }
    tagDevTypeInfo info;
    info.nTotal = count;
    info.strPkgPath = path;
    // Replaces any entry the type had, so its success count starts anew. If no package was found
    // the path is empty, and StartCurrentType gives up when it asks for the file size.
    m_batch.mapDevTypeInfo[type] = info;
}

bool CDlgBatProUpgrade::StartCurrentType() {
    m_batch.bCancelled = 0;
    // Row 0 marks the first round of a type. The package size, the round size and the list of rows
    // are worked out here once, and later rounds keep them.
    if (m_batch.nResumeRow == 0) {
        std::error_code ec;
        const uint64_t size = std::filesystem::file_size(m_batch.CurTypeInfo().strPkgPath, ec);
        if (ec) {
            return false;
        }
        m_batch.nPkgSize = size;
        MainLogInfo("PKG文件大小:%llu", static_cast<unsigned long long>(size));
        MainLogInfo("本次升级设备数目:%d", m_batch.CurTypeInfo().nTotal);
        // A 250 MiB package gets rounds of 5 devices and a 150 MiB package rounds of 10. A 40 MiB
        // package comes here only because of its number of devices, and gets rounds of 20.
        if (m_batch.IsBig()) {
            if (size > kRoundOf5Above) {
                m_batch.SetRoundMax(5);
            } else if (size > kRoundOf10Above && size < kRoundOf5Above) {
                m_batch.SetRoundMax(10);
            } else if (size < kRoundOf10Above) {
                m_batch.SetRoundMax(20);
            }
            m_batch.mapRoundRows.clear();
            for (int row = 0; row < m_list->GetItemCount(); ++row) {
                if (m_list->GetCheck(row) &&
                    m_list->GetCellText(BATCOL_TYPE, row).toStdString() == m_batch.strCurDevType) {
                    // 0 marks a row that still waits; the loop below sets it to 1 when the row's
                    // turn comes.
                    m_batch.mapRoundRows[row] = 0;
                }
            }
        }
    }
    const bool big = m_batch.IsBig();
    const int rows = m_list->GetItemCount();
    const QString caption = QApplication::applicationDisplayName();
    for (int row = m_batch.nResumeRow; row < rows; ++row) {
        if (!m_list->GetCheck(row) ||
            m_list->GetCellText(BATCOL_TYPE, row).toStdString() != m_batch.strCurDevType) {
            continue;
        }
        if (big) {
            // The round is full, so the next one begins with this row. With rounds of 5 and 12
            // matching rows, the first pass starts five devices and stores the sixth matching row.
            if (m_batch.nRoundLeft == 0) {
                m_batch.nResumeRow = row;
                break;
            }
            m_batch.mapRoundRows[row] = 1;
            --m_batch.nRoundLeft;
        }
        const TDevItem* item = m_devView.GetItemOfRow(row);
        if (item == nullptr) {
            continue;
        }
        // One such device ends the pass. Devices started earlier in it keep their states, and
        // SendToChecked still sets the timer for them.
        if (LacksUpgradeAbility(*item)) {
            QString text = BatText("noup");
            text.replace(QLatin1String("%s"), m_list->GetCellText(BATCOL_ADDRESS, row));
            compat::MessageBoxText(this, text, caption, compat::MB_OK);
            return false;
        }
        // The service has to run before the device's state starts, because the command record
        // takes the port from it.
        if (!StartFtpServerFor(*item)) {
            ShowMessage("initftpfail", compat::MB_OK);
            return false;
        }
        uint8_t mac[6];
        std::memcpy(mac, item->tMac.abyMac, sizeof(mac));
        // 0 means that completion has not been reported. OnDevNewAck needs this entry to tell a
        // return after the upgrade from a device the batch never started.
        m_mapDevDone[MacToText(mac)] = 0;
        // When a round began on the list's last row, the resume row moves past the end, so that
        // another pass does not start that row again. With 30 rows, 29 becomes 30 and the loop
        // then has nothing to do.
        if (big && m_batch.nResumeRow == rows - 1) {
            m_batch.nResumeRow = rows;
        }
        m_states.Start(mac, m_bIpv6);
    }
    return true;
}

// With m_bBatchStarted at 0 the next send goes through the full set-up, and with the resume row at
// 0 it asks about older packages again. The services can stop here because no type is left that
// needs them.
void CDlgBatProUpgrade::EndBatch() {
    m_bPkgChecked = 0;
    m_bBatchStarted = 0;
    m_nCheckedCount = 0;
    m_batch.nResumeRow = 0;
    StopFtpServers();
}

void CDlgBatProUpgrade::CancelRemaining() {
    Control(IDC_UNLOCK)->setEnabled(false);
    m_batch.bCancelled = 1;
    // The next send therefore builds a new batch. The states are left alone, so the timer goes on
    // stepping the devices already under way.
    m_bBatchStarted = 0;
    m_bPkgChecked = 0;
    MainLogInfo("取消后续设备的升级!");
    // On the client-library road the run starts no further device; a device it has started
    // keeps its row even before the row shows its first text.
    const std::vector<int> started =
        g_bSdkUpload != 0 && m_pSdkRun != nullptr ? m_pSdkRun->Cancel() : std::vector<int>();
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        // An empty operation cell is the sign that a device has not been started. On the FTP road
        // the started list is empty and the cell alone decides.
        if (m_list->GetCheck(row) && m_list->GetCellText(BATCOL_OPERA, row).isEmpty() &&
            std::find(started.begin(), started.end(), row) == started.end()) {
            m_list->SetCellText(BATCOL_OPERA, row, BatText("idnoupgrade"));
        }
    }
    m_bPwdTyped = 0;
    UpdateSendState();
}

void CDlgBatProUpgrade::OnPageTimer(uint32_t id) {
    if (id != kTimerUpgrade) {
        return;
    }
    m_states.ProcessAll();
    // Tested after the step, since a step can end the last state. The timer and the cancel button
    // then go off together; the FTP services are left to EndBatch.
    if (m_states.Empty()) {
        Control(IDC_UNLOCK)->setEnabled(false);
        MsgTarget()->KillTimer(kTimerUpgrade);
    }
}

void CDlgBatProUpgrade::ReloadDevices() {
    CDlgBatPro::ReloadDevices();
    // Devices coming back after their reboot are still seen.
    SubscribeMsg(static_cast<uint16_t>(WM_DEV_ADDED));
    // SendToChecked subscribes again, so reports count only from the next send on.
    UnsubscribeMsg(static_cast<uint16_t>(WM_DEV_UPGRADE_STATE));
}

void CDlgBatProUpgrade::OnRefreshDevices() {
    CDlgBatPro::OnRefreshDevices();
    m_states.ForEach([this](CState& state) {
        // A state whose device is not in the refreshed view has no row to write to; it is kept and
        // stays silent.
        if (m_devView.FindDevice(state.m_mac, m_bIpv6) != nullptr) {
            state.ShowStatus();
        }
    });
}

// ---------------------------------------------------------------- answers and reports

intptr_t CDlgBatProUpgrade::OnAck(uintptr_t wParam, intptr_t lParam) {
    TDevAck ack;
    // Answers that the page is not waiting for are dropped here, before they reach a state.
    if (!PendingAnswer(lParam, &ack)) {
        return 0;
    }
    // The table logs the answer of a device it follows.
    m_states.OnAck(MacToText(ack.tMac.abyMac), static_cast<int>(wParam));
    return 0;
}

intptr_t CDlgBatProUpgrade::OnDevNewAck(uintptr_t, intptr_t lParam) {
    if (lParam == 0) {
        return 0;
    }
    TDevItem item;
    std::memcpy(&item, reinterpret_cast<const void*>(lParam), sizeof(item));
    const std::string key = MacToText(item.tMac.abyMac);
    MainLogInfo("CDlgBatProUpgrade::OnDevNewAck 设备%s上线", key.c_str());
    if (m_states.Find(key) == nullptr) {
        return 0;
    }
    const auto done = m_mapDevDone.find(key);
    // A device without an entry was not started by this page, and one marked 1 has reported
    // completion already. In both cases its return needs no report.
    if (done == m_mapDevDone.end() || done->second != 0) {
        return 0;
    }
    // Back before it reported completion: it completed.
    TDevUpgradeState report{};
    std::memcpy(report.tMac.abyMac, item.tMac.abyMac, 6);
    // State 1 with value 100 is one of the two forms that OnUpgradeState takes as completion, so
    // the return follows the same path as a device's own report.
    report.dwState = 1;
    report.dwValue = 100;
    MainLogInfo("CDlgBatProUpgrade::OnDevNewAck 设备%s发送升级完成消息", key.c_str());
    OnUpgradeState(report);
    // Set here as well, because OnUpgradeState leaves early when the report equals the last one it
    // took. The iterator outlives that call, since inserting into a std::map does not invalidate
    // iterators.
    done->second = 1;
    return 0;
}

void CDlgBatProUpgrade::OnUpgradeState(const TDevUpgradeState& report) {
    const uint32_t status = report.dwState;
    uint32_t value = 0;
    std::memcpy(&value,
                reinterpret_cast<const char*>(&report) + offsetof(TDevUpgradeState, dwValue),
                sizeof(value));
    // Reports with other state numbers are dropped before they can replace the remembered one.
    if (status < 1 || status > 3) {
        return;
    }
    const std::string key = MacToText(report.tMac.abyMac);
    // Only the directly preceding report is compared. If two devices report in turn, A, B, A, all
    // three pass, even when both reports of A are equal.
    if (key == m_strLastRptMac && status == m_nLastRptStatus && value == m_nLastRptValue) {
        return;  // the same report again
    }
    m_strLastRptMac = key;
    m_nLastRptStatus = status;
    m_nLastRptValue = value;
    if (m_states.Find(key) == nullptr) {
        return;
    }
    // Both forms mean that the device is done. Marking it here keeps OnDevNewAck from making up a
    // second completion when the device comes back.
    if ((status == 2 && value == 1) || (status == 1 && value == 100)) {
        m_mapDevDone[key] = 1;
    }
    if (status == 2 && value == 1) {
        // Has to come before the report is passed on, so that the state knows the last percentage
        // when it handles the success.
        TakeQueuedFtpProgress(key, report.tMac.abyMac);
    }
    m_states.OnUpgradeStateReport(report);
}

void CDlgBatProUpgrade::TakeQueuedFtpProgress(const std::string& key, const uint8_t mac[6]) {
    const TDevItem* item = m_devView.FindDevice(mac, m_bIpv6);
    if (item == nullptr) {
        return;
    }
    std::optional<int> last;
    if (IsIpv6Device(*item)) {
        const std::string client = ftp::FullIpv6Text(item->tIpv6.abyAddr);
        for (const auto& [local, service] : m_mapFtpIpv6) {
            // The first service that knows the client settles the value; the services after it are
            // not asked.
            last = last ? last : service->LastPercentIpv6(client);
        }
    } else {
        for (const auto& [local, service] : m_mapFtpIpv4) {
            // The record holds the address in host order, while the service looks clients up in
            // network order.
            last = last ? last : service->LastPercentIpv4(htonl(item->dwIp));
        }
    }
    // A failed block is left to the queue: it is not a transfer's end.
    if (last && *last > 0) {
        m_states.OnFtpProgress(key, *last);
    }
}

intptr_t CDlgBatProUpgrade::OnPageMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
        case WM_QUERY_UPLOADING:
            if (lParam != 0) {
                // The answer goes back through lParam as a 32-bit number. The return value is 0
                // either way and tells the sender nothing.
                const int32_t uploading = IsUploading() ? 1 : 0;
                std::memcpy(reinterpret_cast<void*>(lParam), &uploading, sizeof(uploading));
            }
            return 0;
        case WM_DEV_UPGRADE_STATE:
            if (lParam != 0) {
                TDevUpgradeState report;
                std::memcpy(&report, reinterpret_cast<const void*>(lParam), sizeof(report));
                OnUpgradeState(report);
            }
            return 0;
        case WM_FTP_PROGRESS:
        case WM_FTP_PROGRESS_V6: {
            if (m_pDevMap == nullptr) {
                return 0;
            }
            // The index found below counts within this copy, so it must be used on this copy and
            // not on the map, whose order may have changed by then.
            const std::vector<TDevItem> devices = m_pDevMap->CopyDevices();
            const int index =
                msg == WM_FTP_PROGRESS
                    ? DevArrayIndexOfIpv4(devices, ntohl(static_cast<uint32_t>(lParam)))
                    : DevArrayIndexOfIpv6(devices, reinterpret_cast<const char*>(lParam));
            // Progress from an address that no listed device has gives no usable index and is
            // dropped.
            if (index >= 0 && static_cast<size_t>(index) < devices.size()) {
                m_states.OnFtpProgress(MacToText(devices[static_cast<size_t>(index)].tMac.abyMac),
                                       static_cast<int>(wParam));
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- the states' page

const TDevItem* CDlgBatProUpgrade::FindDevice(const uint8_t mac[6], int ipv6) {
    return m_pDevMap != nullptr ? m_pDevMap->FindDevice(mac, ipv6) : nullptr;
}

// The address family is ignored: the device is removed by its MAC alone.
void CDlgBatProUpgrade::RemoveDevice(const uint8_t mac[6], int) {
    RemoveFromMainList(mac);
}

bool CDlgBatProUpgrade::HasRow(const uint8_t mac[6], int ipv6) {
    return m_devView.FindRow(mac, ipv6) >= 0;
}

void CDlgBatProUpgrade::ShowRowText(const uint8_t mac[6], int ipv6, const char*,
                                    const std::string& text) {
    // The text arrives ready to show, so the key is not used. Without a row for the device the
    // text is dropped.
    if (const int row = m_devView.FindRow(mac, ipv6); row >= 0) {
        m_list->SetCellText(BATCOL_OPERA, row, QString::fromStdString(text));
    }
}

uint32_t CDlgBatProUpgrade::TickCount() {
    // Cut to 32 bits, a millisecond count starts again at 0 after about 49.7 days. Waits have to
    // be measured as unsigned differences, which stay right across that point.
    return static_cast<uint32_t>(NowMs());
}
