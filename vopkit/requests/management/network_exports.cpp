// The service-port and TCP/IP exports: each is a row of the per-call frame. The TCP/IP settings
// carry address types as words and read their IPv4 DNS servers only when autodns is on, which
// their hooks do; the rest are tables.
#include <cstring>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/network_rows.h"
#include "vopkit/vyknetwork.h"

namespace {

using namespace cgixml;

constexpr XmlField kNetPortFields[] = {
    U16("httpport", XML_AT(TNetPortInfo, httpport)),
    U16("httpsport", XML_AT(TNetPortInfo, httpsport)),
    U16("rtspport", XML_AT(TNetPortInfo, rtspport)),
    U16("multicastport", XML_AT(TNetPortInfo, multicastport)),
};
constexpr XmlRecord kNetPortRecord{nullptr, false, sizeof(TNetPortInfo), kNetPortFields};
static_assert(XmlRecordFits(kNetPortRecord));

// The fields of tcpipinfo itself, sent after the v4 block.
constexpr XmlField kIpTailFields[] = {
    U32("mtu", XML_AT(TIpInfo, mtu)),
    Text("mac", XML_AT(TIpInfo, mac)),
};
constexpr XmlRecord kIpTailRecord{nullptr, false, sizeof(TIpInfo), kIpTailFields};
static_assert(XmlRecordFits(kIpTailRecord));

// The v4 block: the addresses and autodns before the address type, the texts after it.
constexpr XmlField kV4HeadFields[] = {
    Ipv4("ipaddress", XML_AT(TIpv4Info, ipaddress)),
    Ipv4("subnetmask", XML_AT(TIpv4Info, subnetmask)),
    Ipv4("defaultgateway", XML_AT(TIpv4Info, defaultgateway)),
    Bool("autodns", XML_AT(TIpv4Info, autodns)),
};
constexpr XmlRecord kV4HeadRecord{"v4", false, sizeof(TIpv4Info), kV4HeadFields};
static_assert(XmlRecordFits(kV4HeadRecord));

constexpr XmlField kV4DnsFields[] = {
    Text("dnsserver1", XML_AT(TIpv4Info, dnsserver1)),
    Text("dnsserver2", XML_AT(TIpv4Info, dnsserver2)),
};
constexpr XmlRecord kV4DnsRecord{nullptr, false, sizeof(TIpv4Info), kV4DnsFields};
static_assert(XmlRecordFits(kV4DnsRecord));

constexpr XmlField kV4MulticastFields[] = {
    Text("multicast", XML_AT(TIpv4Info, multicast)),
};
constexpr XmlRecord kV4MulticastRecord{nullptr, false, sizeof(TIpv4Info), kV4MulticastFields};
static_assert(XmlRecordFits(kV4MulticastRecord));

// The v6 block besides its address mode, only read.
constexpr XmlField kV6Fields[] = {
    Text("ipaddress", XML_AT(TIpv6Info, ipaddress)),
    U32("subnetmask", XML_AT(TIpv6Info, subnetmask)),
    U32("defaultgateway", XML_AT(TIpv6Info, defaultgateway)),
    Bool("autodns", XML_AT(TIpv6Info, autodns)),
    Text("dnsserver1", XML_AT(TIpv6Info, dnsserver1)),
    Text("dnsserver2", XML_AT(TIpv6Info, dnsserver2)),
    Text("multicast", XML_AT(TIpv6Info, multicast)),
};
constexpr XmlRecord kV6Record{nullptr, false, sizeof(TIpv6Info), kV6Fields};
static_assert(XmlRecordFits(kV6Record));

// The index of the element's text among the words, compared exactly; 0 when it is none of them
// (or when the element is missing: it is looked up by the caller first).
template <size_t N>
uint8_t WordIndex(const XmlNode* element, const char* name, const char* const (&words)[N]) {
    char text[kStrLimit + 1];
    Analvze_XmlStr(element, name, text);
    for (size_t i = 0; i < N; ++i) {
        if (std::strcmp(text, words[i]) == 0) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0;
}

constexpr const char* kAddressTypes[] = {"static", "dynamic"};
constexpr const char* kIpModes[] = {"auto", "manual", "route"};

// The v4 and v6 blocks of a reply (a frame's parse hook; the record is a TIpInfo, cleared). A
// block without its address type or mode stays zero.
void Analvze_IpInfo(const XmlNode* root, void* record) {
    auto* info = static_cast<TIpInfo*>(record);
    const XmlNode* v4 = FindChild(root, "v4");
    if (FindChild(v4, "addresstype") != nullptr) {
        info->v4.addresstype = WordIndex(v4, "addresstype", kAddressTypes);
        ReadFields(v4, kV4HeadRecord, &info->v4);
        ReadFields(v4, kV4MulticastRecord, &info->v4);
        // The DNS servers count only when the camera finds them itself.
        if (info->v4.autodns != 0) {
            ReadFields(v4, kV4DnsRecord, &info->v4);
        }
    }
    const XmlNode* v6 = FindChild(root, "v6");
    if (FindChild(v6, "ipmode") != nullptr) {
        info->v6.ipmode = WordIndex(v6, "ipmode", kIpModes);
        ReadFields(v6, kV6Record, &info->v6);
    }
}

// The body of a TCP/IP set under tcpipinfo: v4 (addresses, autodns, the address type as a word,
// the DNS servers whatever autodns says, multicast), then mtu and mac; never v6.
bool Build_SetIpInfo(XmlDocument& doc, XmlNode* feature, const void* record,
                     TTempStrPool& /*pool*/) {
    const auto* info = static_cast<const TIpInfo*>(record);
    XmlNode* v4 = WriteRecord(doc, feature, kV4HeadRecord, &info->v4);
    if (v4 == nullptr || AddNode_Text(kAddressTypes[info->v4.addresstype == 0 ? 0 : 1], doc, v4,
                                      "addresstype") == nullptr) {
        return false;
    }
    WriteFields(doc, v4, kV4DnsRecord, &info->v4);
    WriteFields(doc, v4, kV4MulticastRecord, &info->v4);
    WriteFields(doc, feature, kIpTailRecord, info);
    return true;
}

constexpr char kPortPath[] = "//zuvapi//network//1//port";
constexpr char kTcpIpPath[] = "//zuvapi//network//1//tcpip";

constexpr TFrameRow kGetNetPort =
    NetGetRow("Get Net Port", kPortPath, 3, "networkportinfo", &kNetPortRecord);
constexpr TFrameRow kSetNetPort =
    NetSetRow("Set Net Port", kPortPath, 3, "networkportinfo", &kNetPortRecord);
constexpr TFrameRow kGetIpInfo =
    NetGetRow("Get Ip Info", kTcpIpPath, 2, "tcpipinfo", &kIpTailRecord, Analvze_IpInfo);
constexpr TFrameRow kSetIpInfo =
    NetSetRow("Set Ip Info", kTcpIpPath, 2, "tcpipinfo", nullptr, Build_SetIpInfo);

}  // namespace

extern "C" {

int VYK_GetNetPort(int* handle, TNetPortInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetNetPort, handle, info, error);
}

int VYK_SetNetPort(int* handle, const TNetPortInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetNetPort, handle, info, error);
}

int VYK_GetIpInfo(int* handle, TIpInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetIpInfo, handle, info, error);
}

int VYK_SetIpInfo(int* handle, const TIpInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetIpInfo, handle, info, error);
}

}  // extern "C"
