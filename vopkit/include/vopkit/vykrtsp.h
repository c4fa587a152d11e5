#pragma once
// Result codes of the library's RTSP client stack and its exported debug functions, which are
// also the stack's telnet shell commands (rtspdbg, rtspver, rtsptype, rtsphelp, rtstack,
// rtsession, rtdev, rtsock, rtmedia).
#include "vopkit/vykapi.h"

// Result codes of the RTSP stack (0 is success).
#define RTSP_OK 0
#define RTSP_ERR_SOCKET 7201   // a session's TCP socket, or a media socket, cannot be created
#define RTSP_ERR_SOCKOPT 7202  // the address-reuse option or the bind of a session socket failed
#define RTSP_ERR_CONNECT 7203  // the connection failed or was not writable in time
#define RTSP_ERR_HANDLE 7205   // bad handle, free session, null argument or a text over its limit
#define RTSP_ERR_STATE 7206    // the request is not allowed in the session's state
#define RTSP_ERR_SEND 7207     // the request text cannot be assembled or sent
#define RTSP_ERR_NOMEM 7209    // the stack cannot allocate a session's records
#define RTSP_ERR_NOSLOT 7210   // all sessions are in use
#define RTSP_ERR_SEM 7212      // the stack cannot create a session's lock

#ifdef __cplusplus
extern "C" {
#endif

// Sets the trace level threshold: stack traces below it are not printed.
VYK_API void rtsp_debug(uint32_t level);
// Prints the stack's version and build time.
VYK_API void rtsp_ver(void);
// Sets the trace type filter: traces of another type (except the always-wanted ones) are dropped.
VYK_API void rtsp_type(uint32_t type);
// Prints the stack's version.
VYK_API void rtsp_help(void);
// Prints the registered event callback and the discovery ports.
VYK_API void rtsp_status(void);
// Prints every session in use with its URL, address, socket, state, session id and media.
VYK_API void rtsp_session_status(void);
// Prints the device count (the stack keeps no device list).
VYK_API void rtsp_dev_status(void);
// Do nothing; kept for callers that expect them.
VYK_API void rtsp_sock_status(void);
VYK_API void rtsp_media_status(void);
VYK_API void set_speed(void);

#ifdef __cplusplus
}
#endif
