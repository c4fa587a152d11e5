/*
 * Supplies the default set of calls for an upload run: each entry is a lambda without captures
 * that passes its arguments on to the VYK_ forwarder of the same purpose. Pointers cross as
 * integer words and results are cast to int, so the run itself only sees typed signatures.
 */
#include "sdk_upload_calls.h"

#include "forwarders/forwarders.h"

namespace {

// Drops the pointer's type and constness, so the signatures in TSdkUploadCalls alone tell input
// from output.
intptr_t Word(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

}  // namespace

TSdkUploadCalls ForwarderSdkCalls() {
    TSdkUploadCalls calls;
    calls.createHandle = [](uint32_t ip, uint16_t port, const char* user, const char* password) {
        return static_cast<int>(VYK_CreateHandle(ip, port, Word(user), Word(password)));
    };
    calls.login = [](int* handle, const char* user, const char* password, int* error) {
        return static_cast<int>(VYK_Login(Word(handle), Word(user), Word(password), Word(error)));
    };
    calls.sysUpload = [](int* handle, const sdkupload::TUpgradeParam* param, int reserved,
                         int* error) {
        return static_cast<int>(VYK_SysUpload(Word(handle), Word(param), reserved, Word(error)));
    };
    calls.sysUploadState = [](int* handle, sdkupload::TUploadStateInfo* info, int size,
                              int* error) {
        return static_cast<int>(VYK_SysUploadState(Word(handle), Word(info), size, Word(error)));
    };
    calls.logout = [](int* handle, int* error) {
        return static_cast<int>(VYK_Logout(Word(handle), Word(error)));
    };
    return calls;
}
