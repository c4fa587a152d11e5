#pragma once
// Connection detection of libvopkit.so: the library watches logged-in cameras, notices when one
// stops or starts answering, logs it in again and tells the caller through a callback.
//
// The four exports return 1 at once, doing nothing, while the library is not started.
#include "vopkit/vykapi.h"

// Called on the library's detection thread when a watched device is found lost (lost = 1) or
// back (lost = 0). ip is the device's IPv4 address in host byte order; the two reserved
// arguments are 0; context is the caller's value given to VYK_AddConnectDetect. The result is
// ignored. The callback must not call VYK_ReleaseDll; while it runs no device is probed.
//
// The context is pointer-sized, so a caller may pass the address of its own object.
typedef int (*ConnectStateCallback)(uint32_t ip, uint32_t port, int32_t handle, int32_t lost,
                                    int32_t reserved1, int32_t reserved2, void* context);

#ifdef __cplusplus
extern "C" {
#endif

// The last state recorded for the handle's device (1 online, 0 offline) in *online. 1 when
// written; 0 when the handle is unknown, online is null or the device is not watched.
VYK_API int VYK_IsConnect(int handle, uint8_t* online);

// Starts watching the handle's device (a logged-in handle). A loss is reported once the device
// has not answered for more than offlineTimeoutMs or more than maxFails probes in a row failed;
// before reporting it the library tries maxFails + 1 re-logins (none when maxFails is
// negative). A device that is watched already keeps its first caller's values. 1 when the
// device is watched; 0 when the handle is unknown.
VYK_API int VYK_AddConnectDetect(int* handle, uint32_t offlineTimeoutMs, int maxFails,
                                 ConnectStateCallback callback, void* context);

// Stops watching the handle's device. 1 done; 0 when the handle is unknown or has address 0.
VYK_API int VYK_DelConnectDetect(int* handle);

// Probes the address (host byte order) and port once. 1 when a complete HTTP reply came,
// whatever its status; 0 otherwise.
VYK_API int VYK_CheckConnectLost(uint32_t ip, uint16_t port);

#ifdef __cplusplus
}
#endif
