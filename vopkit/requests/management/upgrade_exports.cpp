// The firmware-upgrade exports: VYK_SysUpload starts the upgrade worker of the handle's camera,
// VYK_SysUploadState asks the camera for its upgrade state.
#include <cstddef>
#include <cstring>
#include <string>

#include "core/cginormal.h"
#include "core/cgixml.h"
#include "core/frametransport.h"
#include "core/interfacenormal.h"
#include "core/loginmgr.h"
#include "core/vykstate.h"
#include "requests/management/upgrade_registry.h"
#include "requests/management/upgrade_request.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykupgrade.h"

namespace {

constexpr int kSlotClass = 3;

// The handle's device record; false when the library is not started or the handle is unknown.
bool HandleDevice(const int* handle, TDevHandleInfo* device) {
    CAucManager* manager = CAucManager::Instance();
    return handle != nullptr && manager != nullptr && manager->GetInfoFromHandle(*handle, device);
}

int SysUpload(int* handle, const TUpgradeParam* param) {
    TDevHandleInfo device{};
    if (!VykIsStarted() || param == nullptr || !HandleDevice(handle, &device)) {
        return 0;
    }
    const uint32_t ip = RecordIp(device);
    if (SysUpgrade_Register(ip)) {
        SysUpgrade_Start(ip, RecordPort(device), param);
    }
    return VYK_OK;
}

// Fills *out from a reply whose status is 1: the camera's state and progress, an empty state
// and progress 0 when it names none. False when its body is not well-formed.
bool ReadUploadState(char* reply, TUploadStateInfo* out) {
    std::memset(out, 0, sizeof(*out));
    const char* body = cgixml::ReplyBody(reply);
    if (body == nullptr || body[std::strspn(body, " \t\r\n")] == '\0') {
        return true;
    }
    if (!ReadUpgradeStateInfo(reply, out)) {
        std::memset(out, 0, sizeof(*out));
        return false;
    }
    return true;
}

int SysUploadState(int* handle, TUploadStateInfo* out, int* error) {
    TDevHandleInfo device{};
    if (!HandleDevice(handle, &device)) {
        return 0;
    }
    const uint32_t ip = RecordIp(device);
    const uint16_t port = RecordPort(device);
    // The login is looked up first, although the query does not carry it.
    if (!CAucManager::Instance()->GetAucInfo(ip, port, nullptr)) {
        FrameSetError(error, VYK_ERR_NOT_LOGIN);
        return 0;
    }
    const FrameSlots slots(kSlotClass);
    if (!slots.ok()) {
        slots.TraceMissing();
        FrameSetError(error, VYK_ERR_NO_BUFFER);
        return 0;
    }
    if (out == nullptr || !cginormal::Build_HttpHeader(kUpgradeStateQueryPath, slots.send(),
                                                       slots.size(), "POST", 0)) {
        TraceError("CAucManager::Build Get Upload State failed");
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    if (!FrameExchange(FrameSend::kOneShot, slots.send(), ip, port, slots.rcv(), slots.size())) {
        TraceError("CAucManager::Analvze_AucId failed");
        FrameSetError(error, VYK_ERR_SEND);
        return 0;
    }
    // Judging a reply other than "200 OK" parses its body in place: keep a copy to read.
    const std::string reply(slots.rcv());
    const uint32_t status = cgixml::Analvze_ResponseStatus(slots.rcv());
    if (status != 1) {
        TraceError("CAucManager::Analyze Get Upload State failed");
        std::memset(out, 0, 4);
        FrameSetError(error, static_cast<int>(status));
        return 0;
    }
    std::memcpy(slots.rcv(), reply.c_str(), reply.size() + 1);
    if (!ReadUploadState(slots.rcv(), out)) {
        TraceError("CAucManager::Analyze Get Upload State failed");
        FrameSetError(error, VYK_ERR_SEND);
        return 0;
    }
    return VYK_OK;
}

}  // namespace

extern "C" {

int VYK_SysUpload(int* handle, const TUpgradeParam* param, int /*reserved*/, int* /*error*/) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return SysUpload(handle, param);
}

int VYK_SysUploadState(int* handle, TUploadStateInfo* out, int /*size*/, int* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return SysUploadState(handle, out, error);
}

}  // extern "C"
