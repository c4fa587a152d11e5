// The XML of a camera's users.
#include "requests/management/user_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using cgixml::Text;

// Build_UserRights copies seven bytes from one offset without knowing which of the two types it
// was given. A field inserted before or among the flags of one type would make it send the wrong
// bytes.
static_assert(offsetof(TUserUpdateInfo, view) == kUserRightsOffset &&
                  offsetof(TUserUpdateInfo, system) == kUserRightsOffset + kUserRightCount - 1,
              "the rights of both user records stand at the same places");
// The first flag needs no check here, since kUserRightsOffset is itself taken from
// TUserInfo::view.
static_assert(offsetof(TUserInfo, system) == kUserRightsOffset + kUserRightCount - 1);

// The rights in the order of the list, each with its flag's place after kUserRightsOffset.
struct TRightName {
    const char* name;
    // An index from 0 to 6 into the seven-byte block, not an offset in the record: view is 0,
    // memory is 4, system is 6.
    size_t flag;
};
// The order of the entries fixes the order of the names in the text, which differs from the order
// of the flags. That is why each entry carries its own index.
constexpr TRightName kRights[kUserRightCount] = {
    {"memory", offsetof(TUserInfo, memory) - kUserRightsOffset},
    {"paramset", offsetof(TUserInfo, paramset) - kUserRightsOffset},
    {"ptz", offsetof(TUserInfo, ptz) - kUserRightsOffset},
    {"reboot", offsetof(TUserInfo, reboot) - kUserRightsOffset},
    {"recandpic", offsetof(TUserInfo, recandpic) - kUserRightsOffset},
    {"system", offsetof(TUserInfo, system) - kUserRightsOffset},
    {"view", offsetof(TUserInfo, view) - kUserRightsOffset},
};

// One user of the list reply: the camera's name and password go into both fields of each.
constexpr cgixml::XmlField kUserItemFields[] = {
    Text("username", XML_AT(TUserInfo, username)),
    Text("username", XML_AT(TUserInfo, oldusername)),
    Text("password", XML_AT(TUserInfo, password)),
    Text("password", XML_AT(TUserInfo, oldpassword)),
    Text("userlevel", XML_AT(TUserInfo, userlevel)),
};
// Because old and new fields start out equal, a listed record can be edited and given to
// VYK_SetUserInfo, which then sends only the name or password that was changed. The rights are not
// in this table; Analvze_UserList reads them separately.
constexpr cgixml::XmlRecord kUserItemRecord{nullptr, false, sizeof(TUserInfo), kUserItemFields};
static_assert(cgixml::XmlRecordFits(kUserItemRecord));

constexpr cgixml::XmlField kAddUserFields[] = {
    Text("username", XML_AT(TUserInfo, username)),
    Text("password", XML_AT(TUserInfo, password)),
    Text("userlevel", XML_AT(TUserInfo, userlevel)),
};
constexpr cgixml::XmlField kDelUserFields[] = {
    Text("username", XML_AT(TUserDelInfo, username)),
    Text("password", XML_AT(TUserDelInfo, password)),
    Text("userlevel", XML_AT(TUserDelInfo, userlevel)),
};
constexpr cgixml::XmlField kUpdateUserFields[] = {
    Text("oldusername", XML_AT(TUserUpdateInfo, oldusername)),
    Text("oldpassword", XML_AT(TUserUpdateInfo, oldpassword)),
    Text("newusername", XML_AT(TUserUpdateInfo, newusername)),
    Text("userlevel", XML_AT(TUserUpdateInfo, userlevel)),
};

// A text field of the record, as a view into the caller's bytes (alive until the request is
// printed).
template <size_t N>
std::string_view Field(const char (&field)[N]) {
    return cgixml::FieldText(field);
}

// The list's "size": a decimal number, a negative one counting as 0.
uint32_t ListSize(const char* text) {
    const std::string_view view(text);
    // Leading blanks are skipped before the sign is tested, so " -3" counts as negative too. A
    // blank text has no first character and goes on to DecimalValue.
    const size_t first = view.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && view[first] == '-') {
        return 0;
    }
    return cgixml::DecimalValue(view);
}

}  // namespace

// A constexpr object at namespace scope normally has internal linkage. The extern declarations in
// the header, included above, give these three external linkage, so user_exports.cpp can take
// their addresses.
constexpr cgixml::XmlRecord kAddUserRecord{nullptr, false, sizeof(TUserInfo), kAddUserFields};
constexpr cgixml::XmlRecord kDelUserRecord{nullptr, false, sizeof(TUserDelInfo), kDelUserFields};
constexpr cgixml::XmlRecord kUpdateUserRecord{nullptr, false, sizeof(TUserUpdateInfo),
                                              kUpdateUserFields};
static_assert(cgixml::XmlRecordFits(kAddUserRecord));
static_assert(cgixml::XmlRecordFits(kDelUserRecord));
static_assert(cgixml::XmlRecordFits(kUpdateUserRecord));

// Any nonzero flag counts as granted. With view and ptz set the result is "ptz,view", in table
// order.
std::string UserRightsText(const uint8_t* flags) {
    std::string text;
    for (const TRightName& right : kRights) {
        if (flags[right.flag] != 0) {
            // The comma goes before every name but the first, so the list never starts or ends
            // with one.
            if (!text.empty()) {
                text += ',';
            }
            text += right.name;
        }
    }
    return text;
}

// The text is searched, not split, so separators and order do not matter. This works because none
// of the seven names is part of another; a new right whose name contained an existing one would
// set both flags. All seven flags are written, so the caller need not clear them.
void ReadUserRights(std::string_view text, uint8_t* flags) {
    for (const TRightName& right : kRights) {
        flags[right.flag] = text.find(right.name) != std::string_view::npos ? 1 : 0;
    }
}

bool Build_UserRights(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                      TTempStrPool&) {
    uint8_t flags[kUserRightCount];
    std::memcpy(flags, static_cast<const char*>(record) + kUserRightsOffset, sizeof(flags));
    // UserRightsText returns a temporary that is gone after this statement, so the text is copied
    // into the document before a node refers to it.
    const std::string_view text = cgixml::CopyToDoc(doc, UserRightsText(flags));
    return cgixml::AddNode_Text(text, doc, feature, "powertype") != nullptr;
}

bool Build_SetUserInfo(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                       TTempStrPool& pool) {
    const auto* user = static_cast<const TUserInfo*>(record);
    // The old name is sent even when it does not change, unlike the new one, which follows only if
    // it differs.
    cgixml::AddNode_Text(Field(user->oldusername), doc, feature, "oldusername");
    if (Field(user->username) != Field(user->oldusername)) {
        cgixml::AddNode_Text(Field(user->username), doc, feature, "newusername");
    }
    // The two passwords go together or not at all. With "a" as old and "b" as new both are sent;
    // with "a" in both fields neither is.
    if (Field(user->password) != Field(user->oldpassword)) {
        cgixml::AddNode_Text(Field(user->oldpassword), doc, feature, "oldpassword");
        cgixml::AddNode_Text(Field(user->password), doc, feature, "newpassword");
    }
    cgixml::AddNode_Text(Field(user->userlevel), doc, feature, "userlevel");
    return Build_UserRights(doc, feature, record, pool);
}

bool Build_UserListQuery(cgixml::XmlDocument&, cgixml::XmlNode*, const void* record,
                         TTempStrPool&) {
    const auto* out = static_cast<const TUserListOut*>(record);
    return out->users != nullptr && out->count != nullptr && out->bytes != nullptr;
}

void Analvze_UserList(const cgixml::XmlNode* root, void* record) {
    const auto* out = static_cast<TUserListOut*>(record);
    const cgixml::XmlNode* list = cgixml::FindChild(root, "list");
    const cgixml::XmlAttr* size = list != nullptr ? list->first_attribute("size") : nullptr;
    if (size == nullptr) {
        // On this return *count still holds the caller's capacity, not a number of users.
        return;
    }
    // *count is both input and output, so the capacity must be read before the result is stored. A
    // negative one becomes 0 here, as the cast alone would turn it into a huge number.
    const uint32_t capacity = *out->count > 0 ? static_cast<uint32_t>(*out->count) : 0;
    // Also within what *bytes can report.
    constexpr uint32_t kMostCounted = std::numeric_limits<int>::max() / sizeof(TUserInfo);
    // A size of 12 with room for 8 gives 8, and a size of "-1" gives 0. The counts come from this
    // number, not from the elements found, so they can exceed the records filled below.
    const uint32_t reported = std::min({ListSize(size->value()), capacity, kMostCounted});
    *out->count = static_cast<int>(reported);
    *out->bytes = static_cast<int>(reported * sizeof(TUserInfo));

    const cgixml::XmlNode* user = cgixml::FindChild(list, "user");
    for (uint32_t i = 0; i < reported && user != nullptr; ++i, user = cgixml::NextElement(user)) {
        TUserInfo* item = &out->users[i];
        cgixml::ReadFields(user, kUserItemRecord, item);
        char rights[cgixml::kStrLimit + 1];
        cgixml::Analvze_XmlStr(user, "powertype", rights);
        // ReadUserRights places each flag by its index in the block, so the seven bytes already
        // stand in the record's order and can be copied back in one piece.
        uint8_t flags[kUserRightCount];
        ReadUserRights(rights, flags);
        std::memcpy(reinterpret_cast<char*>(item) + kUserRightsOffset, flags, sizeof(flags));
    }
}
