/*
 * Moves text into and out of the fixed character fields of the library's records, keeping within
 * each field's size.
 */
#include "sdk_upload_records.h"

#include <cstring>

namespace sdkupload {

bool FillUpgradeParam(TUpgradeParam* param, std::string_view path) {
    std::memset(param, 0, sizeof(*param));
    // One byte stays for the terminator: 259 bytes fit, 260 do not.
    if (path.empty() || path.size() >= kUpgradePathBytes ||
        path.find('\0') != std::string_view::npos) {
        return false;
    }
    param->value1 = kUpgradeParamValue1;
    param->value2 = kUpgradeParamValue2;
    std::memcpy(param->packagePath, path.data(), path.size());
    return true;
}

std::string_view UploadStateText(const TUploadStateInfo& info) {
    return std::string_view(info.state, strnlen(info.state, sizeof(info.state)));
}

}  // namespace sdkupload
