// The network-service exports (dynamic DNS, PPPoE, QoS, the maker's SNMP agent, 802.1x): each is
// a row of the per-call frame. Dynamic DNS and 802.1x also hand back a capability text, the
// start tags of chosen reply elements, through a parse hook; UPnP is in upnp_exports.cpp.
#include <cstring>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/network_rows.h"
#include "vopkit/vyknetservice.h"

namespace {

using namespace cgixml;

// Fields in the order a set sends them; a get reads the same elements.
constexpr XmlField kDdnsFields[] = {
    Bool("enabled", XML_AT(TDdnsInfo, enabled)),   Text("devurl", XML_AT(TDdnsInfo, devurl)),
    Text("provider", XML_AT(TDdnsInfo, provider)), Text("username", XML_AT(TDdnsInfo, username)),
    Text("password", XML_AT(TDdnsInfo, password)),
};
constexpr XmlRecord kDdnsRecord{nullptr, false, sizeof(TDdnsInfo), kDdnsFields};
static_assert(XmlRecordFits(kDdnsRecord));

struct TDdnsState {
    char state[VYK_DDNS_STATE_BYTES];
};
constexpr XmlField kDdnsStateFields[] = {
    Text("state", XML_AT(TDdnsState, state)),
};
constexpr XmlRecord kDdnsStateRecord{nullptr, false, sizeof(TDdnsState), kDdnsStateFields};
static_assert(XmlRecordFits(kDdnsStateRecord));

constexpr XmlField kPppoeFields[] = {
    Bool("enabled", XML_AT(TPppoeInfo, enabled)),
    Ipv4("dynamicip", XML_AT(TPppoeInfo, dynamicip)),
    Text("username", XML_AT(TPppoeInfo, username)),
    Text("password", XML_AT(TPppoeInfo, password)),
};
constexpr XmlRecord kPppoeRecord{nullptr, false, sizeof(TPppoeInfo), kPppoeFields};
static_assert(XmlRecordFits(kPppoeRecord));

constexpr XmlField kQosFields[] = {
    Bool("enabled", XML_AT(TQosInfo, enabled)),
    U32("videodscpvalue", XML_AT(TQosInfo, videodscpvalue)),
    U32("managerdscpvalue", XML_AT(TQosInfo, managerdscpvalue)),
};
constexpr XmlRecord kQosRecord{nullptr, false, sizeof(TQosInfo), kQosFields};
static_assert(XmlRecordFits(kQosRecord));

constexpr XmlField kTSnmpFields[] = {
    Ipv4("svrip", XML_AT(TTSnmpInfo, svrip)),         U16("svrport", XML_AT(TTSnmpInfo, svrport)),
    Text("devadress", XML_AT(TTSnmpInfo, devadress)), U32("cpuvpt", XML_AT(TTSnmpInfo, cpuvpt)),
    U32("memeryvpt", XML_AT(TTSnmpInfo, memeryvpt)),  U32("lostvpt", XML_AT(TTSnmpInfo, lostvpt)),
};
constexpr XmlRecord kTSnmpRecord{nullptr, false, sizeof(TTSnmpInfo), kTSnmpFields};
static_assert(XmlRecordFits(kTSnmpRecord));

constexpr XmlField k8021xFields[] = {
    Bool("enabled", XML_AT(T8021xInfo, enabled)),
    Text("eapolversion", XML_AT(T8021xInfo, eapolversion)),
    Text("protocoltype", XML_AT(T8021xInfo, protocoltype)),
    Text("username", XML_AT(T8021xInfo, username)),
    Text("password", XML_AT(T8021xInfo, password)),
};
constexpr XmlRecord k8021xRecord{nullptr, false, sizeof(T8021xInfo), k8021xFields};
static_assert(XmlRecordFits(k8021xRecord));

// A get that also fills a capability text: the caller's record and text buffer.
struct TCapsCall {
    void* info;
    char* caps;  // may be null: no text wanted
};

// Clears the call's record and fills it from the reply's feature element; then, when the reply
// has that element, writes into the caller's buffer the start tags of the named children, joined
// (a missing child adds nothing). Each tag is at most kAttrLimit characters, so the text never
// exceeds names * kAttrLimit characters and its terminator.
template <size_t N>
void ReadWithCaps(const XmlNode* root, const XmlRecord& table, const TCapsCall& call,
                  const char* const (&names)[N]) {
    std::memset(call.info, 0, table.size);
    ReadFields(root, table, call.info);
    if (root == nullptr || call.caps == nullptr) {
        return;
    }
    char text[N * kAttrLimit + 1] = {};
    size_t used = 0;
    for (const char* name : names) {
        Analvze_XmlAttrs(root, name, text + used, sizeof(text) - used);
        used += std::strlen(text + used);
    }
    std::memcpy(call.caps, text, used + 1);
}

constexpr const char* kDdnsCaps[] = {"provider"};
constexpr const char* k8021xCaps[] = {"protocoltype", "eapolversion"};
static_assert(sizeof(kDdnsCaps) / sizeof(kDdnsCaps[0]) * kAttrLimit + 1 == VYK_DDNS_CAPS_BYTES);
static_assert(sizeof(k8021xCaps) / sizeof(k8021xCaps[0]) * kAttrLimit + 1 == VYK_8021X_CAPS_BYTES);

void Analvze_Ddns(const XmlNode* root, void* record) {
    ReadWithCaps(root, kDdnsRecord, *static_cast<const TCapsCall*>(record), kDdnsCaps);
}

void Analvze_8021x(const XmlNode* root, void* record) {
    ReadWithCaps(root, k8021xRecord, *static_cast<const TCapsCall*>(record), k8021xCaps);
}

constexpr char kDdnsPath[] = "//zuvapi//network//1//ddns";
constexpr char kPppoePath[] = "//zuvapi//network//1//pppoe";
constexpr char kQosPath[] = "//zuvapi//network//1//qos";
constexpr char kTSnmpPath[] = "//zuvapi//network//1//tulosnmp";
constexpr char k8021xPath[] = "//zuvapi//network//1//8021x";

constexpr TFrameRow kGetDdns =
    NetGetRow("Get Ddns", kDdnsPath, 3, "ddnsinfo", nullptr, Analvze_Ddns);
constexpr TFrameRow kSetDdns = NetSetRow("Set Ddns", kDdnsPath, 3, "ddnsinfo", &kDdnsRecord);
constexpr TFrameRow kGetDdnsState = NetGetRow("Get Ddns State", "//zuvapi//network//1//ddns//state",
                                              3, "ddnsstateinfo", &kDdnsStateRecord);
constexpr TFrameRow kGetPppoe = NetGetRow("Get PPPoE", kPppoePath, 3, "pppoeinfo", &kPppoeRecord);
constexpr TFrameRow kSetPppoe = NetSetRow("Set PPPoE", kPppoePath, 3, "pppoeinfo", &kPppoeRecord);
constexpr TFrameRow kGetQos = NetGetRow("Get Qos", kQosPath, 3, "qosinfo", &kQosRecord);
constexpr TFrameRow kSetQos = NetSetRow("Set Qos", kQosPath, 3, "qosinfo", &kQosRecord);
constexpr TFrameRow kGetTSnmp =
    NetGetRow("Get TSnmp", kTSnmpPath, 3, "tulosnmpinfo", &kTSnmpRecord);
constexpr TFrameRow kSetTSnmp =
    NetSetRow("Set TSnmp", kTSnmpPath, 3, "tulosnmpinfo", &kTSnmpRecord);
constexpr TFrameRow kGet8021x =
    NetGetRow("Get 8021x", k8021xPath, 3, "x8021info", nullptr, Analvze_8021x);
constexpr TFrameRow kSet8021x = NetSetRow("Set 8021x", k8021xPath, 3, "x8021info", &k8021xRecord);

// A get with a capability text: a null record fails the build (8) as every get's does.
int RunCapsGet(const TFrameRow& row, int* handle, void* info, char* caps, int* error) {
    TCapsCall call{info, caps};
    return RunFrameExport(row, handle, info != nullptr ? &call : nullptr, error);
}

}  // namespace

extern "C" {

int VYK_GetDdns(int* handle, TDdnsInfo* info, int /*reserved*/, char* caps, int /*reserved2*/,
                int* error) {
    return RunCapsGet(kGetDdns, handle, info, caps, error);
}

int VYK_SetDdns(int* handle, const TDdnsInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetDdns, handle, info, error);
}

int VYK_GetDdnsState(int* handle, char* state, int /*reserved*/, int* error) {
    return RunFrameExport(kGetDdnsState, handle, state, error);
}

int VYK_GetPPPoE(int* handle, TPppoeInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetPppoe, handle, info, error);
}

int VYK_SetPPPoE(int* handle, const TPppoeInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetPppoe, handle, info, error);
}

int VYK_GetQos(int* handle, TQosInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetQos, handle, info, error);
}

int VYK_SetQos(int* handle, const TQosInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetQos, handle, info, error);
}

int VYK_GetTSnmp(int* handle, TTSnmpInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetTSnmp, handle, info, error);
}

int VYK_SetTSnmp(int* handle, const TTSnmpInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetTSnmp, handle, info, error);
}

int VYK_Get8021x(int* handle, T8021xInfo* info, int /*reserved*/, char* caps, int /*reserved2*/,
                 int* error) {
    return RunCapsGet(kGet8021x, handle, info, caps, error);
}

int VYK_Set8021x(int* handle, const T8021xInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSet8021x, handle, info, error);
}

}  // extern "C"
