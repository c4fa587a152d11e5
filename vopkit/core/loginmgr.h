#pragma once
// The login manager CAucManager: the handle table, the authentication texts of the devices and
// the login exchange, made of the login-free transport (frametransport.h).
//
// Authentication texts are kept per device address and port, so two cameras behind one address
// (port forwarding) keep separate logins. After a successful login a device's text is the
// printed document "contentroot" / "authenticationinfo" (type "7.0") with "username", the login
// proof and "authenticationid"; every later request body begins with it. After a failed login
// the text is a single blank: requests without a body still go out, builders fail.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "core/handletable.h"

class CAucManager {
public:
    // Creates the manager when it does not exist, then empties the authentication map. 1.
    static int Init();
    // Empties the authentication map and deletes the manager with its handle table.
    static void Release();
    // The manager; null when the library is not started.
    static CAucManager* Instance();

    CAucManager();
    ~CAucManager();
    CAucManager(const CAucManager&) = delete;
    CAucManager& operator=(const CAucManager&) = delete;

    // Empties the authentication map.
    void Removeall();

    // The handle table's operations (see CHandleTable).
    int CreateHandle(uint32_t ip, uint16_t port, const char* user, const char* password);
    bool GetInfoFromHandle(int handle, TDevHandleInfo* out) const;
    void EraseHandle(int handle);
    void DestroyHandles();

    // A copy of the authentication text stored for the device; false when none is stored.
    bool GetAucInfo(uint32_t ip, uint16_t port, std::string* out) const;
    // Stores the device's authentication text, replacing an earlier one.
    void SetAucInfo(uint32_t ip, uint16_t port, std::string text);

    // The login exchange with the handle's device: fetch an authentication id, send the proof,
    // keep the resulting text. user and password are the caller's; a null one is taken from the
    // handle's record. False with *error = 7, 8, 9 or the device's status; false with *error
    // untouched when the handle is unknown. Login drops the handle when its device cannot be
    // reached for the id; ReLogin keeps it (connection detection retries with it).
    bool Login(int* handle, const char* user, const char* password, int* error);
    bool ReLogin(int* handle, const char* user, const char* password, int* error);

private:
    bool LoginExchange(int* handle, const char* user, const char* password, int* error,
                       bool dropUnreachable);

    using DeviceKey = std::pair<uint32_t, uint16_t>;
    CHandleTable handles_;
    mutable std::mutex aucLock_;
    std::map<DeviceKey, std::string> auc_;
};

// Start and stop of the login manager (and so of the handle table), for the library's start and
// release.
int LoginMgrStart();
void LoginMgrStop();

// The login proof: Base64 of the 32 lowercase hexadecimal MD5 digits of "user,password,id"
// (44 characters).
std::string LoginProof(std::string_view user, std::string_view password, std::string_view id);
