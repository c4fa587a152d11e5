// The login proof the simulated camera expects: Base64 of the MD5 of "user,password,id".
#include "devsim/login_proof.h"

#include "compat/md5.h"

#include <cstdint>

namespace devsim {

// Builds the login proof in two steps: LoginProof joins the three parts with commas, and
// Base64Encode then encodes the hex text from Md5Hex, not the 16 raw digest bytes. Those 32
// characters therefore give a 44-character proof ending in one "=".
std::string Md5Hex(std::string_view data) {
    char hex[33];
    compat::Md5HexDigest(data.data(), data.size(), hex);
    return hex;
}

std::string Base64Encode(std::string_view data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte from 0x80 up would otherwise
        // spread ones over its neighbours.
        const uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 |
                           uint32_t(uint8_t(data[i + 2]));
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const size_t rest = data.size() - i;
    // One or two bytes are left over: "M" (77) gives indexes 19 and 16, so "TQ==".
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        if (rest == 2) {
            v |= uint32_t(uint8_t(data[i + 1])) << 8;
        }
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string LoginProof(std::string_view user, std::string_view password, std::string_view id) {
    std::string text;
    text.append(user).append(",").append(password).append(",").append(id);
    return Base64Encode(Md5Hex(text));
}

}  // namespace devsim
