#pragma once
// The binding to the outside discovery library "Ostrawick". The library is loaded by name from the
// program folder into g_hOstrawick; every entry is looked up by name at every call, so a library
// that lacks an entry, or no library at all, shows up as a failed call (result 0) and never as a
// crash. Results are 32-bit integers, nonzero = success; texts are zero-terminated.
#include <atomic>
#include <cstdint>
#include <string>

#include "cmdrecords.h"
#include "devitem.h"

// The answer callback: runs on a library thread; the payload lives only during the call.
using OstrawickAckCB = void (*)(uint32_t type, const void* payload, void* user);

// Entry signatures, exported by the library with C linkage. The names without the final S take
// the same arguments as those with it.
extern "C" {
using PFN_InitOstrawick = int32_t (*)();
using PFN_ExitOstrawick = int32_t (*)();
using PFN_SetMsgAckCB = int32_t (*)(OstrawickAckCB callback, void* user);
using PFN_SendDevDetectMsg = int32_t (*)(int32_t startUp);
using PFN_SendDevDetectUniMsg = int32_t (*)(int32_t zero1, uint32_t ip, int32_t zero2);
using PFN_GetLocalIP = int32_t (*)(uint32_t* localIp, uint32_t devIp, uint32_t devMask);
using PFN_GetLocalIPV6 = int32_t (*)(char* localIpv6 /* char[46] */);
// device, user, password
using PFN_SendUserPwdMsg = int32_t (*)(const TDevItem* dev, const char* user, const char* pwd);
using PFN_SendRebootMsgS = PFN_SendUserPwdMsg;
using PFN_SendRebootMsg = PFN_SendUserPwdMsg;
using PFN_SendResetMsgS = PFN_SendUserPwdMsg;
using PFN_SendResetMsg = PFN_SendUserPwdMsg;
using PFN_SendBWListMsgS = PFN_SendUserPwdMsg;
using PFN_SendBWListMsg = PFN_SendUserPwdMsg;
using PFN_SendSSHMsgS = PFN_SendUserPwdMsg;
using PFN_SendSSHMsg = PFN_SendUserPwdMsg;
using PFN_SendActiveMsgS = int32_t (*)(const TDevItem* dev, const char* user, const char* mail,
                                       const char* newPwd);
using PFN_SendActiveMsg = PFN_SendActiveMsgS;
using PFN_SendNewPwdMsgS = int32_t (*)(const TDevItem* dev, const char* user, const char* curPwd,
                                       const char* newPwd);
using PFN_SendNewPwdMsg = PFN_SendNewPwdMsgS;
using PFN_SendPwdRecoverMsgS = int32_t (*)(const TDevItem* dev, const char* securityCode);
using PFN_SendPwdRecoverMsg = PFN_SendPwdRecoverMsgS;
// ipv6Words: the device's current IPv6 address as four host-order words, or null.
using PFN_SendNetPrmMsgS = int32_t (*)(const TDevItem* dev, const char* user, const char* pwd,
                                       const TNetPrmInfo* info, const uint32_t* ipv6Words);
using PFN_SendNetPrmMsg = PFN_SendNetPrmMsgS;
using PFN_SendFalmorSvrPrmMsgS = int32_t (*)(const TDevItem* dev, const char* user, const char* pwd,
                                             const TFalmorSvrPrm* prm);
using PFN_SendFalmorSvrPrmMsg = PFN_SendFalmorSvrPrmMsgS;
using PFN_SendFtpMsg = int32_t (*)(const TDevItem* dev, const char* user, const char* pwd,
                                   const TFtpUpgradeInfo* info);
using PFN_SendUpgradeMsgS = PFN_SendFtpMsg;
using PFN_SendUpgradeMsg = PFN_SendFtpMsg;
using PFN_SendImporCfgMsgS = PFN_SendFtpMsg;
using PFN_SendImporCfgMsg = PFN_SendFtpMsg;
}

// The loaded library, or null. Not closed by a destructor: the library's threads may still run
// until ExitOstrawick reports them stopped, so only UnloadOstrawick closes it.
extern std::atomic<void*> g_hOstrawick;

// The file a logical library name maps to: "X" or "X.dll" becomes "libX.so".
std::string OstrawickFileName(const std::string& logicalName);

// Opens libOstrawick.so from the given folder (the program folder when empty) into
// g_hOstrawick. True when loaded (or already loaded); false leaves g_hOstrawick null and keeps
// the loader's reason for LastOstrawickError.
bool LoadOstrawick(const std::string& folder = std::string());

// The loader's reason for the last failed LoadOstrawick, empty after a success.
std::string LastOstrawickError();

// Calls ExitOstrawick and, only when it reports success, closes the library and clears
// g_hOstrawick. True when nothing is loaded any more.
bool UnloadOstrawick();

// The address of an exported entry, looked up now, or null when the library or the entry is
// missing.
void* FindOstrawickEntry(const char* name);

// Calls the named entry with the given arguments, looking it up now; 0 (failure) when the
// library or the entry is missing.
template <typename Fn, typename... Args>
int32_t CallOstrawick(const char* name, Args... args) {
    void* entry = FindOstrawickEntry(name);
    if (entry == nullptr) {
        return 0;
    }
    return reinterpret_cast<Fn>(entry)(args...);
}

// One wrapper per entry the program calls; each looks its entry up by name at the call.
namespace ostrawick {

int32_t InitOstrawick();
int32_t ExitOstrawick();
int32_t SetMsgAckCB(OstrawickAckCB callback, void* user);
int32_t SendDevDetectMsg(int32_t startUp);
int32_t SendDevDetectUniMsg(int32_t zero1, uint32_t ip, int32_t zero2);
int32_t GetLocalIP(uint32_t* localIp, uint32_t devIp, uint32_t devMask);
int32_t GetLocalIPV6(char* localIpv6);
int32_t SendRebootMsgS(const TDevItem* dev, const char* user, const char* pwd);
int32_t SendResetMsgS(const TDevItem* dev, const char* user, const char* pwd);
int32_t SendBWListMsgS(const TDevItem* dev, const char* user, const char* pwd);
int32_t SendSSHMsgS(const TDevItem* dev, const char* user, const char* pwd);
int32_t SendActiveMsgS(const TDevItem* dev, const char* user, const char* mail, const char* newPwd);
int32_t SendNewPwdMsgS(const TDevItem* dev, const char* user, const char* curPwd,
                       const char* newPwd);
int32_t SendPwdRecoverMsgS(const TDevItem* dev, const char* securityCode);
int32_t SendNetPrmMsgS(const TDevItem* dev, const char* user, const char* pwd,
                       const TNetPrmInfo* info, const uint32_t* ipv6Words);
int32_t SendFalmorSvrPrmMsgS(const TDevItem* dev, const char* user, const char* pwd,
                             const TFalmorSvrPrm* prm);
int32_t SendUpgradeMsgS(const TDevItem* dev, const char* user, const char* pwd,
                        const TFtpUpgradeInfo* info);
int32_t SendImporCfgMsgS(const TDevItem* dev, const char* user, const char* pwd,
                         const TFtpUpgradeInfo* info);

}  // namespace ostrawick
