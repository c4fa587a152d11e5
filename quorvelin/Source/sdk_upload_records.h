#pragma once
// The records the upgrade page hands to the client library "vopkit" for an upload over the
// camera's HTTP interface: the upload record given to VYK_SysUpload and the state record that
// VYK_SysUploadState fills. Both are formats shared with the library (packed, fixed offsets).
// They live in a namespace of their own because the library names its copies the same way.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sdkupload {

constexpr uint32_t kUpgradeParamValue1 = 0x20E00;  // not read by the library
constexpr uint32_t kUpgradeParamValue2 = 0x4400;   // not read by the library
constexpr size_t kUpgradePathBytes = 260;
constexpr size_t kUploadStateBytes = 17;

#pragma pack(push, 1)
// Upload record (268 bytes).
struct TUpgradeParam {
    uint32_t value1;                      // kUpgradeParamValue1
    uint32_t value2;                      // kUpgradeParamValue2
    char packagePath[kUpgradePathBytes];  // the package file, zero-terminated
};

// Upgrade state of the camera (21 bytes).
struct TUploadStateInfo {
    char state[kUploadStateBytes];  // at most 16 characters, zero-terminated
    uint32_t progress;              // not used by the page
};
#pragma pack(pop)

static_assert(sizeof(TUpgradeParam) == 268, "TUpgradeParam is 268 bytes");
static_assert(offsetof(TUpgradeParam, value1) == 0, "TUpgradeParam.value1 at 0");
static_assert(offsetof(TUpgradeParam, value2) == 4, "TUpgradeParam.value2 at 4");
static_assert(offsetof(TUpgradeParam, packagePath) == 8, "TUpgradeParam.packagePath at 8");
static_assert(sizeof(TUploadStateInfo) == 21, "TUploadStateInfo is 21 bytes");
static_assert(offsetof(TUploadStateInfo, progress) == 17, "TUploadStateInfo.progress at 17");

// Zeroes the record and fills it for the package at path (the program's byte text). False, with
// the record left zeroed, when the path is empty or does not fit its field with the terminator:
// a cut path would name another file.
bool FillUpgradeParam(TUpgradeParam* param, std::string_view path);

// The state text of a filled state record, up to its terminator or its field's end.
std::string_view UploadStateText(const TUploadStateInfo& info);

}  // namespace sdkupload
