// The wireless, mobile-network, Wi-Fi probe and GPS exports, each a row of the per-call frame
// (the probe's get two rows in turn).
#include <cstring>

#include "core/frame.h"
#include "core/interfacenormal.h"
#include "requests/management/row_forms.h"
#include "core/xmlrecord.h"
#include "requests/management/wireless_records.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykwireless.h"

namespace {

using namespace cgixml;

// The reply is read in another order than the request is written; the order of reading does
// not matter.
constexpr XmlField kWlanFields[] = {
    Text("mode", XML_AT(TWlanInfo, mode)),
    Text("ssid", XML_AT(TWlanInfo, ssid)),
    Text("securitytype", XML_AT(TWlanInfo, securitytype)),
    Text("encrypttype", XML_AT(TWlanInfo, encrypttype)),
    Text("password", XML_AT(TWlanInfo, password)),
    U16("channel", XML_AT(TWlanInfo, channel)),
    Text("apband", XML_AT(TWlanInfo, apband)),
};
// Reading and writing share this one table, so a field added to it concerns VYK_GetWlanInfo and
// VYK_SetWlanInfo alike.
constexpr XmlRecord kWlanRecord{nullptr, false, sizeof(TWlanInfo), kWlanFields};
static_assert(XmlRecordFits(kWlanRecord));

using M = TMobileNetworkInfo;
constexpr XmlField kMobileFields[] = {
    Bool("enable", XML_AT(M, enable)),
    Bool("usedefaultapn", XML_AT(M, usedefaultapn)),
    Text("apn", XML_AT(M, apn)),
    Text("num", XML_AT(M, num)),
    Text("username", XML_AT(M, username)).ReadOnly(),
    Text("password", XML_AT(M, password)),
    Text("carrieroperator", XML_AT(M, carrieroperator)),
    Text("authentication", XML_AT(M, authentication)),
    Text("networksystem", XML_AT(M, networksystem)),
    Text("networkstatus", XML_AT(M, networkstatus)),
    Text("sigstatus", XML_AT(M, sigstatus)),
    Text("imei", XML_AT(M, imei)),
    Text("ipaddress", XML_AT(M, ipaddress)),
    Text("subnetmask", XML_AT(M, subnetmask)),
    Text("defaultgateway", XML_AT(M, defaultgateway)),
    Text("dns1", XML_AT(M, dns1)),
    Text("dns2", XML_AT(M, dns2)),
    Text("simcard", XML_AT(M, simcard)),
};
// Used by both mobile rows. M only shortens the offsets in the table above.
constexpr XmlRecord kMobileRecord{nullptr, false, sizeof(M), kMobileFields};
static_assert(XmlRecordFits(kMobileRecord));

constexpr char kWlanPath[] = "//zuvapi//network//1//wlan//config";
constexpr char kMobilePath[] = "//zuvapi//network//1//mobilenetwork";
constexpr char kProbePath[] = "//zuvapi//network//1//wifiprobe";
constexpr char kProbeListPath[] = "//zuvapi//network//1//wifiprobelist";
constexpr char kGpsPath[] = "//zuvapi//network//1//gps";

constexpr TFrameRow kGetWlan =
    GetRow("Get Wlan Info", kWlanPath, 2, "wlanconfiginfo", &kWlanRecord);
constexpr TFrameRow kSetWlan =
    SetRow("Set Wlan Info", kWlanPath, 2, "wlanconfiginfo", &kWlanRecord);
constexpr TFrameRow kGetMobile =
    AskRow("Get Mobilenetwork", kMobilePath, 3, "mobilenetworkinfo", &kMobileRecord);
constexpr TFrameRow kSetMobile =
    SetRow("Set Mobilenetwork", kMobilePath, 2, "mobilenetworkinfo", &kMobileRecord);
// VYK_GetWifiProbe opens its call with this class and then runs both rows inside it, so the call
// and the two rows have to agree on the number.
constexpr int kProbeSlotClass = 1;
// The lambda takes a standard row and replaces one member, which keeps the row a compile-time
// constant. This hook expects a TWifiProbeOut, as it must report a failed address besides filling
// the settings.
constexpr TFrameRow kGetProbe = [] {
    TFrameRow row = GetRow("Get WifiProbe", kProbePath, kProbeSlotClass, "wifiprobeinfo", nullptr);
    row.parse = Analvze_WifiProbe;
    return row;
}();
// The count comes from the list's path, not from the settings' path. This hook takes the
// TWifiProbeInfo itself and not the TWifiProbeOut of the first step.
constexpr TFrameRow kGetProbeNum = [] {
    TFrameRow row =
        GetRow("Get WifiProbe Num", kProbeListPath, kProbeSlotClass, "wifiprobelistinfo", nullptr);
    row.parse = Analvze_WifiProbeNum;
    return row;
}();
// A hook builds the body because the address has to be converted to UTF-8 and the coordinates
// scaled to integers.
constexpr TFrameRow kSetProbe = [] {
    TFrameRow row = SetRow("Set WifiProbe", kProbePath, 2, "wifiprobeinfo", nullptr);
    row.build = Build_SetWifiProbe;
    return row;
}();
// Same path and root element as kGetProbeNum, but this hook takes a TWifiProbeListOut and reads
// the devices as well as their number.
constexpr TFrameRow kGetProbeList = [] {
    TFrameRow row = GetRow("Get WifiProbe List", kProbeListPath, 1, "wifiprobelistinfo", nullptr);
    row.parse = Analvze_WifiProbeList;
    return row;
}();
constexpr TFrameRow kGetGps = [] {
    TFrameRow row = GetRow("Get Gps Info", kGpsPath, 3, "gpsinfo", nullptr);
    row.parse = Analvze_Gps;
    // Analvze_Gps does no clearing of its own and keeps a number whose element is missing, so the
    // size to clear is stated here.
    row.clearBytes = sizeof(TGpsInfo);
    return row;
}();

}  // namespace

extern "C" {

int VYK_GetWlanInfo(int* handle, TWlanInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetWlan, handle, info, error);
}

int VYK_SetWlanInfo(int* handle, const TWlanInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetWlan, handle, info, error);
}

int VYK_GetMobilenetwork(int* handle, TMobileNetworkInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetMobile, handle, info, error);
}

int VYK_SetMobilenetwork(int* handle, const TMobileNetworkInfo* info, int /*reserved*/,
                         int* error) {
    return RunFrameExport(kSetMobile, handle, info, error);
}

int VYK_GetWifiProbe(int* handle, TWifiProbeInfo* info, int /*reserved*/, int* error) {
    // This failure is the export's return value itself; the later ones return 0 and leave the
    // reason to the error argument.
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    // The settings and then the list's count, on one slot pair.
    const FrameCall call(FrameLookup::kSlotsFirst, kProbeSlotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    TWifiProbeOut out{info, true};
    // A null info must go on as a null record. Wrapped in a valid TWifiProbeOut it would reach
    // Analvze_WifiProbe, which clears the memory behind out.info at once.
    if (RunFrameStep(kGetProbe, call, info != nullptr ? &out : nullptr, error) != VYK_OK) {
        return 0;
    }
    // The parse hook returns nothing, so a failed conversion shows only in this flag even though
    // the step itself succeeded. By then the other settings are already in info, with the address
    // left zeroed.
    if (!out.addressOk) {
        // An address without a GBK form is not handed over as some other text.
        TraceError("CAucManager::Analyze Get WifiProbe failed");
        FrameSetError(error, VYK_ERR_SEND);
        return 0;
    }
    // This step has to come second: Analvze_WifiProbe zeroes the whole record, which would wipe a
    // devicenum read before it. Its result is the result of the export.
    return RunFrameStep(kGetProbeNum, call, info, error);
}

int VYK_SetWifiProbe(int* handle, const TWifiProbeInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetProbe, handle, info, error);
}

int VYK_GetWifiProbeList(int* handle, TWifiProbeDevice* devices, int bytes, int* error) {
    TWifiProbeListOut out{devices, bytes};
    // A null array is accepted when bytes is 0 or less, because the hook then neither clears nor
    // fills anything. In the other cases a null record is passed on. bytes is the size of the
    // buffer, not a number of devices.
    const bool given = devices != nullptr || bytes <= 0;
    return RunFrameExport(kGetProbeList, handle, given ? &out : nullptr, error);
}

int VYK_GetGpsInfo(int* handle, TGpsInfo* info, int /*reserved*/, int* error) {
    // The hook casts the record to TGpsInfo, the type whose size the row states.
    return RunFrameExport(kGetGps, handle, info, error);
}

}  // extern "C"
