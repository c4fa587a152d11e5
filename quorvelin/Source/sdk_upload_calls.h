#pragma once
// The five client-library calls of the upload through "vopkit", as the upload run makes them.
// The program's calls go through its own forwarders of the same names (VYK_CreateHandle, ...),
// which look each function up in the loaded library at every call; tests may put fakes in.
#include <cstdint>
#include <functional>

#include "sdk_upload_records.h"

struct TSdkUploadCalls {
    // A handle for the device's IPv4 address (host order) and HTTP port; 0 when the library is
    // not started.
    std::function<int(uint32_t ip, uint16_t port, const char* user, const char* password)>
        createHandle;
    // 1 on success, else the code in *error (9: no exchange, 204: credentials refused).
    std::function<int(int* handle, const char* user, const char* password, int* error)> login;
    // 1 when the library started the upload in the background.
    std::function<int(int* handle, const sdkupload::TUpgradeParam* param, int reserved, int* error)>
        sysUpload;
    // 1 with the device's upgrade state in *info.
    std::function<int(int* handle, sdkupload::TUploadStateInfo* info, int size, int* error)>
        sysUploadState;
    // 1 on success.
    std::function<int(int* handle, int* error)> logout;
};

// The calls through the program's forwarders.
TSdkUploadCalls ForwarderSdkCalls();
