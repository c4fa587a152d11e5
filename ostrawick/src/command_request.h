#pragma once
// One command as the entries hand it to the engine: the command code, the user name, the secret
// that proves the caller may give it and the plain payload. Built from the entries' arguments;
// every text is copied bounded and a text that does not fit fails the build.
#include <cstddef>
#include <cstdint>

#include "ostrawick/ostrawick.h"
#include "wire/ostrawick_wire.h"

namespace ostrawick::lib {

// The longest secret (password or security code) accepted, without its terminator. It matches
// the longest password a device can be given (the new-password field holds 63 characters).
constexpr size_t kMaxSecretLen = 63;
// The largest plain payload after the user name (the FTP records).
constexpr size_t kMaxPayload = 415;

// Holds secrets: wiped when destroyed, never copied.
struct CommandRequest {
    CommandRequest() = default;
    ~CommandRequest();
    CommandRequest(const CommandRequest&) = delete;
    CommandRequest& operator=(const CommandRequest&) = delete;

    // Copies every field of other; the engine keeps its own copy while the command waits.
    void Assign(const CommandRequest& other);

    uint8_t mac[6] = {};
    uint8_t cmd = 0;
    char user[sizeof(wire::TCmdUser::szUser)] = {};
    char secret[kMaxSecretLen + 1] = {};
    uint8_t payload[kMaxPayload] = {};
    size_t payloadLen = 0;
};

// Copies text (null = empty) into a field of the given size, terminator included; false when
// it does not fit, with the field untouched.
bool CopyText(char* field, size_t size, const char* text);

// Commands that carry nothing but the user name (reboot, reset, black/white list, SSH).
bool BuildUserPwdRequest(const TDevItem* dev, uint8_t cmd, const char* user, const char* pwd,
                         CommandRequest* req);
// Activation: the proof uses an empty secret.
bool BuildActiveRequest(const TDevItem* dev, const char* user, const char* mail, const char* newPwd,
                        CommandRequest* req);
bool BuildNewPwdRequest(const TDevItem* dev, const char* user, const char* curPwd,
                        const char* newPwd, CommandRequest* req);
// The user a password recovery names: the entry takes no user, and the program's user is
// always this one.
constexpr const char* kRecoverUser = "admin";

// Password recovery: user kRecoverUser; the proof's secret is the security code.
bool BuildPwdRecoverRequest(const TDevItem* dev, const char* securityCode, CommandRequest* req);
// ipv6Words: four host-order words, or null.
bool BuildNetPrmRequest(const TDevItem* dev, const char* user, const char* pwd,
                        const TNetPrmInfo* info, const uint32_t* ipv6Words, CommandRequest* req);
bool BuildFalmorRequest(const TDevItem* dev, const char* user, const char* pwd,
                        const TFalmorSvrPrm* prm, CommandRequest* req);
// cmd: wire::kCmdUpgrade or wire::kCmdImportCfg.
bool BuildFtpRequest(const TDevItem* dev, uint8_t cmd, const char* user, const char* pwd,
                     const TFtpUpgradeInfo* info, CommandRequest* req);

}  // namespace ostrawick::lib
