/*
 * Turns the arguments of a library entry into a CommandRequest that the engine can queue and later
 * encode. The builders share one path: Begin fills the device's MAC, the command code, the user
 * and the secret, then the builder adds its payload and sets payloadLen. Each builder expects a
 * freshly constructed request, because Begin leaves payload and payloadLen as they are. A builder
 * that returns false may have filled part of the request, so the caller must discard it. Temporary
 * records that hold a new password are wiped before the builder returns.
 */
#include "src/command_request.h"

#include <openssl/crypto.h>

#include <cstring>

namespace ostrawick::lib {
namespace {

// The device's MAC, the user name and the secret every command starts with.
bool Begin(const TDevItem* dev, uint8_t cmd, const char* user, const char* secret,
           CommandRequest* req) {
    // Checked first, since the builders pass their dev and req on unchecked and rely on this test.
    if (dev == nullptr || req == nullptr) {
        return false;
    }
    std::memcpy(req->mac, dev->tMac.abyMac, sizeof(req->mac));
    req->cmd = cmd;
    return CopyText(req->user, sizeof(req->user), user) &&
           CopyText(req->secret, sizeof(req->secret), secret);
}

// Stores the lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

CommandRequest::~CommandRequest() {
    // OPENSSL_cleanse is used because a plain memset just before the object's end may be optimised
    // away, leaving the secret in memory.
    OPENSSL_cleanse(this, sizeof(*this));
}

// Lists the fields by hand, so a field added to CommandRequest must be added here too, or the
// engine's queued copy would lack it.
void CommandRequest::Assign(const CommandRequest& other) {
    std::memcpy(mac, other.mac, sizeof(mac));
    cmd = other.cmd;
    std::memcpy(user, other.user, sizeof(user));
    std::memcpy(secret, other.secret, sizeof(secret));
    std::memcpy(payload, other.payload, sizeof(payload));
    payloadLen = other.payloadLen;
}

bool CopyText(char* field, size_t size, const char* text) {
    if (text == nullptr) {
        text = "";
    }
    // strnlen looks at no more than size bytes. In a field of 8, a text of 7 fits with its
    // terminator, while 8 or more gives len 8 and is refused, not cut short.
    const size_t len = strnlen(text, size);
    if (len >= size) {
        return false;
    }
    // Clearing the whole field supplies the terminator and keeps old bytes out of the tail.
    std::memset(field, 0, size);
    std::memcpy(field, text, len);
    return true;
}

bool BuildUserPwdRequest(const TDevItem* dev, uint8_t cmd, const char* user, const char* pwd,
                         CommandRequest* req) {
    return Begin(dev, cmd, user, pwd, req);
}

bool BuildActiveRequest(const TDevItem* dev, const char* user, const char* mail, const char* newPwd,
                        CommandRequest* req) {
    if (!Begin(dev, wire::kCmdActive, user, "", req)) {
        return false;
    }
    // Built apart from the request, so payload and payloadLen change only once both texts have
    // fitted.
    wire::TCmdActive active{};
    const bool ok = CopyText(active.szMail, sizeof(active.szMail), mail) &&
                    CopyText(active.szNewPwd, sizeof(active.szNewPwd), newPwd);
    if (ok) {
        std::memcpy(req->payload, &active, sizeof(active));
        req->payloadLen = sizeof(active);
    }
    OPENSSL_cleanse(&active, sizeof(active));
    return ok;
}

bool BuildNewPwdRequest(const TDevItem* dev, const char* user, const char* curPwd,
                        const char* newPwd, CommandRequest* req) {
    if (!Begin(dev, wire::kCmdNewPwd, user, curPwd, req)) {
        return false;
    }
    wire::TCmdNewPwd next{};
    const bool ok = CopyText(next.szNewPwd, sizeof(next.szNewPwd), newPwd);
    if (ok) {
        std::memcpy(req->payload, &next, sizeof(next));
        req->payloadLen = sizeof(next);
    }
    OPENSSL_cleanse(&next, sizeof(next));
    return ok;
}

bool BuildPwdRecoverRequest(const TDevItem* dev, const char* securityCode, CommandRequest* req) {
    return Begin(dev, wire::kCmdPwdRecover, kRecoverUser, securityCode, req);
}

bool BuildNetPrmRequest(const TDevItem* dev, const char* user, const char* pwd,
                        const TNetPrmInfo* info, const uint32_t* ipv6Words, CommandRequest* req) {
    if (info == nullptr || !Begin(dev, wire::kCmdNetPrm, user, pwd, req)) {
        return false;
    }
    static_assert(sizeof(TNetPrmInfo) == sizeof(wire::TCmdNetPrm::abyNetPrm));
    uint8_t* p = req->payload;
    std::memcpy(p + offsetof(wire::TCmdNetPrm, abyNetPrm), info, sizeof(TNetPrmInfo));
    // With null words the flag and the word area keep the zeros of a fresh request, and the
    // payload has the same length either way.
    if (ipv6Words != nullptr) {
        p[offsetof(wire::TCmdNetPrm, byHasIpv6Words)] = 1;
        for (int i = 0; i < 4; ++i) {
            PutLe32(p + offsetof(wire::TCmdNetPrm, adwIpv6Words) + 4 * i, ipv6Words[i]);
        }
    }
    req->payloadLen = sizeof(wire::TCmdNetPrm);
    return true;
}

bool BuildFalmorRequest(const TDevItem* dev, const char* user, const char* pwd,
                        const TFalmorSvrPrm* prm, CommandRequest* req) {
    if (prm == nullptr || !Begin(dev, wire::kCmdFalmorSvrPrm, user, pwd, req)) {
        return false;
    }
    std::memcpy(req->payload, prm, sizeof(TFalmorSvrPrm));
    req->payloadLen = sizeof(TFalmorSvrPrm);
    return true;
}

bool BuildFtpRequest(const TDevItem* dev, uint8_t cmd, const char* user, const char* pwd,
                     const TFtpUpgradeInfo* info, CommandRequest* req) {
    // The command code is tested before Begin, so a wrong code or a null info leaves the request
    // untouched.
    if (info == nullptr || (cmd != wire::kCmdUpgrade && cmd != wire::kCmdImportCfg) ||
        !Begin(dev, cmd, user, pwd, req)) {
        return false;
    }
    static_assert(sizeof(TFtpUpgradeInfo) <= kMaxPayload);
    std::memcpy(req->payload, info, sizeof(TFtpUpgradeInfo));
    req->payloadLen = sizeof(TFtpUpgradeInfo);
    return true;
}

}  // namespace ostrawick::lib
