// The platform-access exports: Pelk, ONVIF, DPSS, the public-security platform, the
// authentication mode and GB28181, each a row of the per-call frame.
#include <cstring>

#include "core/frame.h"
#include "requests/management/row_forms.h"
#include "core/xmlrecord.h"
#include "requests/management/gb28181_records.h"
#include "vopkit/vykplatform.h"

namespace {

using namespace cgixml;

// ---------------------------------------------------------------------------------------------
// Pelk

constexpr XmlField kPelkReplyFields[] = {
    Bool("enabled", XML_AT(TPelkInfo, enabled)),
    Bool("sendnatpac", XML_AT(TPelkInfo, sendnatpac)),
    Bool("selfnetwork", XML_AT(TPelkInfo, selfnetwork)),
    Text("url", XML_AT(TPelkInfo, url)),
    Text("uuid", XML_AT(TPelkInfo, uuid)),
    Text("netpassword", XML_AT(TPelkInfo, netpassword)),
    U16("ipport", XML_AT(TPelkInfo, ipport)),
    Ipv4("ipaddrv4", XML_AT(TPelkInfo, ipaddrv4)),
};
// The struct's addresstype has no entry here, because the device may send it as a word or a
// number; Analvze_PelkAddressType fills it from the same reply.
constexpr XmlRecord kPelkReplyRecord{nullptr, false, sizeof(TPelkInfo), kPelkReplyFields};
// A table that does not pass XmlRecordFits stops the build, so changes to the struct or the fields
// are checked before anything runs.
static_assert(XmlRecordFits(kPelkReplyRecord));

// The set's body: "enabled", then the address type (a hook), then the rest. At most 259
// characters of the url go out.
constexpr size_t kPelkUrlSent = 259;
// The set needs its own tables because addresstype has to stand between "enabled" and the other
// elements. This head goes into the row as the request table, and Build_SetPelk adds what follows
// it.
constexpr XmlField kPelkHeadFields[] = {
    Bool("enabled", XML_AT(TPelkInfo, enabled)),
};
constexpr XmlRecord kPelkHeadRecord{nullptr, false, sizeof(TPelkInfo), kPelkHeadFields};
static_assert(XmlRecordFits(kPelkHeadRecord));
// The url gives its offset and size separately instead of through XML_AT, so that kPelkUrlSent,
// not the size of the member, limits what is sent. The order also differs from the reply table, so
// the two cannot be merged.
constexpr XmlField kPelkTailFields[] = {
    Text("url", offsetof(TPelkInfo, url), kPelkUrlSent),
    Ipv4("ipaddrv4", XML_AT(TPelkInfo, ipaddrv4)),
    U16("ipport", XML_AT(TPelkInfo, ipport)),
    Bool("sendnatpac", XML_AT(TPelkInfo, sendnatpac)),
    Bool("selfnetwork", XML_AT(TPelkInfo, selfnetwork)),
    Text("uuid", XML_AT(TPelkInfo, uuid)),
    Text("netpassword", XML_AT(TPelkInfo, netpassword)),
};
constexpr XmlRecord kPelkTailRecord{nullptr, false, sizeof(TPelkInfo), kPelkTailFields};
static_assert(XmlRecordFits(kPelkTailRecord));

// Build hook of kSetPelk, adding to the feature element that already holds "enabled". The type is
// written before the tail table to keep the order of the body. Any addresstype other than 0 goes
// out as "url": 1 and 2 both give "url", 0 gives "ip".
bool Build_SetPelk(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* info = static_cast<const TPelkInfo*>(record);
    AddNode_Text(info->addresstype != 0 ? "url" : "ip", doc, feature, "addresstype");
    WriteFields(doc, feature, kPelkTailRecord, info);
    return true;
}

// The address type as the device names it: "url" 1, "ip" 0 (in any case), a number as it is
// (its low byte), so that a set sends back the type that was read.
void Analvze_PelkAddressType(const XmlNode* root, void* record) {
    // One byte more than kStrLimit leaves room for the terminator after the longest text.
    char text[kStrLimit + 1];
    // Without a text to read, addresstype keeps the value it had before the hook ran.
    if (!Analvze_XmlStr(root, "addresstype", text)) {
        return;
    }
    auto* info = static_cast<TPelkInfo*>(record);
    if (::strcasecmp(text, "url") == 0) {
        info->addresstype = 1;
    } else if (::strcasecmp(text, "ip") == 0) {
        info->addresstype = 0;
    } else {
        // The cast keeps values within the one-byte range: "2" is stored as 2 and "258" also as 2.
        // A later set sends either as "url", since only 0 means "ip" there.
        info->addresstype = static_cast<uint8_t>(DecimalValue(text));
    }
}

// ---------------------------------------------------------------------------------------------
// ONVIF, DPSS, the public-security platform and the authentication mode

constexpr XmlField kOnvifFields[] = {
    Bool("enabled", XML_AT(TOnvifInfo, enabled)),
    Text("url", XML_AT(TOnvifInfo, url)),
};
// One table serves both directions, so a field added here is read by the get and sent by the set.
constexpr XmlRecord kOnvifRecord{nullptr, false, sizeof(TOnvifInfo), kOnvifFields};
static_assert(XmlRecordFits(kOnvifRecord));

// ipaddrv6 is marked read-only: a get fills it, but a set leaves it out, so a caller's change to
// that member never reaches the device.
constexpr XmlField kDpssFields[] = {
    Bool("enable", XML_AT(TDpssInfo, enable)),
    Ipv4("ipaddrv4", XML_AT(TDpssInfo, ipaddrv4)),
    U16("ipport", XML_AT(TDpssInfo, ipport)),
    Text("ipaddrv6", XML_AT(TDpssInfo, ipaddrv6)).ReadOnly(),
    Text("uuid", XML_AT(TDpssInfo, uuid)),
};
constexpr XmlRecord kDpssRecord{nullptr, false, sizeof(TDpssInfo), kDpssFields};
static_assert(XmlRecordFits(kDpssRecord));

// The password is an ordinary text field in both directions, so a get also writes it into the
// caller's record if the reply carries it.
constexpr XmlField kPubsecFields[] = {
    Bool("enable", XML_AT(TPubsecInfo, enable)),
    Text("netid", XML_AT(TPubsecInfo, netid)),
    Text("plataddr", XML_AT(TPubsecInfo, plataddr)),
    Text("username", XML_AT(TPubsecInfo, username)),
    Text("password", XML_AT(TPubsecInfo, password)),
    Text("setupaddress", XML_AT(TPubsecInfo, setupaddress)),
    Text("civilcode", XML_AT(TPubsecInfo, civilcode)),
    U16("ipport", XML_AT(TPubsecInfo, ipport)),
    U16("heartbeat", XML_AT(TPubsecInfo, heartbeat)),
};
constexpr XmlRecord kPubsecRecord{nullptr, false, sizeof(TPubsecInfo), kPubsecFields};
static_assert(XmlRecordFits(kPubsecRecord));

// Gives the bare char buffer of the authentication mode exports a record shape, so that the table
// can take an offset and a size from it. The exports pass the caller's pointer as this struct, so
// the buffer must have VYK_AUTHMODE_BYTES bytes.
struct TAuthMode {
    char authentication[VYK_AUTHMODE_BYTES];
};
constexpr XmlField kAuthModeFields[] = {
    Text("authentication", XML_AT(TAuthMode, authentication)),
};
constexpr XmlRecord kAuthModeRecord{nullptr, false, sizeof(TAuthMode), kAuthModeFields};
static_assert(XmlRecordFits(kAuthModeRecord));

// ---------------------------------------------------------------------------------------------
// Rows

constexpr char kPelkPath[] = "//zuvapi//network//1//tulopelk";
constexpr char kOnvifPath[] = "//zuvapi//network//1//onvif";
// Here the get and the set both use POST on the same path; only the body differs, the login's
// document for the get and the feature element for the set. The same holds for the next two paths.
constexpr char kDpssPath[] = "//zuvapi//network//1//dpss";
constexpr char kPubsecPath[] = "//zuvapi//network//1//pubsec";
constexpr char kAuthModePath[] = "//zuvapi//network//1//authmode";

// The row is built in a lambda run at compile time, since GetRow has no parameter for a hook. The
// table and the hook both take part: the table reads the plain fields, the hook the address type.
constexpr TFrameRow kGetPelk = [] {
    TFrameRow row = GetRow("Get Pelk", kPelkPath, 3, "tulopelkinfo", &kPelkReplyRecord);
    row.parse = Analvze_PelkAddressType;
    return row;
}();
// The request table is only the head; without the build hook the body would end after "enabled".
constexpr TFrameRow kSetPelk = [] {
    TFrameRow row = SetRow("Set Pelk", kPelkPath, 3, "tulopelkinfo", &kPelkHeadRecord);
    row.build = Build_SetPelk;
    return row;
}();
constexpr TFrameRow kGetOnvif = GetRow("Get Onvif", kOnvifPath, 3, "onvifinfo", &kOnvifRecord);
constexpr TFrameRow kSetOnvif = SetRow("Set Onvif", kOnvifPath, 3, "onvifinfo", &kOnvifRecord);
// Unlike the Pelk and Onvif gets, this one posts the login's document, so it starts from AskRow
// and not from GetRow.
constexpr TFrameRow kGetDpss = AskRow("Get Dpss", kDpssPath, 3, "dpssinfo", &kDpssRecord);
constexpr TFrameRow kSetDpss = SetRow("Set Dpss", kDpssPath, 3, "dpssinfo", &kDpssRecord);
constexpr TFrameRow kGetPubsec = AskRow("Get Pubsec", kPubsecPath, 3, "pubsecinfo", &kPubsecRecord);
constexpr TFrameRow kSetPubsec = SetRow("Set Pubsec", kPubsecPath, 3, "pubsecinfo", &kPubsecRecord);
constexpr TFrameRow kGetAuthMode =
    AskRow("Get AuthMode", kAuthModePath, 3, "authmode", &kAuthModeRecord);
constexpr TFrameRow kSetAuthMode =
    SetRow("Set AuthMode", kAuthModePath, 3, "authmode", &kAuthModeRecord);

// Path and table are null because the hooks supply both. Path_GB28181 also serves the set,
// although the two exports pass different call records; both begin with tail, so keep their
// layouts in step there.
constexpr TFrameRow kGetGB28181 = [] {
    TFrameRow row = GetRow("Get GB28181", nullptr, 1, "gb28181info", nullptr);
    row.makePath = Path_GB28181;
    row.parse = Analvze_GB28181;
    return row;
}();
// No table is given, so the content of the feature element comes from Build_SetGB28181. The slot
// class differs from the get's; do not copy one row over the other.
constexpr TFrameRow kSetGB28181 = [] {
    TFrameRow row = SetRow("Set GB28181", nullptr, 2, "gb28181info", nullptr);
    row.makePath = Path_GB28181;
    row.build = Build_SetGB28181;
    return row;
}();

}  // namespace

extern "C" {

int VYK_GetPelk(int* handle, TPelkInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetPelk, handle, info, error);
}

int VYK_SetPelk(int* handle, const TPelkInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetPelk, handle, info, error);
}

int VYK_GetOnvif(int* handle, TOnvifInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetOnvif, handle, info, error);
}

int VYK_SetOnvif(int* handle, const TOnvifInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetOnvif, handle, info, error);
}

int VYK_GetDpss(int* handle, TDpssInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetDpss, handle, info, error);
}

int VYK_SetDpss(int* handle, const TDpssInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetDpss, handle, info, error);
}

int VYK_GetPubsec(int* handle, TPubsecInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetPubsec, handle, info, error);
}

int VYK_SetPubsec(int* handle, const TPubsecInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetPubsec, handle, info, error);
}

// The buffer size is not passed, so the caller must provide the full VYK_AUTHMODE_BYTES.
int VYK_GetAuthMode(int* handle, char* mode, int /*reserved*/, int* error) {
    return RunFrameExport(kGetAuthMode, handle, mode, error);
}

int VYK_SetAuthMode(int* handle, const char* mode, int /*reserved*/, int* error) {
    return RunFrameExport(kSetAuthMode, handle, mode, error);
}

int VYK_GetGB28181(int* handle, const char* tail, TGB28181Info* info, int length,
                   TGB28181EncChn* encChns, int* encCount, TGB28181AlarmChn* alarmChns,
                   int* alarmCount, char* capability, int /*reserved*/, int* error) {
    // The call record only borrows the caller's pointers and lives on the stack for this one call.
    // In the check below, sizeof is cast to int so that a negative length compares as too short;
    // compared as size_t, -1 would become a huge number and pass.
    TGB28181GetOut out{tail, info, encChns, encCount, alarmChns, alarmCount, capability};
    // Every destination must be there and the record as long as it is read.
    const bool complete = info != nullptr && length >= static_cast<int>(sizeof(TGB28181Info)) &&
                          encChns != nullptr && encCount != nullptr && alarmChns != nullptr &&
                          alarmCount != nullptr && capability != nullptr;
    // One missing destination turns the whole record into null, so the hooks are not given a
    // partly usable set of buffers. The tail is not part of that test.
    return RunFrameExport(kGetGB28181, handle, complete ? &out : nullptr, error);
}

// The reserved int stands where the get takes its record length, and it is ignored.
int VYK_SetGB28181(int* handle, const char* tail, const TGB28181Info* info, int /*reserved*/,
                   const TGB28181EncChn* encChns, int encCount, const TGB28181AlarmChn* alarmChns,
                   int alarmCount, int* error) {
    // The counts are passed by value as input, while the get hands over pointers through which its
    // counts are returned. The field order must match TGB28181SetIn, as the initialiser is
    // positional.
    const TGB28181SetIn in{tail, info, encChns, encCount, alarmChns, alarmCount};
    return RunFrameExport(kSetGB28181, handle, &in, error);
}

}  // extern "C"
