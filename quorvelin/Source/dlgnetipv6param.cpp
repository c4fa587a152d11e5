// The IPv6 network parameter dialog.
#include "dlgnetipv6param.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <sys/socket.h>

#include <cstddef>
#include <cstring>

#include "devmap.h"
#include "ping.h"
#include "public.h"
#include "text_conversions.h"

namespace {

// Bytes 98 to 135 of the record are the first 38 bytes of the IPv6 block (mode to gateway).
constexpr size_t kPrmIpv6At = offsetof(TNetPrmInfo, byIpv6Mode);
constexpr size_t kIpv6Bytes = offsetof(TIpv6Param, abyLinkLocal);
static_assert(kPrmIpv6At == 98 && kIpv6Bytes == 38 &&
              kPrmIpv6At + kIpv6Bytes == sizeof(TNetPrmInfo));
static_assert(offsetof(TNetPrmInfo, dwIpv6Prefix) - kPrmIpv6At == offsetof(TIpv6Param, dwPrefix));
static_assert(offsetof(TNetPrmInfo, abyIpv6Gateway) - kPrmIpv6At ==
              offsetof(TIpv6Param, abyGateway));

constexpr const char* kZeroAddr = "0:0:0:0:0:0:0:0";
constexpr int kMinPrefix = 3;
constexpr int kMaxPrefix = 127;
constexpr size_t kMaxPrefixDigits = 3;

// Reads an address text into network byte order; false (bytes untouched) when it is malformed.
bool ParseToBytes(const std::string& text, uint8_t bytes[16]) {
    uint32_t words[4] = {};
    if (ParseIpv6(words, text.c_str()) == 0) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
    return true;
}

// The value of a text of decimal digits (at most four read), 0 for any other text.
uint32_t DecimalValue(const std::string& text) {
    if (text.empty() || text.size() > kMaxPrefixDigits + 1) {
        return 0;
    }
    uint32_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            return 0;
        }
        value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    return value;
}

// fe80::/10, the link-local addresses, whatever the case or form of the text.
bool IsLinkLocal(const uint8_t addr[16]) {
    return addr[0] == 0xFE && (addr[1] & 0xC0) == 0x80;
}

// The unspecified address and the multicast addresses (ff00::/8) name no single device.
bool IsUnassignable(const uint8_t addr[16]) {
    static const uint8_t kZero[16] = {};
    return addr[0] == 0xFF || std::memcmp(addr, kZero, sizeof(kZero)) == 0;
}

}  // namespace

CDlgNetIpv6Param::CDlgNetIpv6Param(const TDevItem& item, CDevMap* devMap, QWidget* parent)
    : CDlgNetCommon(IDD, item, devMap, true, parent) {
    std::memcpy(&m_ipv6, &m_devItem.tIpv6, sizeof(m_ipv6));
    std::memcpy(&m_ipv6Init, &m_devItem.tIpv6, sizeof(m_ipv6Init));
    CreateControls();
}

CDlgNetIpv6Param::~CDlgNetIpv6Param() = default;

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

void CDlgNetIpv6Param::ReadParams(TEntered* entered) {
    m_ipv6.byDhcp = m_pDhcpOn->isChecked() ? 1 : 0;
    if (m_ipv6.byDhcp != 0) {
        return;  // the address fields keep the device's values
    }
    entered->addr = CStringToAnsi(m_pAddr->text());
    entered->gateway = CStringToAnsi(m_pGateway->text());
    entered->prefix = CStringToAnsi(m_pPrefix->text());
    const std::string addr = entered->addr.empty() ? kZeroAddr : entered->addr;
    const std::string gateway = entered->gateway.empty() ? kZeroAddr : entered->gateway;
    const std::string prefix = entered->prefix.empty() ? "0" : entered->prefix;
    // Texts longer than their fields are not read; the checks refuse them.
    entered->addrParsed = addr.size() <= kMaxAddrText && ParseToBytes(addr, m_ipv6.abyAddr);
    entered->gatewayParsed =
        gateway.size() <= kMaxAddrText && ParseToBytes(gateway, m_ipv6.abyGateway);
    m_ipv6.byIpv6Mode = 1;
    m_ipv6.dwPrefix = prefix.size() <= kMaxPrefixText ? DecimalValue(prefix) : 0;
}

bool CDlgNetIpv6Param::CheckParams(const TEntered& entered) {
    if (!CheckLogin()) {
        return false;
    }
    if (m_ipv6.byDhcp != 0) {
        return true;
    }
    // An address that the text check accepts but that gives no address (a dotted IPv4 ending,
    // a zone) is refused as well: the old address would be sent in its place.
    if (IsValidIpv6Text(entered.addr) == 0 || !entered.addrParsed ||
        IsUnassignable(m_ipv6.abyAddr)) {
        Refuse("iperror", true);
        return false;
    }
    if (IsValidIpv6Text(entered.gateway) == 0 || !entered.gatewayParsed) {
        Refuse("gatewayerror", true);
        return false;
    }
    const uint32_t prefix = m_ipv6.dwPrefix;
    if (entered.prefix.size() > kMaxPrefixDigits || prefix < kMinPrefix || prefix > kMaxPrefix) {
        Refuse("ipsubnet", true);
        return false;
    }
    if (IsLinkLocal(m_ipv6.abyAddr)) {
        Refuse("ipv6error", true);
        return false;
    }
    if (!CPing::ResolveAddress(AF_UNSPEC, entered.addr.c_str())) {
        MainLogInfo("bad name %s\n", entered.addr.c_str());
        Refuse("iperror", true);
        return false;
    }
    if (std::memcmp(m_ipv6.abyAddr, m_ipv6Init.abyAddr, sizeof(m_ipv6.abyAddr)) == 0) {
        return true;  // unchanged: nothing to probe
    }
    if (ProbeAddress(entered.addr.c_str(), 1) != 0) {
        Refuse("sameIP", true);
        return false;
    }
    MainLogInfo("ping不通,可以设置ip:%s", entered.addr.c_str());
    if (DevMap() != nullptr && DevMap()->IsIpv6InUse(m_devItem, m_ipv6.abyAddr)) {
        Refuse("sameIP", true);
        return false;
    }
    return true;
}

void CDlgNetIpv6Param::OnOK() {
    Subscribe();
    TEntered entered;
    ReadParams(&entered);
    if (!CheckParams(entered)) {
        return;
    }
    TNetPrmInfo prm;
    std::memset(&prm, 0, sizeof(prm));
    prm.dwFlags = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&prm) + kPrmIpv6At, &m_ipv6, kIpv6Bytes);

    // The device's current address in word form, made from the text of its bytes.
    uint32_t current[4] = {};
    ParseIpv6(current, Ipv6ToText(m_ipv6Init.abyAddr).c_str());
    SendNetPrm(prm, current);
}
