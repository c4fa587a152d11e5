#pragma once
// The requests of a firmware upgrade: the prepare request that announces the package, the state
// query (with the login document as its body, or without a body) and the reading of the
// camera's upgrade state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/frametransport.h"
#include "vopkit/vykupgrade.h"

// The paths, byte for byte.
inline constexpr char kPrepareUpgradePath[] = "/zuvapi/system/upgrade/prepareupgrade";
inline constexpr char kUpgradeStateQueryPath[] = "//zuvapi//system//upgrade//statequery";

// The largest piece the camera is told the library sends.
inline constexpr uint32_t kUpgradeSendLenMax = 41984;
// Bytes at the start of the package that the prepare request carries, as Base64.
inline constexpr size_t kUpgradeCheckBytes = 192;
// The state text the camera reports while it takes the package.
inline constexpr char kUpgradeUploadingState[] = "uploading";

// Writes the prepare request for a package of packageLength bytes into the send slot: the login
// document with "prepareupgradeinfo" {upgradefilelength, sendlenmax, checkdata} appended, under
// a POST head. False when the login text has no "contentroot" or the request does not fit.
bool Build_PrepareUpgrade(std::string_view checkData, const FrameSlots& slots,
                          std::string_view aucText, uint32_t packageLength);

// Writes the state query whose body is the login text itself into the send slot. False when it
// does not fit.
bool Build_UpgradeStateQuery(const std::string& aucText, const FrameSlots& slots);

// Fills *out (cleared first) from "upgradestateinfo" of a reply (its body parsed in place):
// "state" (at most 16 characters) and "progress". False when the reply has no body or the body
// is not well-formed.
bool ReadUpgradeStateInfo(char* reply, TUploadStateInfo* out);

// ReadUpgradeStateInfo into state (cut to stateSize - 1 characters) and *progress, then true
// only when the state is exactly "uploading".
bool Analvze_GetUploadState(uint32_t* progress, char* state, size_t stateSize, char* reply);
