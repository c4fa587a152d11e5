// The handle and login exports.
#include "core/cgiversion.h"
#include "core/loginmgr.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykhandle.h"

extern "C" {

int VYK_CreateHandle(uint32_t ip, uint16_t port, const char* user, const char* password) {
    // Handles exist only while the library is started.
    CAucManager* manager = CAucManager::Instance();
    if (manager == nullptr) {
        return 0;
    }
    return manager->CreateHandle(ip, port, user, password);
}

int VYK_DestroyHandle(void) {
    if (CAucManager* manager = CAucManager::Instance()) {
        manager->DestroyHandles();
    }
    return VYK_OK;
}

int VYK_GetInfoFromHandle(int handle, TDevHandleInfo* out) {
    CAucManager* manager = CAucManager::Instance();
    if (manager == nullptr || out == nullptr) {
        return 0;
    }
    return manager->GetInfoFromHandle(handle, out) ? VYK_OK : 0;
}

int VYK_Login(int* handle, const char* user, const char* password, int* error) {
    // Before the library is started nothing can be logged in: a failure, not a success.
    CAucManager* manager = CAucManager::Instance();
    if (manager == nullptr) {
        return 0;
    }
    if (!manager->Login(handle, user, password, error)) {
        return 0;
    }
    // The version only chooses between request forms later; its failure does not fail the login.
    CgiVersion_Fetch(handle);
    return VYK_OK;
}

int VYK_Logout(int* handle, int* error) {
    CAucManager* manager = CAucManager::Instance();
    TDevHandleInfo device{};
    if (manager == nullptr || handle == nullptr || !manager->GetInfoFromHandle(*handle, &device)) {
        return 0;
    }
    if (!manager->GetAucInfo(RecordIp(device), RecordPort(device), nullptr)) {
        manager->EraseHandle(*handle);
        if (error != nullptr) {
            *error = VYK_ERR_LOGOUT_NO_LOGIN;
        }
        return 0;
    }
    TraceDebug("Logout");
    CgiVersion_ClearAll();
    return VYK_OK;
}

}  // extern "C"
