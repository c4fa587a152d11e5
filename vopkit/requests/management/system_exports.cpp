// The system-information exports: each is a row of the per-call frame.
#include <cstddef>
#include <cstring>

#include "core/frame.h"
#include "core/interfacenormal.h"
#include "core/loginmgr.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyksystem.h"

namespace {

using namespace cgixml;

// Most gets clear only their record's first four bytes before reading the reply.
constexpr size_t kClearHead = 4;

// Takes a finished row by value and returns the changed copy, so it can wrap a row form inside a
// constexpr initialiser and leave the rest of the row as the form made it.
constexpr TFrameRow ClearingHead(TFrameRow row) {
    row.clearBytes = kClearHead;
    return row;
}

// ---- device information: read whole, a set sends the name alone

constexpr XmlField kDeviceInfoFields[] = {
    Text("devicename", XML_AT(TDeviceInfo, devicename)),
    Text("devicetype", XML_AT(TDeviceInfo, devicetype)),
    Text("deviceserial", XML_AT(TDeviceInfo, deviceserial)),
    Text("firmwareversion", XML_AT(TDeviceInfo, firmwareversion)),
    Text("softversion", XML_AT(TDeviceInfo, softversion)),
    Text("seriesname", XML_AT(TDeviceInfo, seriesname)),
    U8("videosourcenum", XML_AT(TDeviceInfo, videosourcenum)),
    U8("cardnum", XML_AT(TDeviceInfo, cardnum)),
    U8("slotnum", XML_AT(TDeviceInfo, slotnum)),
    U8("casenum", XML_AT(TDeviceInfo, casenum)),
};
constexpr XmlRecord kDeviceInfoRecord{nullptr, false, sizeof(TDeviceInfo), kDeviceInfoFields};
// Checked while compiling, so a struct or field list that XmlRecordFits rejects stops the build
// before a request can use its offsets.
static_assert(XmlRecordFits(kDeviceInfoRecord));

constexpr XmlField kDeviceNameFields[] = {
    Text("devicename", XML_AT(TDeviceInfo, devicename)),
};
// Sized as the whole TDeviceInfo although it lists one field: the set is handed the same struct as
// the get, and the offset of devicename counts from its start.
constexpr XmlRecord kDeviceNameRecord{nullptr, false, sizeof(TDeviceInfo), kDeviceNameFields};
static_assert(XmlRecordFits(kDeviceNameRecord));

constexpr TFrameRow kGetDeviceInfo = ClearingHead(
    GetRow("Get Device Info", "//zuvapi//system//deviceinfo", 3, "deviceinfo", &kDeviceInfoRecord));
// Shares path and element with the get but not the record, so whatever else the caller filled in,
// such as the serial or the slot count, stays out of the request.
constexpr TFrameRow kSetDeviceInfo =
    SetRow("Set Device Info", "//zuvapi//system//deviceinfo", 3, "deviceinfo", &kDeviceNameRecord);

// ---- test tool: the value only for the two tools that take one

constexpr XmlField kTestToolFields[] = {
    Text("type", XML_AT(TTestToolInfo, type)),
    U32("value", XML_AT(TTestToolInfo, value)).When(XML_AT(TTestToolInfo, type), "zoomrate"),
    U32("value", XML_AT(TTestToolInfo, value)).When(XML_AT(TTestToolInfo, type), "irate"),
};
// Both "value" entries point at the same field and differ only in their condition. A record holds
// one type, so at most one of them applies: "zoomrate" takes the first, "irate" the second, and
// another type sends "type" alone.
constexpr XmlRecord kTestToolRecord{nullptr, false, sizeof(TTestToolInfo), kTestToolFields};
static_assert(XmlRecordFits(kTestToolRecord));

constexpr TFrameRow kSetTestToolInfo =
    SetRow("Set Test Tool Info", "//zuvapi//video//testtool", 3, "testtoolinfo", &kTestToolRecord);

// ---- device sequence number, sent with the length send

constexpr XmlField kDevSeqFields[] = {
    U32("typeid", XML_AT(TDevSeqInfo, typeId)),
    U32("chnid", XML_AT(TDevSeqInfo, chnid)),
    Text("devseq", XML_AT(TDevSeqInfo, devseq)),
};
// Here typeid and chnid are both 32 bits wide; the EEPROM block below has an 8-bit chnid, so the
// field kinds cannot be copied from one list to the other.
constexpr XmlRecord kDevSeqRecord{nullptr, false, sizeof(TDevSeqInfo), kDevSeqFields};
static_assert(XmlRecordFits(kDevSeqRecord));

constexpr TFrameRow kSetDevSeqInfo =
    LengthSetRow("Set Dev Seq Info", "//zuvapi//system//devseq", 3, "devseqinfo", &kDevSeqRecord);

// ---- EEPROM identity block

constexpr XmlField kEepromFields[] = {
    U32("typeid", XML_AT(TEepromInfo, typeId)),     U8("chnid", XML_AT(TEepromInfo, chnid)),
    Text("devname", XML_AT(TEepromInfo, devname)),  Text("pid", XML_AT(TEepromInfo, pid)),
    Text("hid", XML_AT(TEepromInfo, hid)),          U32("hwver", XML_AT(TEepromInfo, hwver)),
    U32("hwsubver", XML_AT(TEepromInfo, hwsubver)),
};
// The kind of each entry has to match the width of its struct field: U8 for chnid, U32 for typeid
// and the two hardware versions.
constexpr XmlRecord kEepromRecord{nullptr, false, sizeof(TEepromInfo), kEepromFields};
static_assert(XmlRecordFits(kEepromRecord));

constexpr TFrameRow kSetEepromInfo =
    SetRow("Set Eeprom Info", "//zuvapi//system//eeprominfo", 3, "eeprominfo", &kEepromRecord);

// ---- advanced switches

constexpr XmlField kAdvancedReadFields[] = {
    Text("tulopelktimestamp", XML_AT(TAdvancedInfo, tulopelktimestamp)),
    Text("tulopelkavalive", XML_AT(TAdvancedInfo, tulopelkavalive)),
    Text("onvifavalive", XML_AT(TAdvancedInfo, onvifavalive)),
    Text("gb28181avalive", XML_AT(TAdvancedInfo, gb28181avalive)),
    Text("cgiavalive", XML_AT(TAdvancedInfo, cgiavalive)),
    Text("osdpicsource", XML_AT(TAdvancedInfo, osdpicsource)),
    Text("osdpicfont", XML_AT(TAdvancedInfo, osdpicfont)),
    Bool("tccontrol", XML_AT(TAdvancedInfo, tccontrol)),
};
// Read and set have separate records over the same TAdvancedInfo, because the elements differ in
// number and order. A new switch has to be entered in each list that should carry it.
constexpr XmlRecord kAdvancedReadRecord{nullptr, false, sizeof(TAdvancedInfo), kAdvancedReadFields};
static_assert(XmlRecordFits(kAdvancedReadRecord));

// The set carries tulopelkavalive a second time between osdpicsource and osdpicfont, as the
// cameras have always been sent it.
constexpr XmlField kAdvancedSetFields[] = {
    Text("tulopelkavalive", XML_AT(TAdvancedInfo, tulopelkavalive)),
    Text("onvifavalive", XML_AT(TAdvancedInfo, onvifavalive)),
    Text("gb28181avalive", XML_AT(TAdvancedInfo, gb28181avalive)),
    Text("osdpicsource", XML_AT(TAdvancedInfo, osdpicsource)),
    Text("tulopelkavalive", XML_AT(TAdvancedInfo, tulopelkavalive)),
    Text("osdpicfont", XML_AT(TAdvancedInfo, osdpicfont)),
    Bool("tccontrol", XML_AT(TAdvancedInfo, tccontrol)),
};
// Seven entries for six fields, since tulopelkavalive appears twice. The fields tulopelktimestamp
// and cgiavalive are in the read list only, so changing them in a record that was read and sending
// it back does not pass them to the camera.
constexpr XmlRecord kAdvancedSetRecord{nullptr, false, sizeof(TAdvancedInfo), kAdvancedSetFields};
static_assert(XmlRecordFits(kAdvancedSetRecord));

constexpr TFrameRow kGetAdvanced = ClearingHead(
    GetRow("Get Advanced", "//zuvapi//system//advanced", 3, "advanceinfo", &kAdvancedReadRecord));
constexpr TFrameRow kSetAdvanced =
    OwnSetRow("Set Advanced", "//zuvapi//system//advanced", 3, "advanceinfo", &kAdvancedSetRecord);

// ---- dynamic OSD plug-in switch

struct TDynPluginState {
    // The record's single byte. The export takes a plain uint8_t pointer and passes it as the
    // record, which works only while this field stays first and alone.
    uint8_t state;
};
constexpr XmlField kDynPluginFields[] = {
    Bool("dynamicosdsupport", XML_AT(TDynPluginState, state)),
};
constexpr XmlRecord kDynPluginRecord{nullptr, false, sizeof(TDynPluginState), kDynPluginFields};
static_assert(XmlRecordFits(kDynPluginRecord));

// Uses the path and element of kSetAdvanced, but its record holds one switch, so the other
// advanced settings are not part of the request.
constexpr TFrameRow kSetDynPluginState = LoginFirst(SetRow(
    "Set Dyn Plugin State", "//zuvapi//system//advanced", 3, "advanceinfo", &kDynPluginRecord));

// ---- battery status

struct TBatteryStatus {
    // The caller's uint16_t itself serves as this record, so a further field would reach past the
    // caller's variable.
    uint16_t status;
};
constexpr XmlField kBatteryFields[] = {
    U16("batterystatus", XML_AT(TBatteryStatus, status)),
};
constexpr XmlRecord kBatteryRecord{nullptr, false, sizeof(TBatteryStatus), kBatteryFields};
static_assert(XmlRecordFits(kBatteryRecord));

// Not wrapped in ClearingHead as the other gets here are: clearing four bytes would run two bytes
// past the caller's 16-bit value.
constexpr TFrameRow kGetBatteryStatus =
    LoginFirst(GetRow("Get Battery Status", "//zuvapi//system//batterystatus//info", 3,
                      "batterystatusinfo", &kBatteryRecord));

// ---- serial port, and the LED finder on the same path

constexpr XmlField kRsReadFields[] = {
    Text("mode", XML_AT(TRsInfo, mode)),
    U32("baudrate", XML_AT(TRsInfo, baudrate)),
    U32("databit", XML_AT(TRsInfo, databit)),
    U32("stopbit", XML_AT(TRsInfo, stopbit)),
    U8("addressnum", XML_AT(TRsInfo, addressnum)),
    Text("paritybit", XML_AT(TRsInfo, paritybit)),
    Text("streamcontrol", XML_AT(TRsInfo, streamcontrol)),
    Text("controlprotocol", XML_AT(TRsInfo, controlprotocol)),
};
// In the reading list addressnum comes before paritybit; the set list has it after streamcontrol.
// Apart from that place the two lists name the same fields.
constexpr XmlRecord kRsReadRecord{nullptr, false, sizeof(TRsInfo), kRsReadFields};
static_assert(XmlRecordFits(kRsReadRecord));

constexpr XmlField kRsSetFields[] = {
    Text("mode", XML_AT(TRsInfo, mode)),
    U32("baudrate", XML_AT(TRsInfo, baudrate)),
    U32("databit", XML_AT(TRsInfo, databit)),
    U32("stopbit", XML_AT(TRsInfo, stopbit)),
    Text("paritybit", XML_AT(TRsInfo, paritybit)),
    Text("streamcontrol", XML_AT(TRsInfo, streamcontrol)),
    U8("addressnum", XML_AT(TRsInfo, addressnum)),
    Text("controlprotocol", XML_AT(TRsInfo, controlprotocol)),
};
// The order of the entries is the order of the elements in the request, which is why the set has a
// list of its own and does not reuse the reading one.
constexpr XmlRecord kRsSetRecord{nullptr, false, sizeof(TRsInfo), kRsSetFields};
static_assert(XmlRecordFits(kRsSetRecord));

constexpr TFrameRow kGetRSInfo =
    ClearingHead(GetRow("Get RS Info", "//zuvapi//system//rs", 3, "rsinfo", &kRsReadRecord));
// The LED finder below goes to the same path; only the feature element, "rsinfo" or "ledfindinfo",
// tells the two requests apart.
constexpr TFrameRow kSetRSInfo =
    OwnSetRow("Set RS Info", "//zuvapi//system//rs", 3, "rsinfo", &kRsSetRecord);

// The speed is the text the record's pointer leads to; no speed, no request.
bool BuildLedFind(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    // The record arrives untyped, so the pointer is copied out by its offset with no demand on
    // alignment. Only the pointer is copied; the text stays in the caller's memory.
    const char* speed = nullptr;
    std::memcpy(&speed, static_cast<const char*>(record) + offsetof(TLedFindInfo, speed),
                sizeof(speed));
    // The null test comes first, so AddNode_Text is not called without a text. An empty text is
    // not null and passes the test.
    return speed != nullptr && AddNode_Text(speed, doc, feature, "speed") != nullptr;
}

// Built by a lambda run at compile time: it takes the ordinary set row and puts in the hook. The
// record description is null because BuildLedFind fetches the one field itself, through a pointer
// that the field lists have no entry for here.
constexpr TFrameRow kLedFind = [] {
    TFrameRow row = OwnSetRow("Led Find", "//zuvapi//system//rs", 3, "ledfindinfo", nullptr);
    row.build = BuildLedFind;
    return row;
}();

// The power information: whether the handle is known, nothing sent.
int PowerInfo(const int* handle) {
    // Done before the manager is asked for, so a missing instance is reported as
    // VYK_ERR_NO_INSTANCE and not mixed up with the 0 for an unknown handle.
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    CAucManager* manager = CAucManager::Instance();
    TDevHandleInfo device{};
    // The order of the tests matters: the handle is dereferenced and the manager used only once
    // both are known to be non-null. What the lookup writes into device is dropped; only its yes
    // or no counts.
    return handle != nullptr && manager != nullptr && manager->GetInfoFromHandle(*handle, &device)
               ? VYK_OK
               : 0;
}

}  // namespace

extern "C" {

// Like the exports after it up to the LED finder, this only pairs a row with the caller's
// pointers; RunFrameExport does the work and its result is returned unchanged. The row's record
// has to describe the struct that info points to, since its offsets are applied to that memory.
// The reserved number is ignored.
int VYK_GetDeviceInfo(int* handle, TDeviceInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetDeviceInfo, handle, info, error);
}

int VYK_SetDeviceInfo(int* handle, const TDeviceInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetDeviceInfo, handle, info, error);
}

int VYK_SetTestToolInfo(int* handle, const TTestToolInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetTestToolInfo, handle, info, error);
}

int VYK_SetDevSeqInfo(int* handle, const TDevSeqInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetDevSeqInfo, handle, info, error);
}

int VYK_SetEepromInfo(int* handle, const TEepromInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetEepromInfo, handle, info, error);
}

// The three unnamed numbers are part of the signature only and do not affect the request.
int VYK_GetAdvanced(int* handle, TAdvancedInfo* info, int, int, int, int* error) {
    return RunFrameExport(kGetAdvanced, handle, info, error);
}

int VYK_SetAdvanced(int* handle, const TAdvancedInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetAdvanced, handle, info, error);
}

// The caller's byte is passed as a TDynPluginState, whose one field lies at offset 0.
int VYK_SetDynPluginState(int* handle, const uint8_t* state, int /*reserved*/, int* error) {
    return RunFrameExport(kSetDynPluginState, handle, state, error);
}

// The two bytes at status are taken as a TBatteryStatus, so the value lands straight in the
// caller's variable.
int VYK_GetBatteryStatus(int* handle, uint16_t* status, int /*reserved*/, int* error) {
    return RunFrameExport(kGetBatteryStatus, handle, status, error);
}

int VYK_GetRSInfo(int* handle, TRsInfo* info, int, int, int, int* error) {
    return RunFrameExport(kGetRSInfo, handle, info, error);
}

int VYK_SetRSInfo(int* handle, const TRsInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetRSInfo, handle, info, error);
}

// Needs info->speed to lead to a text; with a null speed the build hook refuses and no request
// goes out.
int VYK_LedFind(int* handle, const TLedFindInfo* info, int, int, int, int* error) {
    return RunFrameExport(kLedFind, handle, info, error);
}

// Has no error parameter, so the outcome is in the return value alone; the four numbers are
// ignored.
int VYK_GetPowerInfo(int* handle, int, int, int, int) {
    return PowerInfo(handle);
}

// Makes the same handle lookup as VYK_GetPowerInfo and takes no setting from its arguments.
int VYK_SetPowerInfo(int* handle, int, int, int, int) {
    return PowerInfo(handle);
}

}  // extern "C"
