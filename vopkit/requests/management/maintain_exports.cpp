// The maintenance commands: reboot and factory default on a logged-in handle, and the activation
// of a new camera, which has no handle and no login. One frame row each.
#include <cstdint>

#include "core/frame.h"
#include "core/interfacenormal.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykmaintain.h"

namespace {

// After a failed login the stored text holds no element: the reboot goes out without a body.
constexpr TFrameRow kSystemRebootRow{
    .traceName = "System Reboot",
    .method = "POST",
    .path = "//zuvapi//system//reboot",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kAuthAny,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = false,
};

// The caller's speed text, as the only child of the feature element.
bool Build_RecoverFactory(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                          TTempStrPool&) {
    return cgixml::AddNode_Text(static_cast<const char*>(record), doc, feature, "speed") != nullptr;
}

constexpr TFrameRow kRecoverFactoryRow{
    .traceName = "Recover Factory",
    .method = "POST",
    .path = "//zuvapi//system//factorydefault",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kOwnFeature,
    .feature = "factorydefaultinfo",
    .request = nullptr,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = Build_RecoverFactory,
    .parse = nullptr,
    .needsRecord = true,
};

constexpr cgixml::XmlField kUserActiveFields[] = {
    cgixml::Text("username", XML_AT(TUserActiveInfo, username)),
    cgixml::Text("password", XML_AT(TUserActiveInfo, password)),
    cgixml::Text("mail", XML_AT(TUserActiveInfo, mail)),
};
constexpr cgixml::XmlRecord kUserActiveRecord{nullptr, false, sizeof(TUserActiveInfo),
                                              kUserActiveFields};
static_assert(cgixml::XmlRecordFits(kUserActiveRecord));

constexpr TFrameRow kUserActiveRow{
    .traceName = "User Active",
    .method = "POST",
    .path = "//zuvapi//security//user//active",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kNewRoot,
    .feature = "activeinfo",
    .request = &kUserActiveRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
};

}  // namespace

extern "C" {

int VYK_SystemReboot(int* handle, int* error) {
    return RunFrameExport(kSystemRebootRow, handle, static_cast<void*>(nullptr), error);
}

int VYK_RecoverFactory(int* handle, const char* speed, int* error) {
    return RunFrameExport(kRecoverFactoryRow, handle, static_cast<const void*>(speed), error);
}

int VYK_UserActive(uint32_t ip, int port, const TUserActiveInfo* info, int* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return RunFrameTo(kUserActiveRow, ip, static_cast<uint16_t>(port & 0xFFFF),
                      const_cast<TUserActiveInfo*>(info), error);
}

}  // extern "C"
