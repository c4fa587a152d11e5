// The configuration import page: set-up, the file choice, the import run and its percent.
#include "dlgbatproimport.h"

#include <arpa/inet.h>

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <compat/file_dialog.h>
#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <cstdlib>
#include <cstring>

#include "checkcombobox.h"
#include "devmap.h"
#include "listctrlex.h"
#include "public.h"

namespace {

// Sends one chosen file to the ticked devices over FTP and follows each of them until its state
// ends. OnPickFile records the path and decides which button may start a run; both buttons lead
// into StartImport, which opens two records for a device under its MAC: a state in m_states and an
// entry in m_importPercent. OnAck, OnDevNewAck and OnPageMessage feed answers, reboots and
// transfer progress into them, and OnPageTimer moves both forward on separate timers. The percent
// timer depends on both: it stops when either the percents or the states have run out.
constexpr const char* kLanguagePackage = "language.tar";

}  // namespace

CDlgBatProImport::CDlgBatProImport(QWidget* parent) : CDlgBatProUpgrade(parent) {
    m_byFileType = kImportFileType;
}

bool CDlgBatProImport::OnInitDialog() {
    CDlgBatProUpgrade::OnInitDialog();
    auto* language = qobject_cast<QPushButton*>(Control(IDC_LANGPACK));
    // Text that is empty or not a number gives 0 from atoi, so only a value that reads as 1 shows
    // the button. The click is connected in either case.
    if (std::atoi(ConfigValue("Ability", "Ability").c_str()) == 1) {
        language->show();
    }
    connect(language, &QPushButton::clicked, this, [this] { OnImportLanguage(); });
    SetSendText("idimport");
    Control(IDC_FILE_LABEL)->setProperty("text", BatText("fileimp"));
    Control(IDC_WARNING)->setProperty("text", BatText("warningimp"));
    m_cmbTypeCheck->hide();
    m_cmbType->show();
    m_grpUnlock.ShowWindow(false);
    return true;
}

void CDlgBatProImport::OnPickFile() {
    compat::FileDialogCall call;
    call.parent = this;
    call.filter = BatText("impfile");
    call.defaultSuffix = QStringLiteral("conf");
    const QStringList files = compat::GetOpenFileNames(call);
    // A cancelled dialog returns an empty list, and the file chosen earlier then stays in force.
    if (!files.isEmpty()) {
        const QFileInfo file(files.front());
        // The package lists are emptied first, so they hold exactly one entry however often a file
        // is picked.
        m_arrPkgPath.clear();
        m_arrPkgName.clear();
        m_byFileType = kImportFileType;
        m_strImpFileName = file.fileName();
        m_strImpFilePath = files.front();
        m_arrPkgPath.push_back(m_strImpFilePath);
        m_arrPkgName.push_back(m_strImpFileName);
        const QString suffix = file.suffix();
        // The comparison is case-sensitive and looks at the text after the last dot:
        // "site.v2.conf" and "site" give 1, while "site.CONF" and "language.tar" give 0.
        m_bPkgFits = suffix == QLatin1String("conf") || suffix.isEmpty() ? 1 : 0;
        if (m_strImpFileName == QLatin1String(kLanguagePackage)) {
            Control(IDC_LANGPACK)->setEnabled(true);
        }
        m_editPath->setText(m_strImpFilePath);
    }
    UpdateSendState();
}

// The order matters: the file is copied before any service can offer it, the services of an
// earlier run are stopped before new ones start, and the timers come last, when the states they
// drive exist. A failed copy returns before the running services and old states are touched.
bool CDlgBatProImport::StartImport() {
    BeginSend();
    if (!CopyPackageToUpgradeDir()) {
        ShowMessage("copyfail", compat::MB_OK);
        return false;
    }
    StopFtpServers();
    // The states of an earlier run are freed, with the percents they showed.
    m_states.Clear();
    m_importPercent.Clear();
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        // An unticked row and a ticked row without a record both yield null and are passed over.
        const TDevItem* item = m_list->GetCheck(row) ? m_devView.GetItemOfRow(row) : nullptr;
        if (item == nullptr) {
            continue;
        }
        if (!StartFtpServerFor(*item)) {
            return false;
        }
        uint8_t mac[6];
        std::memcpy(mac, item->tMac.abyMac, sizeof(mac));
        const std::string key = MacToText(mac);
        // The percent entry is opened before the state starts, because Start can already report an
        // end by returning null and the entry is then marked as failed.
        m_importPercent.Begin(key);
        if (m_states.Start(mac, m_bIpv6) == nullptr) {
            m_importPercent.OnErrorAnswer(key);  // ended at its first step: nothing to show
        }
    }
    MsgTarget()->SetTimer(kTimerImportPercent, kImportTickMs);
    m_bPercentTimer = true;
    MsgTarget()->SetTimer(kTimerUpgrade, m_nUpgradeTickMs);
    return true;
}

void CDlgBatProImport::SendToChecked() {
    if (!StartImport()) {
        return;
    }
    m_bPwdTyped = 0;
    UpdateSendState();
}

void CDlgBatProImport::OnImportLanguage() {
    StartImport();
}

bool CDlgBatProImport::SendUpgradeCmd(const uint8_t mac[6]) {
    return SendPackageCmd(mac, 1);
}

// wParam is the device's result code and lParam leads to the answer, which PendingAnswer has to
// accept before anything changes. An error is noted in the percents first, then the state gets the
// code whether it is 0 or not.
intptr_t CDlgBatProImport::OnAck(uintptr_t wParam, intptr_t lParam) {
    TDevAck ack;
    if (!PendingAnswer(lParam, &ack)) {
        return 0;
    }
    const std::string key = MacToText(ack.tMac.abyMac);
    MainLogInfo("配置导入回复,错误码%d", static_cast<int>(wParam));
    if (wParam != 0) {
        m_importPercent.OnErrorAnswer(key);
    }
    m_states.OnAck(key, static_cast<int>(wParam));
    return 0;
}

intptr_t CDlgBatProImport::OnDevNewAck(uintptr_t, intptr_t lParam) {
    if (lParam != 0) {
        TDevItem item;
        // lParam carries the address of a device record; the local copy is what the rest of the
        // block reads.
        std::memcpy(&item, reinterpret_cast<const void*>(lParam), sizeof(item));
        m_states.OnImportDeviceBack(MacToText(item.tMac.abyMac));
    }
    return 0;
}

intptr_t CDlgBatProImport::OnPageMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (msg != WM_FTP_PROGRESS && msg != WM_FTP_PROGRESS_V6) {
        return CDlgBatProUpgrade::OnPageMessage(msg, wParam, lParam);
    }
    int index = -1;
    if (msg == WM_FTP_PROGRESS) {
        index = m_devView.IndexOfIpv4(ntohl(static_cast<uint32_t>(lParam)));
    } else if (lParam != 0) {
        // For IPv6, lParam is instead a pointer to the client's address as text, hence the null
        // check before this branch.
        const char* client = reinterpret_cast<const char*>(lParam);
        MainLogInfo("ipv6 ftp下载回调 设备:%s", client);
        index = m_devView.IndexOfIpv6(client);
        MainLogInfo("ipv6 ftp下载回调 节点:%d", index);
    }
    // The index stays -1 for a null IPv6 pointer, and progress that matches no listed device is
    // dropped.
    if (const TDevItem* item = index >= 0 ? m_devView.GetItemOfIndex(index) : nullptr) {
        m_importPercent.OnFtpProgress(MacToText(item->tMac.abyMac), static_cast<int>(wParam));
    }
    return 0;
}

void CDlgBatProImport::ShowRowText(const uint8_t mac[6], int ipv6, const char* key,
                                   const std::string& text) {
    // The key may be null, so it is tested before strcmp reads it.
    if (key != nullptr && std::strcmp(key, "uppercent") == 0) {
        return;
    }
    CDlgBatProUpgrade::ShowRowText(mac, ipv6, key, text);
}

// The flag makes repeated calls harmless: OnPageTimer can reach this again on later state ticks
// after the timer has been stopped.
void CDlgBatProImport::StopPercentTimer() {
    if (m_bPercentTimer) {
        MsgTarget()->KillTimer(kTimerImportPercent);
        m_bPercentTimer = false;
    }
}

void CDlgBatProImport::OnPageTimer(uint32_t id) {
    if (id == kTimerImportPercent) {
        // The tick gets the page to write to and the states. Once no entry is left, the timer
        // stops while the state timer goes on.
        m_importPercent.Tick(*this, m_states);
        if (m_importPercent.Empty()) {
            StopPercentTimer();
        }
        return;
    }
    // The base handles its timer first, since that step may end the last state, and the check
    // below then sees it in the same tick.
    CDlgBatProUpgrade::OnPageTimer(id);
    if (m_states.Empty()) {
        // The run is over: percents left at 0 or -1 have nothing more to show.
        m_importPercent.Clear();
        StopPercentTimer();
    }
}
