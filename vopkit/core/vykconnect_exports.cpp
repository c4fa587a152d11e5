// The connection-detection exports: each forwards to the connection manager, and returns 1
// without doing anything while there is none (the library is not started).
#include "core/connectmgr.h"
#include "vopkit/vykconnect.h"

extern "C" {

VYK_API int VYK_IsConnect(int handle, uint8_t* online) {
    CConnectMgr* mgr = CConnectMgr::Instance();
    if (mgr == nullptr) {
        return 1;
    }
    return mgr->IsConnect(handle, online) ? 1 : 0;
}

VYK_API int VYK_AddConnectDetect(int* handle, uint32_t offlineTimeoutMs, int maxFails,
                                 ConnectStateCallback callback, void* context) {
    CConnectMgr* mgr = CConnectMgr::Instance();
    if (mgr == nullptr) {
        return 1;
    }
    return mgr->AddConnectDetect(handle, offlineTimeoutMs, maxFails, callback, context) ? 1 : 0;
}

VYK_API int VYK_DelConnectDetect(int* handle) {
    CConnectMgr* mgr = CConnectMgr::Instance();
    if (mgr == nullptr) {
        return 1;
    }
    return mgr->_DeleteConnect(handle) ? 1 : 0;
}

VYK_API int VYK_CheckConnectLost(uint32_t ip, uint16_t port) {
    if (CConnectMgr::Instance() == nullptr) {
        return 1;
    }
    return CConnectMgr::CheckConnectLost(ip, port) ? 1 : 0;
}

}  // extern "C"
