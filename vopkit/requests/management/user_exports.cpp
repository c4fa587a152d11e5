// The user and SSH exports: one frame row each.
#include <cstdint>

#include "core/frame.h"
#include "requests/management/user_records.h"
#include "vopkit/vykuser.h"

namespace {

// The reply has no field table: the parse hook fills the caller's array itself, so the record that
// goes with this row is a TUserListOut and not a TUserInfo. The build hook adds no XML. It only
// reports whether all three pointers are given, and Analvze_UserList dereferences them without a
// check of its own.
constexpr TFrameRow kGetUserInfoRow{
    .traceName = "Get User Info",
    .method = "POST",
    .path = "//zuvapi//security//users",
    .slotClass = 2,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kAuthOnly,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = "userlist",
    .reply = nullptr,
    .build = Build_UserListQuery,
    .parse = Analvze_UserList,
    .needsRecord = true,
};

// There is no request table because the set of elements depends on the values: Build_SetUserInfo
// leaves out a name or password that did not change. kUpdateUserRow posts to the same path, but
// from a TUserUpdateInfo.
constexpr TFrameRow kSetUserInfoRow{
    .traceName = "Set User Info",
    .method = "POST",
    .path = "//zuvapi//security//user//update//admin",
    .slotClass = 2,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kFeature,
    .feature = "userupdateinfo",
    .request = nullptr,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = Build_SetUserInfo,
    .parse = nullptr,
    .needsRecord = true,
};

// The table supplies the name, password and level; the build hook adds "powertype", because seven
// flags fold into one text there.
const TFrameRow kAddUserRow{
    .traceName = "Add User",
    .method = "POST",
    .path = "//zuvapi//security//user//add",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kBare,
    .feature = "userinfo",
    .request = &kAddUserRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = Build_UserRights,
    .parse = nullptr,
    .needsRecord = true,
};

// A deletion sends no rights, hence no build hook. The table's offsets are those of TUserDelInfo,
// so no other record type fits this row.
const TFrameRow kDelUserRow{
    .traceName = "Del User",
    .method = "POST",
    .path = "//zuvapi//security//user//delete",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kBare,
    .feature = "userinfo",
    .request = &kDelUserRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
};

// The same build hook as for adding a user works here, because both record types keep their flags
// at kUserRightsOffset.
const TFrameRow kUpdateUserRow{
    .traceName = "Update User",
    .method = "POST",
    .path = "//zuvapi//security//user//update//admin",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kBare,
    .feature = "userupdateinfo",
    .request = &kUpdateUserRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = Build_UserRights,
    .parse = nullptr,
    .needsRecord = true,
};

// The SSH switch: one truth value.
struct TSshInfo {
    uint8_t ssh;
};
constexpr cgixml::XmlField kSshFields[] = {cgixml::Bool("ssh", XML_AT(TSshInfo, ssh))};
constexpr cgixml::XmlRecord kSshRecord{nullptr, false, sizeof(TSshInfo), kSshFields};
static_assert(cgixml::XmlRecordFits(kSshRecord));

constexpr TFrameRow kSetSshRow{
    .traceName = "Set SSH",
    .method = "POST",
    .path = "//zuvapi//security//config",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kOwnFeature,
    .feature = "configinfo",
    .request = &kSshRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
};

}  // namespace

extern "C" {

int VYK_GetUserInfo(int* handle, TUserInfo* users, int* count, int* bytes, int* error) {
    // The struct only bundles the caller's pointers, so the hook's results land directly in the
    // caller's variables. With *count 8 on entry and 3 users reported, *count becomes 3 and *bytes
    // 3 * sizeof(TUserInfo).
    TUserListOut out{users, count, bytes};
    return RunFrameExport(kGetUserInfoRow, handle, static_cast<void*>(&out), error);
}

int VYK_SetUserInfo(int* handle, const TUserInfo* user, int /*unused*/, int* error) {
    // The build hook takes a const void* and casts it back to TUserInfo, so the compiler cannot
    // notice a row paired with the wrong record type.
    return RunFrameExport(kSetUserInfoRow, handle, user, error);
}

int VYK_AddUser(int* handle, const TUserInfo* user, int /*unused*/, int* error) {
    return RunFrameExport(kAddUserRow, handle, user, error);
}

int VYK_DelUser(int* handle, const TUserDelInfo* user, int /*unused*/, int* error) {
    return RunFrameExport(kDelUserRow, handle, user, error);
}

int VYK_UpdateUser(int* handle, const TUserUpdateInfo* user, int /*unused*/, int* error) {
    return RunFrameExport(kUpdateUserRow, handle, user, error);
}

int VYK_SetSSH(int* handle, int enable, int* error) {
    // Only the low byte counts: 256 turns SSH off.
    TSshInfo info{static_cast<uint8_t>(enable & 0xFF)};
    // By the same rule 257 gives 1, and -1 gives 255, which is nonzero. The table works on the
    // one-byte struct, so the int itself must not be passed.
    return RunFrameExport(kSetSshRow, handle, &info, error);
}

}  // extern "C"
