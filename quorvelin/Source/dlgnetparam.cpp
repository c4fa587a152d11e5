// The IPv4 network parameter dialog.
#include "dlgnetparam.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "devmap.h"
#include "ipaddressedit.h"
#include "netprm_checks.h"
#include "netprm_record.h"
#include "public.h"
#include "text_conversions.h"
#include "titlecheckgroup.h"

namespace {

// Bits of dwFlags, combined in ReadParams: 0x1 with the platform box unticked, 0x3 with it ticked.
constexpr uint32_t kFlagAlways = 0x1;
constexpr uint32_t kFlagPlatform = 0x2;

constexpr uint32_t kMaxPort = 65535;

}  // namespace

// m_netPrmInit is copied before any control can change m_netPrm and is not written again;
// CheckParams compares against it to see whether the address changed. The controls are only
// created here, and OnInitDialog fills them.
CDlgNetParam::CDlgNetParam(const TDevItem& item, CDevMap* devMap, QWidget* parent)
    : CDlgNetCommon(IDD, item, devMap, false, parent) {
    m_netPrm = NetPrmOfDevice(m_devItem);
    m_netPrmInit = m_netPrm;
    CreateControls();
}

CDlgNetParam::~CDlgNetParam() = default;

// Both groups must exist before CreateFrame stacks them, and the controls before they join
// m_grpPlatform. The three address edits start without a parent and become children of the address
// group.
void CDlgNetParam::CreateControls() {
    m_pIp = Named(new CIpAddressEdit, IDC_IP);
    m_pMask = Named(new CIpAddressEdit, IDC_MASK);
    m_pGateway = Named(new CIpAddressEdit, IDC_GATEWAY);
    QGroupBox* address = CreateAddressGroup(m_pIp, m_pMask, m_pGateway);

    auto* platform = Named(new CTitleCheckGroupBox(this), IDC_GRP_PLATFORM);
    m_pPlatform = Named(platform->TitleCheck(), IDC_PLATFORM);
    m_pLoadBalance = Named(new QCheckBox(platform), IDC_LOAD_BALANCE);
    m_pPlatByIp = Named(new QRadioButton(platform), IDC_PLAT_BY_IP);
    m_pPlatByDomain = Named(new QRadioButton(platform), IDC_PLAT_BY_DOMAIN);
    m_pPlatIp = Named(new CIpAddressEdit(platform), IDC_PLAT_IP);
    m_pPlatDomain = Named(new QLineEdit(platform), IDC_PLAT_DOMAIN);
    // No member keeps this label; OnLoadBalanceCheck finds it again by its object name, so the
    // name must stay.
    auto* portCaption = Named(new QLabel(platform), IDC_PORT_CAPTION);
    m_pPort = Named(new QLineEdit(platform), IDC_PORT);
    // The group is exclusive, so checking one button unchecks the other, and the handlers only
    // ever set the one they want.
    auto* platBy = new QButtonGroup(this);
    platBy->addButton(m_pPlatByIp);
    platBy->addButton(m_pPlatByDomain);
    auto* platformGrid = new QGridLayout(platform);
    platformGrid->addWidget(m_pLoadBalance, 0, 0, 1, 2);
    platformGrid->addWidget(m_pPlatByIp, 1, 0);
    platformGrid->addWidget(m_pPlatIp, 1, 1);
    platformGrid->addWidget(m_pPlatByDomain, 2, 0);
    platformGrid->addWidget(m_pPlatDomain, 2, 1);
    platformGrid->addWidget(portCaption, 3, 0);
    platformGrid->addWidget(m_pPort, 3, 1);
    platformGrid->setColumnStretch(1, 1);

    CreateFrame({address, platform});

    // The platform frame is not a member: its check box 1049 lives in it and is enabled on its
    // own.
    for (QWidget* ctrl :
         {static_cast<QWidget*>(m_pPlatform), static_cast<QWidget*>(m_pLoadBalance),
          static_cast<QWidget*>(m_pPlatByIp), static_cast<QWidget*>(m_pPlatByDomain),
          static_cast<QWidget*>(m_pPlatIp), static_cast<QWidget*>(m_pPlatDomain),
          static_cast<QWidget*>(portCaption), static_cast<QWidget*>(m_pPort)}) {
        m_grpPlatform.AddCtrl(ctrl);
    }

    // clicked comes from the user's action and not from setChecked, so the handlers can set
    // buttons without calling each other. Code that sets a box itself must therefore call the
    // handler, as OnInitDialog does.
    QObject::connect(m_pPlatform, &QCheckBox::clicked, this, [this] { OnPlatformCheck(); });
    QObject::connect(m_pLoadBalance, &QCheckBox::clicked, this, [this] { OnLoadBalanceCheck(); });
    QObject::connect(m_pPlatByIp, &QRadioButton::clicked, this, [this] { OnPlatformIp(); });
    QObject::connect(m_pPlatByDomain, &QRadioButton::clicked, this, [this] { OnPlatformDomain(); });
}

// Any class bit shared with 0x26 locks the platform: class 0x04 gives 0x04 and locks, class 0x01
// gives 0 and leaves the decision to byPlatFlag. byNetSel plays no part.
bool CDlgNetParam::PlatformLocked() const {
    return (DevClass() & kFixedClasses) != 0 || m_devItem.byPlatFlag == 1;
}

// The base class and InitCommon run first, then this dialog's own captions. The device's limits
// are applied next, before the values are shown, because they can change byDhcp.
bool CDlgNetParam::OnInitDialog() {
    CDlgParent::OnInitDialog();
    InitCommon();
    SetCaption(IDC_ADDR_CAPTION, "ipaddr");
    SetCaption(IDC_MASK_CAPTION, "submask");
    SetCaption(IDC_GRP_PLATFORM, "plataddr");
    SetCaption(IDC_LOAD_BALANCE, "cms");
    SetCaption(IDC_PLAT_BY_IP, "ipaddr2");
    SetCaption(IDC_PLAT_BY_DOMAIN, "domain");
    SetCaption(IDC_PORT_CAPTION, "regport");

    // byDhcp is cleared as well as the button disabled; otherwise ShowDhcp would tick DHCP on a
    // device that reported it and leave the address rows disabled.
    if ((DevClass() & kFixedClasses) != 0) {
        m_netPrm.byDhcp = 0;
        m_pDhcpOn->setEnabled(false);
        m_pPlatform->setEnabled(false);
    }
    if (m_devItem.byNetSel == 0) {
        // The platform check box is decided again below.
        m_pDhcpOn->setEnabled(false);
        m_pPlatform->setEnabled(false);
    }
    if (m_devItem.byPlatFlag == 1) {
        m_pPlatform->setEnabled(false);
    }

    ShowDhcp(m_netPrm.byDhcp != 0);
    m_pIp->SetAddress(m_netPrm.dwIp);
    m_pMask->SetAddress(m_netPrm.dwMask);
    m_pGateway->SetAddress(m_netPrm.dwGateway);
    (m_netPrm.byPlatAddrType == 0 ? m_pPlatByIp : m_pPlatByDomain)->setChecked(true);
    // The dialog opens with the platform unticked whatever the device reports, so platform
    // settings are flagged for change only if the user ticks the box.
    m_pPlatform->setChecked(false);
    m_pLoadBalance->setChecked(m_pPlatform->isChecked());
    // setChecked does not emit clicked, so the handler is called by hand to bring the enabled
    // states in line.
    OnPlatformCheck();
    m_pPlatIp->SetAddress(m_netPrm.dwPlatIp);
    m_pPlatDomain->setText(Utf8ToCString(FieldText(m_netPrm.szPlatDomain)));
    m_pPort->setText(QString::number(m_netPrm.wPlatPort));
    return true;
}

// Ticking enables the whole group and then lets OnLoadBalanceCheck narrow it to the controls that
// fit the current choice; the order matters, as EnableWindow would undo that narrowing.
void CDlgNetParam::OnPlatformCheck() {
    const bool on = m_pPlatform->isChecked();
    m_grpPlatform.EnableWindow(on);
    // The box belongs to the group it switches, so unticking it has just disabled it too. Without
    // this line the user could not tick it again.
    m_pPlatform->setEnabled(!PlatformLocked());
    if (on) {
        OnLoadBalanceCheck();
    }
}

// With load balancing the platform is given by IP address and port, so the domain is shut off.
// Without it the port is disabled, and the address type returns to the one in m_netPrm: the
// device's at first, the last one read after an OK.
void CDlgNetParam::OnLoadBalanceCheck() {
    QLabel* portCaption = Ctrl<QLabel>(IDC_PORT_CAPTION);
    if (m_pLoadBalance->isChecked()) {
        m_pPlatByIp->setChecked(true);
        m_pPlatIp->setEnabled(true);
        m_pPlatByDomain->setEnabled(false);
        m_pPlatDomain->setEnabled(false);
        portCaption->setEnabled(true);
        m_pPort->setEnabled(true);
        return;
    }
    (m_netPrm.byPlatAddrType == 0 ? m_pPlatByIp : m_pPlatByDomain)->setChecked(true);
    m_pPlatByDomain->setEnabled(true);
    m_pPlatDomain->setEnabled(true);
    portCaption->setEnabled(false);
    m_pPort->setEnabled(false);
    if (m_pPlatByIp->isChecked()) {
        m_pPlatIp->setEnabled(true);
        m_pPlatDomain->setEnabled(false);
    } else {
        m_pPlatIp->setEnabled(false);
        m_pPlatDomain->setEnabled(true);
    }
}

// Only the enabled states change; the text in the other edit is kept, so switching back and forth
// loses nothing.
void CDlgNetParam::OnPlatformIp() {
    m_pPlatIp->setEnabled(true);
    m_pPlatDomain->setEnabled(false);
}

void CDlgNetParam::OnPlatformDomain() {
    m_pPlatDomain->setEnabled(true);
    m_pPlatIp->setEnabled(false);
}

// The record is rebuilt from zero, so with DHCP the address, mask and gateway go out as 0. The
// platform fields are read even when the box is unticked; only the flag bit tells the two cases
// apart.
void CDlgNetParam::ReadParams() {
    std::memset(&m_netPrm, 0, sizeof(m_netPrm));
    m_netPrm.byNetSel = m_devItem.byNetSel;
    uint32_t flags = kFlagAlways;
    m_netPrm.byDhcp = m_pDhcpOn->isChecked() ? 1 : 0;
    if (m_netPrm.byDhcp == 0) {
        uint32_t value = 0;
        m_pIp->GetAddress(&value);
        m_netPrm.dwIp = value;
        m_pMask->GetAddress(&value);
        m_netPrm.dwMask = value;
        m_pGateway->GetAddress(&value);
        m_netPrm.dwGateway = value;
    }
    if (m_pPlatform->isChecked()) {
        flags |= kFlagPlatform;
    }
    m_netPrm.dwFlags = flags;
    uint32_t platIp = 0;
    m_pPlatIp->GetAddress(&platIp);
    m_netPrm.dwPlatIp = platIp;
    // A domain longer than the field is refused by the checks; the copy never overruns it.
    const std::string domain = CStringToAnsi(m_pPlatDomain->text());
    // A domain of exactly 64 bytes fills the field and leaves no terminating zero, so readers of
    // the field must not rely on one.
    std::memcpy(m_netPrm.szPlatDomain, domain.data(),
                std::min(domain.size(), sizeof(m_netPrm.szPlatDomain)));
    // A port beyond the largest reads as 0, which the checks refuse.
    const uint32_t port = PortTextValue(m_pPort->text().toStdString());
    // The range test comes before the cast because 16 bits would wrap: 70000 would turn into 4464
    // and look like a valid port.
    m_netPrm.wPlatPort = static_cast<uint16_t>(port <= kMaxPort ? port : 0);
    m_netPrm.byPlatAddrType = m_pPlatByDomain->isChecked() ? 1 : 0;
}

// Works on the record ReadParams has just filled. The local checks of the address come before the
// probe, which blocks the dialog, so a plain typing error is refused at once.
bool CDlgNetParam::CheckParams() {
    if (!CheckLogin()) {
        return false;
    }
    if (m_netPrm.byDhcp == 0) {
        const uint32_t ip = m_netPrm.dwIp;
        if (const auto refusal = CheckFixedIpv4(ip, m_netPrm.dwMask, m_netPrm.dwGateway)) {
            QWidget* focus = refusal->focus == ENetField::Address ? m_pIp
                             : refusal->focus == ENetField::Mask  ? m_pMask
                                                                  : nullptr;
            Refuse(refusal->key, refusal->warning, focus);
            return false;
        }
        // An unchanged address is not probed, since the device itself could answer and be taken
        // for a conflict.
        if (ip != m_netPrmInit.dwIp) {
            if (ProbeAddress(Ipv4ToText(ip).c_str(), 0) != 0) {
                Refuse("sameIP", true);
                return false;
            }
            // The probe misses a device that is listed but does not answer, so the map is searched
            // too, using a device item that carries the new parameters. Without a map this step is
            // skipped.
            if (DevMap() != nullptr &&
                DevMap()->IsIpv4InUse(DeviceWithNetPrm(m_devItem, m_netPrm))) {
                Refuse("sameIP", true);
                return false;
            }
        }
    }
    if ((m_netPrm.dwFlags & kFlagPlatform) != 0) {
        if (!m_pPlatByDomain->isChecked() && m_pPlatIp->IsBlank()) {
            Refuse("platerror", true, m_pPlatIp);
            return false;
        }
        if (IsValidIpv4(m_netPrm.dwPlatIp) == 0) {
            Refuse("platerror", true, m_pPlatIp);
            return false;
        }
        // The text is checked, not wPlatPort, where a port out of range has already become 0.
        if (!IsValidPortText(m_pPort->text().toStdString())) {
            Refuse("regporterror", true, m_pPort);
            return false;
        }
    }
    // Read from the edit again because the copy in m_netPrm may have been cut to the field, which
    // would hide both a bad ending and the excess length.
    const std::string domain = CStringToAnsi(m_pPlatDomain->text());
    if (m_pPlatform->isChecked() && m_pPlatByDomain->isChecked() && IsValidUrl(domain) == 0) {
        Refuse("domianerror", true);
        return false;
    }
    // The record holds 64 bytes of domain; a longer one is refused, never cut.
    if (domain.size() > sizeof(m_netPrm.szPlatDomain)) {
        Refuse("domaintoolong", true, m_pPlatDomain);
        return false;
    }
    return true;
}

// The subscription is made before the send so that a quick answer is not missed. The dialog is not
// closed here; OnNetPrmAck ends it once the device reports success.
void CDlgNetParam::OnOK() {
    Subscribe();
    ReadParams();
    if (!CheckParams()) {
        return;
    }
    m_netPrm.byIpv6Mode = 0;
    // The null pointer says that no current IPv6 address goes with an IPv4 change.
    SendNetPrm(m_netPrm, nullptr);
}
