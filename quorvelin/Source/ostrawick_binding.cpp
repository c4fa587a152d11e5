// The binding to the discovery library: loading, lookup by name at every call, exit and unload.
#include "ostrawick_binding.h"

#include <dlfcn.h>

#include <mutex>

#include "public.h"

std::atomic<void*> g_hOstrawick{nullptr};

namespace {

// Serialises load and unload; calls only read the handle.
std::mutex& LoadMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& LastError() {
    static std::string text;
    return text;
}

}  // namespace

std::string OstrawickFileName(const std::string& logicalName) {
    std::string base = logicalName;
    const std::string dll = ".dll";
    if (base.size() >= dll.size() && base.compare(base.size() - dll.size(), dll.size(), dll) == 0) {
        base.resize(base.size() - dll.size());
    }
    return "lib" + base + ".so";
}

bool LoadOstrawick(const std::string& folder) {
    std::lock_guard lock(LoadMutex());
    if (g_hOstrawick.load() != nullptr) {
        return true;
    }
    std::string dir = folder.empty() ? GetAppDirA() : folder;
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    // An absolute or relative path with a slash keeps dlopen from searching anywhere else.
    const std::string path = dir + OstrawickFileName("Ostrawick");
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        LastError() = reason != nullptr ? reason : "cannot load " + path;
        return false;
    }
    LastError().clear();
    g_hOstrawick.store(handle);
    return true;
}

std::string LastOstrawickError() {
    std::lock_guard lock(LoadMutex());
    return LastError();
}

bool UnloadOstrawick() {
    std::lock_guard lock(LoadMutex());
    void* handle = g_hOstrawick.load();
    if (handle == nullptr) {
        return true;
    }
    // The library's threads may still call back into the program until ExitOstrawick reports
    // them stopped; closing before that would pull the code out from under them.
    if (CallOstrawick<PFN_ExitOstrawick>("ExitOstrawick") == 0) {
        return false;
    }
    g_hOstrawick.store(nullptr);
    dlclose(handle);
    return true;
}

void* FindOstrawickEntry(const char* name) {
    void* handle = g_hOstrawick.load();
    if (handle == nullptr) {
        return nullptr;
    }
    return dlsym(handle, name);
}

namespace ostrawick {

int32_t InitOstrawick() {
    return CallOstrawick<PFN_InitOstrawick>("InitOstrawick");
}

int32_t ExitOstrawick() {
    return CallOstrawick<PFN_ExitOstrawick>("ExitOstrawick");
}

int32_t SetMsgAckCB(OstrawickAckCB callback, void* user) {
    return CallOstrawick<PFN_SetMsgAckCB>("SetMsgAckCB", callback, user);
}

int32_t SendDevDetectMsg(int32_t startUp) {
    return CallOstrawick<PFN_SendDevDetectMsg>("SendDevDetectMsg", startUp);
}

int32_t SendDevDetectUniMsg(int32_t zero1, uint32_t ip, int32_t zero2) {
    return CallOstrawick<PFN_SendDevDetectUniMsg>("SendDevDetectUniMsg", zero1, ip, zero2);
}

int32_t GetLocalIP(uint32_t* localIp, uint32_t devIp, uint32_t devMask) {
    return CallOstrawick<PFN_GetLocalIP>("GetLocalIP", localIp, devIp, devMask);
}

int32_t GetLocalIPV6(char* localIpv6) {
    return CallOstrawick<PFN_GetLocalIPV6>("GetLocalIPV6", localIpv6);
}

int32_t SendRebootMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return CallOstrawick<PFN_SendRebootMsgS>("SendRebootMsgS", dev, user, pwd);
}

int32_t SendResetMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return CallOstrawick<PFN_SendResetMsgS>("SendResetMsgS", dev, user, pwd);
}

int32_t SendBWListMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return CallOstrawick<PFN_SendBWListMsgS>("SendBWListMsgS", dev, user, pwd);
}

int32_t SendSSHMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return CallOstrawick<PFN_SendSSHMsgS>("SendSSHMsgS", dev, user, pwd);
}

int32_t SendActiveMsgS(const TDevItem* dev, const char* user, const char* mail,
                       const char* newPwd) {
    return CallOstrawick<PFN_SendActiveMsgS>("SendActiveMsgS", dev, user, mail, newPwd);
}

int32_t SendNewPwdMsgS(const TDevItem* dev, const char* user, const char* curPwd,
                       const char* newPwd) {
    return CallOstrawick<PFN_SendNewPwdMsgS>("SendNewPwdMsgS", dev, user, curPwd, newPwd);
}

int32_t SendPwdRecoverMsgS(const TDevItem* dev, const char* securityCode) {
    return CallOstrawick<PFN_SendPwdRecoverMsgS>("SendPwdRecoverMsgS", dev, securityCode);
}

int32_t SendNetPrmMsgS(const TDevItem* dev, const char* user, const char* pwd,
                       const TNetPrmInfo* info, const uint32_t* ipv6Words) {
    return CallOstrawick<PFN_SendNetPrmMsgS>("SendNetPrmMsgS", dev, user, pwd, info, ipv6Words);
}

int32_t SendFalmorSvrPrmMsgS(const TDevItem* dev, const char* user, const char* pwd,
                             const TFalmorSvrPrm* prm) {
    return CallOstrawick<PFN_SendFalmorSvrPrmMsgS>("SendFalmorSvrPrmMsgS", dev, user, pwd, prm);
}

int32_t SendUpgradeMsgS(const TDevItem* dev, const char* user, const char* pwd,
                        const TFtpUpgradeInfo* info) {
    return CallOstrawick<PFN_SendUpgradeMsgS>("SendUpgradeMsgS", dev, user, pwd, info);
}

int32_t SendImporCfgMsgS(const TDevItem* dev, const char* user, const char* pwd,
                         const TFtpUpgradeInfo* info) {
    return CallOstrawick<PFN_SendImporCfgMsgS>("SendImporCfgMsgS", dev, user, pwd, info);
}

}  // namespace ostrawick
