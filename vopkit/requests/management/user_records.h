#pragma once
// The XML of a camera's users: the record tables of the user requests, the rights list
// ("powertype") both ways, and the reading of the user list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cgixml.h"
#include "core/textpool.h"
#include "core/xmlrecord.h"
#include "vopkit/vykuser.h"

// The seven right flags stand at this offset, in the order view, recandpic, ptz, paramset,
// memory, reboot, system, in TUserInfo and TUserUpdateInfo alike.
inline constexpr size_t kUserRightsOffset = offsetof(TUserInfo, view);
inline constexpr size_t kUserRightCount = 7;

// The rights list of the flags: the names of the granted rights joined by commas, always in the
// order memory, paramset, ptz, reboot, recandpic, system, view; empty when none is granted.
std::string UserRightsText(const uint8_t* flags);

// Sets each flag to 1 when its right's name occurs anywhere in the text (case-sensitive), else 0.
void ReadUserRights(std::string_view text, uint8_t* flags);

// Appends "powertype" with the rights list of the record's flags to the feature element (a
// frame's build hook; the record is a TUserInfo or a TUserUpdateInfo).
bool Build_UserRights(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                      TTempStrPool& pool);

// The body of VYK_SetUserInfo under its feature element: oldusername, newusername when the name
// changes, oldpassword and newpassword when the password changes, userlevel, powertype (a
// frame's build hook; the record is a TUserInfo).
bool Build_SetUserInfo(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                       TTempStrPool& pool);

// The fields of "userinfo" sent by VYK_AddUser (without the rights) and VYK_DelUser, and of
// "userupdateinfo" sent by VYK_UpdateUser (without the rights).
extern const cgixml::XmlRecord kAddUserRecord;
extern const cgixml::XmlRecord kDelUserRecord;
extern const cgixml::XmlRecord kUpdateUserRecord;

// Where the user list goes: the caller's array, its capacity on entry and the two counts.
struct TUserListOut {
    TUserInfo* users;
    int* count;  // in: records the array holds; out: users listed, clamped to that
    int* bytes;  // out: *count * sizeof(TUserInfo)
};

// Fills the caller's user list from the reply's "userlist" (a frame's parse hook; the record is
// a TUserListOut): "list" and its attribute "size" give the number of users, clamped to the
// array's capacity (a negative number counts as 0) and written to the counts; then the first
// "user" of "list" and the elements after it fill that many records, fewer when the list ends
// first. The records are not cleared first. Without "list", "size" or any "user" nothing is
// filled; the counts are written once "size" was found.
void Analvze_UserList(const cgixml::XmlNode* root, void* record);

// Whether the pointers the user list needs are all given (a frame's build hook for a request
// without a feature element).
bool Build_UserListQuery(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                         TTempStrPool& pool);
