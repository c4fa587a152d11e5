#pragma once
// Start and release of libvopkit.so, and its version texts. A caller starts the library once
// with VYK_InitDll before any other call and releases it with VYK_ReleaseDll after the last one;
// the two never run at the same time as each other or as any other export. Usable from C and
// C++.
#include "vopkit/vykapi.h"

// Bytes VYK_GetVersion needs (the text and its terminating zero), and VYK_GetCompileTime.
#define VYK_VERSION_BYTES 15
#define VYK_COMPILE_TIME_BYTES 36

#ifdef __cplusplus
extern "C" {
#endif

// Starts the library: its OS layer (timers and the debug shell on telnetPort of the loopback
// interface, or the first free port from 2500 when telnetPort is 0 or taken; a telnet client
// is opened on it when openShellClient is non-zero), the request buffers, the socket layer, the
// interface object, the login manager, connection detection and the RTSP stack. 1 when started,
// also when it was started already (then nothing is read or written). 0 on failure, with the
// failing step's code in *error (4: no interface object); *error is written only on failure.
VYK_API int VYK_InitDll(int telnetPort, uint8_t openShellClient, int* error);

// Stops every upgrade worker, then releases what VYK_InitDll started, its OS layer last. Handles
// and logins are gone afterwards; the library can be started again. Always 1.
VYK_API int VYK_ReleaseDll(void);

// Writes the library version "7.1(2015-07-3)" with its terminating zero: 1. 8 (nothing written)
// when size is below VYK_VERSION_BYTES or buffer is null.
VYK_API int VYK_GetVersion(char* buffer, unsigned size);

// Writes "Compile Time:(Mmm dd yyyy hh:mm:ss)" with the library's build date and time and a
// terminating zero; buffer holds VYK_COMPILE_TIME_BYTES bytes. Always 1.
VYK_API int VYK_GetCompileTime(char* buffer);

#ifdef __cplusplus
}
#endif
