// The IPv6 network parameter dialog.
#include "dlgnetipv6param.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <sys/socket.h>

#include <cstddef>
#include <cstring>

#include "devmap.h"
#include "netprm_checks.h"
#include "ping.h"
#include "public.h"
#include "text_conversions.h"

namespace {

// Bytes 98 to 135 of the record are the first 38 bytes of the IPv6 block (mode to gateway).
constexpr size_t kPrmIpv6At = offsetof(TNetPrmInfo, byIpv6Mode);
// The bytes copied stop just before abyLinkLocal, so the link-local address and whatever follows
// it in TIpv6Param never reach the record.
constexpr size_t kIpv6Bytes = offsetof(TIpv6Param, abyLinkLocal);
// 98 + 38 = 136 is the whole record, so the block is its tail and the copy in OnOK cannot run past
// the end.
static_assert(kPrmIpv6At == 98 && kIpv6Bytes == 38 &&
              kPrmIpv6At + kIpv6Bytes == sizeof(TNetPrmInfo));
// Prefix and gateway must sit at the same distance from the start in both structs, because OnOK
// moves the block with one memcpy. A change of packing or field order stops the build here.
static_assert(offsetof(TNetPrmInfo, dwIpv6Prefix) - kPrmIpv6At == offsetof(TIpv6Param, dwPrefix));
static_assert(offsetof(TNetPrmInfo, abyIpv6Gateway) - kPrmIpv6At ==
              offsetof(TIpv6Param, abyGateway));

constexpr const char* kZeroAddr = "0:0:0:0:0:0:0:0";

}  // namespace

// Two copies of the device's IPv6 block are taken: m_ipv6 follows the controls, while m_ipv6Init
// stays as it was, for the test for a changed address and for the current address sent along.
CDlgNetIpv6Param::CDlgNetIpv6Param(const TDevItem& item, CDevMap* devMap, QWidget* parent)
    : CDlgNetCommon(IDD, item, devMap, true, parent) {
    std::memcpy(&m_ipv6, &m_devItem.tIpv6, sizeof(m_ipv6));
    std::memcpy(&m_ipv6Init, &m_devItem.tIpv6, sizeof(m_ipv6Init));
    CreateControls();
}

CDlgNetIpv6Param::~CDlgNetIpv6Param() = default;

// The edits are made without a parent; CreateAddressGroup takes them as children, so Qt deletes
// them with the dialog.
void CDlgNetIpv6Param::CreateControls() {
    m_pAddr = Named(new QLineEdit, IDC_IPV6);
    m_pPrefix = Named(new QLineEdit, IDC_PREFIX);
    m_pGateway = Named(new QLineEdit, IDC_GATEWAY6);
    // Wide enough for a full address of eight groups of four digits.
    const int width = m_pAddr->fontMetrics().horizontalAdvance(
                          QStringLiteral("8888:8888:8888:8888:8888:8888:8888:8888")) +
                      16;
    m_pAddr->setMinimumWidth(width);
    m_pGateway->setMinimumWidth(width);
    QWidget* address = CreateAddressGroup(m_pAddr, m_pPrefix, m_pGateway);
    CreateFrame({address});
}

bool CDlgNetIpv6Param::OnInitDialog() {
    CDlgParent::OnInitDialog();
    InitCommon();
    SetCaption(IDC_ADDR_CAPTION, "ipv6addr");
    SetCaption(IDC_MASK_CAPTION, "submask2");

    // The value is forced to 0 before ShowDhcp reads it, so such a device opens on the fixed
    // address even if it reported DHCP.
    if ((DevClass() & kFixedClasses) != 0) {
        m_ipv6.byDhcp = 0;
        m_pDhcpOn->setEnabled(false);
    }
    ShowDhcp(m_ipv6.byDhcp != 0);
    m_pAddr->setText(QString::fromStdString(Ipv6ToText(m_ipv6.abyAddr)));
    m_pPrefix->setText(QString::number(m_ipv6.dwPrefix));
    m_pGateway->setText(QString::fromStdString(Ipv6ToText(m_ipv6.abyGateway)));
    return true;
}

// Must run before CheckParams, which needs both the parsed bytes in m_ipv6 and the typed texts.
void CDlgNetIpv6Param::ReadParams(TEntered* entered) {
    m_ipv6.byDhcp = m_pDhcpOn->isChecked() ? 1 : 0;
    if (m_ipv6.byDhcp != 0) {
        return;  // the address fields keep the device's values
    }
    entered->addr = CStringToAnsi(m_pAddr->text());
    entered->gateway = CStringToAnsi(m_pGateway->text());
    entered->prefix = CStringToAnsi(m_pPrefix->text());
    // An empty edit is replaced for parsing only; entered keeps the empty text, so the checks
    // still see what was typed.
    const std::string addr = entered->addr.empty() ? kZeroAddr : entered->addr;
    const std::string gateway = entered->gateway.empty() ? kZeroAddr : entered->gateway;
    // Texts longer than their fields are not read; the checks refuse them.
    ParseIpv6Bytes(addr, m_ipv6.abyAddr);
    ParseIpv6Bytes(gateway, m_ipv6.abyGateway);
    m_ipv6.byIpv6Mode = 1;
    m_ipv6.dwPrefix = PrefixValue(entered->prefix);
}

bool CDlgNetIpv6Param::CheckParams(const TEntered& entered) {
    if (!CheckLogin()) {
        return false;
    }
    // With DHCP, ReadParams returned before filling the texts, so there is nothing to check or
    // probe.
    if (m_ipv6.byDhcp != 0) {
        return true;
    }
    TFixedIpv6 fixed;
    if (const auto refusal =
            CheckFixedIpv6(entered.addr, entered.prefix, entered.gateway, &fixed)) {
        Refuse(refusal->key, refusal->warning);
        return false;
    }
    if (!CPing::ResolveAddress(AF_UNSPEC, entered.addr.c_str())) {
        MainLogInfo("bad name %s\n", entered.addr.c_str());
        Refuse("iperror", true);
        return false;
    }
    // Bytes are compared, not texts: 2001:db8::1 and 2001:0DB8:0:0:0:0:0:1 count as unchanged. The
    // device itself could answer a probe of its own address and be taken for a conflict.
    if (std::memcmp(m_ipv6.abyAddr, m_ipv6Init.abyAddr, sizeof(m_ipv6.abyAddr)) == 0) {
        return true;  // unchanged: nothing to probe
    }
    if (ProbeAddress(entered.addr.c_str(), 1) != 0) {
        Refuse("sameIP", true);
        return false;
    }
    MainLogInfo("ping不通,可以设置ip:%s", entered.addr.c_str());
    // A listed device may hold the address without answering the probe, so the device map is asked
    // as well.
    if (DevMap() != nullptr && DevMap()->IsIpv6InUse(m_devItem, m_ipv6.abyAddr)) {
        Refuse("sameIP", true);
        return false;
    }
    return true;
}

// Subscribing precedes sending, so even a quick answer finds the dialog listening. After a refusal
// nothing is sent and the dialog stays open for a correction.
void CDlgNetIpv6Param::OnOK() {
    Subscribe();
    TEntered entered;
    ReadParams(&entered);
    if (!CheckParams(entered)) {
        return;
    }
    TNetPrmInfo prm;
    // The fields outside the IPv6 block, the IPv4 ones among them, go out as zero apart from
    // dwFlags.
    std::memset(&prm, 0, sizeof(prm));
    prm.dwFlags = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&prm) + kPrmIpv6At, &m_ipv6, kIpv6Bytes);

    // The device's current address in word form, made from the text of its bytes.
    uint32_t current[4] = {};
    // Taken from m_ipv6Init because m_ipv6 may already hold the new address.
    ParseIpv6(current, Ipv6ToText(m_ipv6Init.abyAddr).c_str());
    SendNetPrm(prm, current);
}
