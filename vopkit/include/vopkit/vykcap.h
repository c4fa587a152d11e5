#pragma once
// Capability query and pass-through data of a camera: VYK_GetCap asks for any number of named
// capabilities in one request and returns one number per name; VYK_SendTransData hands an event
// type and a body text to the camera and returns its answer of the same form. Usable from C and
// C++.
#include "vopkit/vykapi.h"

// Bytes the caller's event type buffer of VYK_SendTransData holds: the camera's event type is
// written back into it, cut to 63 characters.
#define VYK_TRANSDATA_EVENTTYPE_BYTES 64
// Bytes the caller's answer buffer of VYK_SendTransData holds: the camera's body text is written
// into it, cut to 1023 characters (a whole reply of the camera fits 1024 bytes).
#define VYK_TRANSDATA_ANSWER_BYTES 1024

#ifdef __cplusplus
extern "C" {
#endif

// Asks the handle's camera for the capabilities names[0 .. count - 1] (the low 16 bits of count
// are the number) and writes one value per name into values, in the same order: 1 for "true" in
// any case, 0 for "false", otherwise the text's decimal number (0 when it has none, or when the
// camera names no such capability). 1 on success (count 0: nothing is written). 0 on failure
// with *error = 6 (not logged in), 7 (no free buffer), 8 (null names or values, a name holding a
// blank, CR or LF, or a query too long for its 1024-byte buffer), 9 (exchange failed) or the
// camera's status; 0 with *error untouched when the library is not started or the handle is
// unknown; 4 when the interface object cannot be made.
VYK_API int VYK_GetCap(int* handle, int count, const char** names, int32_t* values, int* error);

// Sends eventtype and body to the handle's camera. When the camera answers with an event type
// and body, the event type is written into eventtype (which holds VYK_TRANSDATA_EVENTTYPE_BYTES
// bytes), the body into *answer (VYK_TRANSDATA_ANSWER_BYTES bytes) and its length, terminator
// not counted, into *answerLength; an answer without them leaves all three untouched. 1 on
// success; 0 on failure with *error = 6, 7, 8 (null eventtype or body, an event type holding a
// blank, CR or LF, or a request too long for its 1024-byte buffer), 9 or the camera's status; 0
// with *error untouched when the library is not started or the handle is unknown; 4 when the
// interface object cannot be made. size is not read.
VYK_API int VYK_SendTransData(int* handle, char* eventtype, const char* body, int size,
                              char** answer, int* answerLength, int* error);

#ifdef __cplusplus
}
#endif
