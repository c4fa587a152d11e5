// The system-information exports: each is a row of the per-call frame.
#include <cstddef>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyksystem.h"

namespace {

using namespace cgixml;

// The device information block, read whole; a set sends the name alone.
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
static_assert(XmlRecordFits(kDeviceInfoRecord));

constexpr XmlField kDeviceNameFields[] = {
    Text("devicename", XML_AT(TDeviceInfo, devicename)),
};
constexpr XmlRecord kDeviceNameRecord{nullptr, false, sizeof(TDeviceInfo), kDeviceNameFields};
static_assert(XmlRecordFits(kDeviceNameRecord));

// Most rows read back only their first four bytes cleared.
constexpr size_t kClearHead = 4;

constexpr TFrameRow kGetDeviceInfo = {
    .traceName = "Get Device Info",
    .method = "GET",
    .path = "//zuvapi//system//deviceinfo",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kNone,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = "deviceinfo",
    .reply = &kDeviceInfoRecord,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
    .clearBytes = kClearHead,
};

constexpr TFrameRow kSetDeviceInfo = {
    .traceName = "Set Device Info",
    .method = "POST",
    .path = "//zuvapi//system//deviceinfo",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kFeature,
    .feature = "deviceinfo",
    .request = &kDeviceNameRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
};

}  // namespace

extern "C" {

int VYK_GetDeviceInfo(int* handle, TDeviceInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetDeviceInfo, handle, info, error);
}

int VYK_SetDeviceInfo(int* handle, const TDeviceInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetDeviceInfo, handle, info, error);
}

}  // extern "C"
