#pragma once
// Firmware upgrade of a camera over HTTP. VYK_SysUpload starts a worker in the library that
// announces the package to the camera, waits until the camera is ready, uploads the package and
// waits for the camera to take it; the caller follows the upgrade with VYK_SysUploadState, which
// asks the camera for its upgrade state ("prepare", "uploading", "idel" when idle again). Usable
// from C and C++.
#include "vopkit/vykapi.h"

#define VYK_UPGRADE_PATH_BYTES 260
#define VYK_UPLOAD_STATE_BYTES 17

#pragma pack(push, 1)
// The caller's upgrade record (268 bytes, packed).
typedef struct {
    uint32_t value1;                           // not read by the library
    uint32_t value2;                           // not read by the library
    char packagePath[VYK_UPGRADE_PATH_BYTES];  // the package file, zero-terminated
} TUpgradeParam;

// The camera's upgrade state (21 bytes, packed).
typedef struct {
    char state[VYK_UPLOAD_STATE_BYTES];  // state text as the camera sends it, at most 16
                                         // characters, zero-terminated
    uint32_t progress;                   // the camera's progress number
} TUploadStateInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TUpgradeParam) == 268, "TUpgradeParam is 268 bytes");
static_assert(offsetof(TUpgradeParam, value2) == 4, "TUpgradeParam.value2 at 4");
static_assert(offsetof(TUpgradeParam, packagePath) == 8, "TUpgradeParam.packagePath at 8");
static_assert(sizeof(TUploadStateInfo) == 21, "TUploadStateInfo is 21 bytes");
static_assert(offsetof(TUploadStateInfo, progress) == 17, "TUploadStateInfo.progress at 17");
#else
_Static_assert(sizeof(TUpgradeParam) == 268, "TUpgradeParam is 268 bytes");
_Static_assert(offsetof(TUpgradeParam, value2) == 4, "TUpgradeParam.value2 at 4");
_Static_assert(offsetof(TUpgradeParam, packagePath) == 8, "TUpgradeParam.packagePath at 8");
_Static_assert(sizeof(TUploadStateInfo) == 21, "TUploadStateInfo is 21 bytes");
_Static_assert(offsetof(TUploadStateInfo, progress) == 17, "TUploadStateInfo.progress at 17");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Starts the upgrade of the handle's camera with the package param->packagePath and returns 1
// at once; a camera whose upgrade is already running keeps it (still 1). 0 when the library is
// not started, the handle is unknown or param is null; 4 when the interface object cannot be
// made. The worker needs the camera to be logged in. reserved and error are not read, and no
// error code is ever written: the outcome shows in the camera's state.
VYK_API int VYK_SysUpload(int* handle, const TUpgradeParam* param, int reserved, int* error);

// Asks the handle's camera for its upgrade state: 1 with *out filled (an empty state and
// progress 0 when the camera names none). 0 on failure with *error = 6 (not logged in), 7 (no
// free buffer), 8 (null out), 9 (exchange failed) or the camera's status (then the state text
// is emptied). 0 with *error untouched when the library is not started or the handle is
// unknown; 4 when the interface object cannot be made. size is not read.
VYK_API int VYK_SysUploadState(int* handle, TUploadStateInfo* out, int size, int* error);

#ifdef __cplusplus
}
#endif
