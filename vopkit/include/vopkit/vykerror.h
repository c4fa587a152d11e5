#pragma once
// Result and error codes of the camera interface of libvopkit.so.
//
// A camera export returns VYK_OK for success and 0 for failure; on failure it writes one of the
// codes below into the caller's error variable (its last argument). Usable from C and C++.

// Success: the result of every export that succeeds.
#define VYK_OK 1

// The interface object cannot be allocated: the result of every camera export's entry, and the
// error of VYK_InitDll.
#define VYK_ERR_NO_INSTANCE 4

// The device of the handle has no authentication text: it was never logged in.
#define VYK_ERR_NOT_LOGIN 6

// No free send or receive slot of the request's class.
#define VYK_ERR_NO_BUFFER 7

// The request cannot be built (a null record pointer included); also the result of
// VYK_GetVersion for a buffer under 15 bytes.
#define VYK_ERR_BUILD 8

// Connect, send, receive or time-out failure of the exchange with the device.
#define VYK_ERR_SEND 9

// Connect, send, receive or time-out failure of the exchange of VYK_SetExcept, the one export
// that reports this code in place of VYK_ERR_SEND.
#define VYK_ERR_SEND_EXCEPT 10

// Logout of a device that has no authentication text; its handle is removed all the same.
#define VYK_ERR_LOGOUT_NO_LOGIN 12

// A reply that does not begin "HTTP/1.1 200 OK" reports the device's own statuscode, passed on
// unchanged as the error; this value stands for such a reply that carries no status.
#define VYK_ERR_DEVICE_STATUS 0
