// The batch network page.
#include "dlgbatpronet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <compat/message_box.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devmap.h"
#include "ipaddressedit.h"
#include "listctrlex.h"
#include "netaddr_counter.h"
#include "netprm_answer.h"
#include "netprm_checks.h"
#include "netprm_record.h"
#include "netprobe_runner.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "text_conversions.h"

namespace {

// Gives the ticked devices fixed addresses one after another, pausing a row while its candidate
// address is being pinged. SendToChecked turns the entries into a TRun and starts the send loop,
// which hands rows to SendRow and so to PickAndSend. When that answers Later, the row stays in
// m_pRun->waiting until OnProbed brings a ping result and calls PickAndSend again, then reports
// the outcome to the loop. m_pRun is thus the shared state of loop and pings, and callbacks test
// it for null because EndRun can remove it between two steps. OnAck later settles the devices'
// answers independently of the run.
constexpr const char* kUser = "admin";
constexpr uint32_t kFlagAlways = 0x1;

// Spaces of the page's rows, in pixels.
constexpr int kFirstRowGap = 20;
constexpr int kRowGap = 3;
constexpr int kEnableGap = 35;
constexpr int kEnableDrop = 5;

}  // namespace

// One send: how addresses are picked, what every record carries, and the row whose address
// waits for a ping.
struct CDlgBatProNet::TRun {
    bool ipv6 = false;
    // One picker serves the whole run, so its position in the subnet and its ping results carry
    // over from row to row.
    std::unique_ptr<CNetAddrPicker> picker;
    uint32_t mask = 0;  // IPv4, host order
    uint32_t gateway = 0;
    TFixedIpv6 fixed{};  // IPv6
    // Ticked devices that still need an address, including the one being handled; it is passed to
    // Pick each time and drops by one when an address is picked.
    int devicesLeft = 0;
    // The row as the send loop handed it and a copy of its device (the view's record may move
    // while a ping runs).
    std::optional<TBatSendRow> waiting;
    TDevItem device{};
};

// The probe runner reports to this object through a captured pointer. m_pProbes is declared after
// m_pRun, so on destruction the runner goes first, while the run still exists.
CDlgBatProNet::CDlgBatProNet(QWidget* parent)
    : CDlgBatPro(parent),
      m_pProbes(std::make_unique<CNetProbeRunner>(
          [this](const TNetAddr& addr, ENetProbe result) { OnProbed(addr, result); })) {}

// Defined here because the header only declares TRun and CNetProbeRunner, and unique_ptr needs
// complete types to delete them.
CDlgBatProNet::~CDlgBatProNet() = default;

bool CDlgBatProNet::OnInitDialog() {
    CDlgBatPro::OnInitDialog();
    SetSendText("idmodify");
    m_chkEnable->setText(BatText("checkping"));
    // The width must fit the translated text, because RelayoutControls uses it to place the check
    // beside the send button.
    m_chkEnable->resize(m_chkEnable->sizeHint().width(), m_chkEnable->height());
    m_chkEnable->setChecked(true);
    m_cmbType->hide();
    if (m_bIpv6 != 0) {
        m_grpIpv6Addr.ShowWindow(true);
        m_grpIpv6Prefix.ShowWindow(true);
        m_grpIpv6Gateway.ShowWindow(true);
    } else {
        m_grpIpv4Addr.ShowWindow(true);
        m_grpIpv4Mask.ShowWindow(true);
        m_grpIpv4Gateway.ShowWindow(true);
    }
    m_grpEnable.ShowWindow(true);
    m_grpUser.ShowWindow(true);
    m_grpPwd.ShowWindow(true);
    // Room for a written-out IPv6 address.
    const int fullAddress = m_editAddr6->fontMetrics().horizontalAdvance(
                                QStringLiteral("8888:8888:8888:8888:8888:8888:8888:8888")) +
                            16;
    // The fields are only ever widened: a field already broader than the sample text keeps its
    // width.
    for (QLineEdit* edit : {m_editAddr6, m_editGateway6}) {
        edit->resize(std::max(edit->width(), fullAddress), edit->height());
    }
    const int addr = m_bIpv6 != 0 ? IDC_IPV6_ADDR : IDC_IPV4_ADDR;
    const int second = m_bIpv6 != 0 ? IDC_IPV6_PREFIX : IDC_IPV4_MASK;
    const int gateway = m_bIpv6 != 0 ? IDC_IPV6_GATEWAY : IDC_IPV4_GATEWAY;
    // The left and right columns are aligned in separate calls, so a long label in one does not
    // shift the other.
    AlignLabelledControls(
        {{IDC_USER_LABEL, IDC_USER}, {IDC_ADDR_LABEL, addr}, {IDC_GATEWAY_LABEL, gateway}});
    AlignLabelledControls({{IDC_PWD_LABEL, IDC_PWD}, {IDC_MASK_LABEL, second}});
    // Placing comes last, since the widths of the check and the address fields have just changed.
    RelayoutControls();
    return true;
}

void CDlgBatProNet::RelayoutControls() {
    CDlgBatPro::RelayoutControls();
    // Without controls in the user group there is nothing to place, and the heights and tops below
    // would have no meaning.
    if (m_grpUser.IsEmpty()) {
        return;
    }
    const int left = ListRect().left();
    const int right = PlaceLoginRow(kFirstRowGap);
    CCtrlGroup& addr = m_bIpv6 != 0 ? m_grpIpv6Addr : m_grpIpv4Addr;
    CCtrlGroup& second = m_bIpv6 != 0 ? m_grpIpv6Prefix : m_grpIpv4Mask;
    CCtrlGroup& gateway = m_bIpv6 != 0 ? m_grpIpv6Gateway : m_grpIpv4Gateway;
    // The rows build on the login row just placed. With its top at 400 and an address group 24
    // high, the second row starts at 427 and the gateway row at 454.
    const int secondRow = m_grpUser.Top() + addr.Height() + kRowGap;
    addr.MoveTo(left, secondRow);
    second.MoveTo(right, secondRow);
    gateway.MoveTo(left, secondRow + addr.Height() + kRowGap);
    // The ping check stands left of the send button, as wide as its text.
    m_grpEnable.MoveTo(m_grpSend.Left() - kEnableGap - m_chkEnable->width(),
                       m_grpSend.Top() + kEnableDrop);
}

// The run is ended before the list is rebuilt, so a late ping result cannot continue a row of the
// old list.
void CDlgBatProNet::ReloadDevices() {
    EndRun();
    CDlgBatPro::ReloadDevices();
}

// The probes are dropped before the run they report to is freed; a result that still arrives finds
// m_pRun null in OnProbed.
void CDlgBatProNet::EndRun() {
    m_pProbes->DropStarted();
    m_pRun.reset();
}

void CDlgBatProNet::LogPick(ENetPickEvent event, const TNetAddr& addr) {
    const std::string text = addr.Text();
    switch (event) {
        case ENetPickEvent::ProbeStarted:
            MainLogInfo("开始ping测试:%s", text.c_str());
            break;
        case ENetPickEvent::InUse:
            MainLogInfo("IP:%s存在于主界面", text.c_str());
            break;
        case ENetPickEvent::Answered:
            MainLogInfo("IP:%s能ping通", text.c_str());
            break;
        case ENetPickEvent::BadName:
            MainLogInfo("bad name %s\n", text.c_str());
            break;
        case ENetPickEvent::Picked:
            MainLogInfo("最终修改IP:%s", text.c_str());
            break;
    }
}

// Returns null after a refusal, with the focus put on the field at fault where the check names the
// address or the mask. All three values are in host order.
std::unique_ptr<CDlgBatProNet::TRun> CDlgBatProNet::ReadIpv4() {
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    m_editAddr4->GetAddress(&ip);
    m_editMask4->GetAddress(&mask);
    m_editGateway4->GetAddress(&gateway);
    if (const auto refusal = CheckFixedIpv4(ip, mask, gateway)) {
        ShowMessage(refusal->key, compat::MB_OK | (refusal->warning ? compat::MB_ICONWARNING : 0u));
        if (refusal->focus == ENetField::Address) {
            m_editAddr4->setFocus();
        } else if (refusal->focus == ENetField::Mask) {
            m_editMask4->setFocus();
        }
        return nullptr;
    }
    auto run = std::make_unique<TRun>();
    run->mask = mask;
    run->gateway = gateway;
    const CNetAddrCounter counter(TNetAddr::FromIpv4(ip), std::popcount(mask),
                                  TNetAddr::FromIpv4(gateway));
    run->picker = std::make_unique<CNetAddrPicker>(
        counter, m_bPing != 0, kPingLookAhead,
        [this](ENetPickEvent event, const TNetAddr& addr) { LogPick(event, addr); });
    return run;
}

std::unique_ptr<CDlgBatProNet::TRun> CDlgBatProNet::ReadIpv6() {
    const std::string addr = CStringToAnsi(m_editAddr6->text());
    const std::string prefix = CStringToAnsi(m_editPrefix6->text());
    const std::string gateway = CStringToAnsi(m_editGateway6->text());
    auto run = std::make_unique<TRun>();
    run->ipv6 = true;
    // The check also parses: on success run->fixed holds the binary address, prefix and gateway
    // that the counter and later the send read. On a refusal the half-filled run is freed on
    // return.
    if (const auto refusal = CheckFixedIpv6(addr, prefix, gateway, &run->fixed)) {
        ShowMessage(refusal->key, compat::MB_OK | (refusal->warning ? compat::MB_ICONWARNING : 0u));
        return nullptr;
    }
    const CNetAddrCounter counter(TNetAddr::FromIpv6(run->fixed.addr),
                                  static_cast<int>(run->fixed.prefix),
                                  TNetAddr::FromIpv6(run->fixed.gateway));
    run->picker = std::make_unique<CNetAddrPicker>(
        counter, m_bPing != 0, kPingLookAhead,
        [this](ENetPickEvent event, const TNetAddr& addr) { LogPick(event, addr); });
    return run;
}

void CDlgBatProNet::SendToChecked() {
    if (IsSending()) {
        return;
    }
    BeginSend();
    // Has to be set before the entries are read, because ReadIpv4 and ReadIpv6 pass it to the
    // picker they create.
    m_bPing = m_chkEnable->isChecked() ? 1 : 0;
    std::unique_ptr<TRun> run = m_bIpv6 != 0 ? ReadIpv6() : ReadIpv4();
    if (!run) {
        return;
    }
    // Counts the ticked rows that have a record, so that the first Pick already knows how many
    // addresses are needed.
    for (int row = 0; row < List().GetItemCount(); ++row) {
        if (List().GetCheck(row) && DevView().GetItemOfRow(row) != nullptr) {
            ++run->devicesLeft;
        }
    }
    // Pings of an earlier run are dropped before the new run takes its place; otherwise their
    // results would reach the new picker.
    EndRun();
    m_pRun = std::move(run);
    RunSendLoop(EBatPwdRule::TypedOnly, [this](TBatSendRow& row) { return SendRow(row); });
}

EBatRowResult CDlgBatProNet::SendRow(TBatSendRow& row) {
    // The run can have been ended while the loop was still going; the row then counts as not sent.
    if (!m_pRun) {
        return EBatRowResult::NotSent;
    }
    m_pRun->device = *row.item;
    // The row is stored even when it can be sent at once, as PickAndSend takes it from here on
    // both the direct and the resumed path.
    m_pRun->waiting = row;
    if (m_pRun->ipv6) {
        const uint8_t* mac = m_pRun->device.tMac.abyMac;
        MainLogInfo("批量修改网络参数,当前设备mac地址:%X-%X-%X-%X-%X-%X", mac[0], mac[1], mac[2],
                    mac[3], mac[4], mac[5]);
    }
    return PickAndSend();
}

// Called once from SendRow and again after each ping result while the row waits, so everything
// before the Waiting check must be repeatable. Requires m_pRun and its waiting row to be set.
EBatRowResult CDlgBatProNet::PickAndSend() {
    TRun& run = *m_pRun;
    const TDevItem& device = run.device;
    // The record of an IPv4 device with a new address: its DHCP state, mask, gateway and
    // registration platform as the page sends them.
    auto ipv4Record = [&](uint32_t ip) {
        // Starts from the device's own settings, so fields not overwritten below keep the device's
        // values. The same record is used for the in-use check and for the send.
        TNetPrmInfo prm = NetPrmOfDevice(device);
        prm.dwFlags = kFlagAlways;
        prm.byDhcp = 0;
        prm.dwIp = ip;
        prm.dwMask = run.mask;
        prm.dwGateway = run.gateway;
        return prm;
    };
    CNetAddrPicker::TDevice candidate;
    candidate.current =
        run.ipv6 ? TNetAddr::FromIpv6(device.tIpv6.abyAddr) : TNetAddr::FromIpv4(device.dwIp);
    // Tells the picker whether an address is taken. It captures candidate by reference to read
    // current, which works because Pick runs while candidate is still in scope.
    candidate.inUse = [&](const TNetAddr& addr) {
        if (m_pDevMap == nullptr) {
            return false;
        }
        if (addr == candidate.current) {
            // The device's record of the other family carries the same address: only another
            // device keeps it from its own address.
            return OtherDeviceHas(device, addr);
        }
        // IPv6 compares the raw address, while the IPv4 check wants the device as it would look
        // after the change.
        return run.ipv6 ? m_pDevMap->IsIpv6InUse(device, addr.bytes.data())
                        : m_pDevMap->IsIpv4InUse(DeviceWithNetPrm(device, ipv4Record(addr.Ipv4())));
    };

    TNetAddr picked;
    std::vector<TNetAddr> toProbe;
    const CNetAddrPicker::EPick pick =
        run.picker->Pick(candidate, run.devicesLeft, &picked, &toProbe);
    // The pings are started whatever the pick's outcome, since the list can also hold addresses
    // meant for later rows.
    for (const TNetAddr& addr : toProbe) {
        m_pProbes->Start(addr, run.ipv6 ? kPingCountV6 : kPingCountV4,
                         run.ipv6 ? kPingTimeoutV6Ms : kPingTimeoutV4Ms);
    }
    if (pick == CNetAddrPicker::EPick::Waiting) {
        // run.waiting stays filled here, and that is what lets OnProbed resume this row.
        return EBatRowResult::Later;
    }
    // The row is taken out before it is finished, so a further ping result cannot send to the same
    // device twice.
    TBatSendRow row = *run.waiting;
    run.waiting.reset();
    if (pick == CNetAddrPicker::EPick::Exhausted) {
        // The rest of the devices would run into the next subnet: they are left as they are.
        ShowMessage("ipnotenough", compat::MB_OK | compat::MB_ICONWARNING);
        return EBatRowResult::Stop;
    }
    // Lowered once an address is assigned, even if the send then fails. With three devices, Pick
    // sees 3, then 2, then 1.
    --run.devicesLeft;

    int32_t result = 0;
    if (run.ipv6) {
        TNetPrmInfo prm;
        // Unlike the IPv4 record, this one starts from zero, so its IPv4 fields go out as 0 and
        // only the IPv6 settings are filled in.
        std::memset(&prm, 0, sizeof(prm));
        prm.dwFlags = kFlagAlways;
        prm.byIpv6Mode = 1;
        prm.byIpv6Dhcp = 0;
        std::memcpy(prm.abyIpv6Addr, picked.bytes.data(), sizeof(prm.abyIpv6Addr));
        prm.dwIpv6Prefix = run.fixed.prefix;
        std::memcpy(prm.abyIpv6Gateway, run.fixed.gateway, sizeof(prm.abyIpv6Gateway));
        // The device's current address in the word form of its send copy.
        uint32_t words[4];
        std::memcpy(words, row.sendItem.tIpv6.abyAddr, sizeof(words));
        result = ostrawick::SendNetPrmMsgS(&row.sendItem, kUser, row.password.c_str(), &prm, words);
    } else {
        const TNetPrmInfo prm = ipv4Record(picked.Ipv4());
        result =
            ostrawick::SendNetPrmMsgS(&row.sendItem, kUser, row.password.c_str(), &prm, nullptr);
    }
    return SentIf(result);
}

// Skips by MAC, so both records of a device listed once per family count as the device itself. The
// caller must have checked that m_pDevMap is not null.
bool CDlgBatProNet::OtherDeviceHas(const TDevItem& device, const TNetAddr& addr) const {
    for (const TDevItem& known : m_pDevMap->CopyDevices()) {
        if (std::memcmp(known.tMac.abyMac, device.tMac.abyMac, sizeof(known.tMac.abyMac)) == 0) {
            continue;
        }
        if (addr.ipv6 ? std::memcmp(known.tIpv6.abyAddr, addr.bytes.data(), 16) == 0
                      : known.dwIp == addr.Ipv4()) {
            return true;
        }
    }
    return false;
}

void CDlgBatProNet::OnProbed(const TNetAddr& addr, ENetProbe result) {
    if (!m_pRun) {
        return;
    }
    // The result is recorded even when no row waits: it may belong to an address pinged ahead, and
    // a later Pick can use it without a new ping.
    m_pRun->picker->Probed(addr, result);
    if (!m_pRun->waiting || !IsSending()) {
        return;
    }
    switch (PickAndSend()) {
        // The row needs another result, for instance because this address answered and the next
        // candidate is still being pinged.
        case EBatRowResult::Later:
            break;
        case EBatRowResult::Sent:
            FinishLaterRow(true);
            break;
        case EBatRowResult::NotSent:
            FinishLaterRow(false);
            break;
        case EBatRowResult::Stop:
            StopSend();
            break;
    }
}

intptr_t CDlgBatProNet::OnAck(uintptr_t wParam, intptr_t lParam) {
    TDevAck ack;
    if (!PendingAnswer(lParam, &ack)) {
        return 0;
    }
    const int result = static_cast<int>(wParam);
    QString text;
    if (result != 0) {
        // Only a success touches the device map. SettleNetChange also decides the text, depending
        // on whether the device stays listed.
        text = QString::fromStdString(GetResultText(result));
    } else if (SettleNetChange(m_pDevMap, ack.tMac.abyMac, m_bIpv6) ==
               ENetChangeListing::KeptListed) {
        // It reports its new address itself and stays listed.
        text = BatText("sucessedSSH");
    } else {
        text = QString::fromStdString(GetResultText(0));
    }
    SetOperaTextOf(ack.tMac.abyMac, text);
    return 0;
}
