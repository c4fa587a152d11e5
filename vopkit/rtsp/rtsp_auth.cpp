// Answers to a stored challenge. Basic sends the Base64 of "user:password"; Digest sends
// MD5(MD5(user:realm:password):nonce:MD5(method:uri)) in lower-case hexadecimal, with the
// request's own method and URL, as the server computes it for that request.
#include "rtsp/rtsp_auth.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/base64.h"
#include "core/md5.h"
#include "rtsp/rtsp_codec.h"

namespace {

constexpr size_t kHexLen = 34;  // 32 digits, the terminator and the room Md5_HexString asks for

// The MD5 of three texts joined by colons (the last may be left out).
void Md5Joined(char out[kHexLen], const char* a, const char* b, const char* c) {
    char text[3 * RTSP_TEXT_LEN + 256 + 4];
    if (c != nullptr) {
        std::snprintf(text, sizeof(text), "%s:%s:%s", a, b, c);
    } else {
        std::snprintf(text, sizeof(text), "%s:%s", a, b);
    }
    Md5_HexString(text, out);
}

bool Fits(int n, size_t cap) {
    return n >= 0 && static_cast<size_t>(n) < cap;
}

}  // namespace

bool rs_auth_line(const TRsReq& req, char* out, size_t cap) {
    if (req.byAuthType == 1) {
        char plain[2 * RTSP_TEXT_LEN + 2];
        const int n = std::snprintf(plain, sizeof(plain), "%s:%s", req.achuser, req.achpass);
        char encoded[(sizeof(plain) + 2) / 3 * 4 + 1];
        Base64_Encode(encoded, reinterpret_cast<const uint8_t*>(plain), n);
        return Fits(std::snprintf(out, cap, "Authorization: Basic %s \r\n", encoded), cap);
    }
    char ha1[kHexLen];
    char ha2[kHexLen];
    char response[kHexLen];
    Md5Joined(ha1, req.achuser, req.realm, req.achpass);
    Md5Joined(ha2, req.method, req.url, nullptr);
    Md5Joined(response, ha1, req.nonce, ha2);
    return Fits(std::snprintf(out, cap,
                              "Authorization: Digest username=\"%s\", realm=\"%s\", "
                              "nonce=\"%s\", uri=\"%s\", response=\"%s\"\r\n",
                              req.achuser, req.realm, req.nonce, req.url, response),
                cap);
}
