#pragma once
// The Authorization header that answers a camera's challenge, in the Basic or the Digest scheme.
#include <cstddef>

#define RTSP_AUTH_LINE 1024  // room for the longest header line

struct TRsReq;

// Writes the request's Authorization header line (with its CR LF) into out; false when it does
// not fit. Scheme 1 is Basic; any other is Digest (RFC 2617 without qop) over the request's
// method and URL.
bool rs_auth_line(const TRsReq& req, char* out, size_t cap);
