#pragma once
// The login manager CAucManager: the handle table, the authentication texts of the devices and
// the login exchange; beside it, the per-handle cache of the devices' CGI versions.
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

// --------------------------------------------------------------------------------------------
// The CGI-version cache: per handle, the device's CGI version text (empty when reading it
// failed), filled after a login and emptied by a logout.

// Longest version text kept (the cache entry holds 260 bytes with its terminator).
inline constexpr size_t kCgiVersionSize = 260;
// Versions from this one on support the newer request forms.
inline constexpr char kCgiVersionFloor[] = "7.1.3.1";

// Reads the device's CGI version into *version (at most 63 characters) with one request. 1 on
// success; otherwise 0 with *error as RunFrame reports it, *version left empty.
int GetCgiVersion(int* handle, std::string* version, int* error);

// When the cache has no entry for the handle: stores an empty one, reads the version and keeps
// it in the entry. Nothing when an entry exists.
void CgiVersion_Fetch(int* handle);
// A copy of the cached text; false when the handle has no entry.
bool CgiVersion_Find(int handle, std::string* out);
// Whether the handle's cached version is kCgiVersionFloor or newer. Without an entry, fetches
// it and answers false for this call.
bool CgiVersion_Check(int* handle);
// Empties the cache for all handles.
void CgiVersion_ClearAll();

// Compares two version texts numerically, field by field ("7.1.10.0" is newer than "7.1.3.1");
// a missing field counts as 0, a field's value is its leading digits. An empty text is older
// than every other one.
bool CgiVersionAtLeast(std::string_view version, std::string_view floor);
