// The camera model's family: users and SSH. The user list is one section whose users are list
// items; adding, changing and deleting users are hooks that check the request's children and
// rewrite the list.
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "devsim/camera_accounts.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

// Key of the section that the hooks below, the list request and the two CameraModel overloads
// share. The hooks unpack it into CameraUser records, edit these and pack them again, so no hook
// touches single entries.
constexpr char kUserList[] = "userlist";

// Path of one field of the nth user, counted from 1: Item(2, "password") gives
// "list/user#2/password". Reading and writing both build their paths here, so the form must stay
// that of the defaults below.
std::string Item(size_t n, const char* field) {
    return "list/user#" + std::to_string(n) + "/" + field;
}

// Same shape as PutCameraUsers writes: the size, then four fields for each user. The size is a
// literal, so a second default user would also need "2" there.
constexpr ModelField kUserListDefaults[] = {
    {"list/@size", "1", ModelKind::kCount}, {"list/user#1/username", "admin"},
    {"list/user#1/password", ""},           {"list/user#1/userlevel", "administrator"},
    {"list/user#1/powertype", kAllRights},
};

constexpr ModelField kConfigDefaults[] = {
    {"ssh", "false", ModelKind::kBool},
};

constexpr ModelSection kSections[] = {
    {kUserList, kUserListDefaults},
    {"configinfo", kConfigDefaults},
};

// Runs a change of the user list: the change's answer, the list rewritten when it is 1.
template <typename Change>
ModelAnswer ChangeUsers(ModelSections& sections, Change change) {
    // A reference, so that the rewrite below lands in the stored section; the change itself works
    // on the unpacked copy.
    ModelEntries& list = sections[kUserList];
    std::vector<CameraUser> users = CameraUsers(list);
    const ModelAnswer answer = change(users);
    // With another status the edited copy is dropped and the stored list stays as it was.
    if (answer.status == 1) {
        PutCameraUsers(list, users);
    }
    return answer;
}

// Exact match, end() when there is none. The iterator holds only until the vector grows or
// shrinks.
std::vector<CameraUser>::iterator Find(std::vector<CameraUser>& users, const std::string& name) {
    return std::find_if(users.begin(), users.end(),
                        [&](const CameraUser& u) { return u.username == name; });
}

ModelAnswer AddUser(ModelSections& sections, const ModelRequest& request) {
    // The outer braces hold the accepted forms, the inner ones the child names of a form in their
    // required order.
    const auto c =
        FeatureChildrenOf(request.feature, {{"username", "password", "userlevel", "powertype"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    return ChangeUsers(sections, [&](std::vector<CameraUser>& users) {
        const std::string name = c->Get("username");
        // The limit is tested before the insertion, so a list that already holds kMaxCameraUsers
        // users takes no more.
        if (name.empty() || Find(users, name) != users.end() || users.size() >= kMaxCameraUsers) {
            return Status(kUserRefusedStatus);
        }
        // Appended at the end, so the other users keep their numbers and the first user stays
        // first, which DeleteUser relies on.
        users.push_back({name, c->Get("password"), c->Get("userlevel"), c->Get("powertype")});
        return Status(1);
    });
}

ModelAnswer DeleteUser(ModelSections& sections, const ModelRequest& request) {
    // The level must be sent for the form to match, but only the name and password decide below.
    const auto c = FeatureChildrenOf(request.feature, {{"username", "password", "userlevel"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    return ChangeUsers(sections, [&](std::vector<CameraUser>& users) {
        // The end() test has to come first in the condition below, as the password is read through
        // this iterator.
        const auto user = Find(users, c->Get("username"));
        // The first user, the administrator, stays.
        if (user == users.end() || user == users.begin() || user->password != c->Get("password")) {
            return Status(kUserRefusedStatus);
        }
        // Later users move up and are renumbered by the rewrite: after user 2 of 3 goes, the third
        // becomes "user#2". This keeps the numbers without gaps, as CameraUsers needs.
        users.erase(user);
        return Status(1);
    });
}

// A change of a user: the name when "newusername" is there, the password when "newpassword"
// is, the old password (when sent) as proof; level and rights always.
ModelAnswer ChangeUser(ModelSections& sections, const FeatureChildren& c) {
    return ChangeUsers(sections, [&](std::vector<CameraUser>& users) {
        // The old password is compared whenever the form has it: in UpdateUser's only form and in
        // the two forms of SetUser that also set a new password.
        const auto user = Find(users, c.Get("oldusername"));
        if (user == users.end() ||
            (c.Has("oldpassword") && c.Get("oldpassword") != user->password)) {
            return Status(kUserRefusedStatus);
        }
        // A "newusername" that is present but empty is not taken as absent; it is refused by the
        // next test.
        const std::string name = c.Has("newusername") ? c.Get("newusername") : user->username;
        // A request may repeat the user's present name. Without the first comparison Find would
        // meet the user itself and refuse it.
        if (name.empty() || (name != user->username && Find(users, name) != users.end())) {
            return Status(kUserRefusedStatus);
        }
        user->username = name;
        // UpdateUser's form has no "newpassword", so that request leaves the password alone.
        if (c.Has("newpassword")) {
            user->password = c.Get("newpassword");
        }
        user->userlevel = c.Get("userlevel");
        user->powertype = c.Get("powertype");
        return Status(1);
    });
}

// The administrator's change: the shared form with only what changes.
ModelAnswer SetUser(ModelSections& sections, const ModelRequest& request) {
    // The four forms are with and without a new name, each with and without the pair of old and
    // new password.
    const auto c = FeatureChildrenOf(
        request.feature,
        {{"oldusername", "userlevel", "powertype"},
         {"oldusername", "newusername", "userlevel", "powertype"},
         {"oldusername", "oldpassword", "newpassword", "userlevel", "powertype"},
         {"oldusername", "newusername", "oldpassword", "newpassword", "userlevel", "powertype"}});
    return c ? ChangeUser(sections, *c) : Status(kMalformedStatus);
}

// The update: the bare form, proved by the old password.
ModelAnswer UpdateUser(ModelSections& sections, const ModelRequest& request) {
    // Here the old password stands before the new name and no new password follows, so none of
    // SetUser's forms matches this one.
    const auto c = FeatureChildrenOf(
        request.feature, {{"oldusername", "oldpassword", "newusername", "userlevel", "powertype"}});
    return c ? ChangeUser(sections, *c) : Status(kMalformedStatus);
}

constexpr ModelAccept kSetSsh[] = {Need("ssh")};

// The two user updates have the same method and path and differ in body kind and hook.
constexpr ModelPath kPaths[] = {
    {"POST", "//zuvapi//security//users", ModelBody::kAuthOnly, nullptr, kUserList, {}, kUserList},
    CustomPath("POST", "//zuvapi//security//user//update//admin", ModelBody::kFeature,
               "userupdateinfo", SetUser),
    CustomPath("POST", "//zuvapi//security//user//update//admin", ModelBody::kBare,
               "userupdateinfo", UpdateUser),
    CustomPath("POST", "//zuvapi//security//user//add", ModelBody::kBare, "userinfo", AddUser),
    CustomPath("POST", "//zuvapi//security//user//delete", ModelBody::kBare, "userinfo",
               DeleteUser),
    {"POST", "//zuvapi//security//config", ModelBody::kOwnFeature, "configinfo", "configinfo",
     kSetSsh, nullptr},
};

}  // namespace

// True for a child with an empty value too. Get cannot tell that from a missing child, so optional
// children are asked for here first.
bool FeatureChildren::Has(const std::string& name) const {
    return std::any_of(leaves.begin(), leaves.end(),
                       [&](const auto& l) { return l.first == name; });
}

std::string FeatureChildren::Get(const std::string& name) const {
    for (const auto& l : leaves) {
        if (l.first == name) {
            return l.second;
        }
    }
    return {};
}

// Accepts the feature only if its element children are plain leaves whose names equal one of the
// forms. The feature must not be null.
std::optional<FeatureChildren> FeatureChildrenOf(
    const ModelXml* feature, std::initializer_list<std::vector<std::string>> forms) {
    std::vector<std::pair<std::string, std::string>> leaves;
    for (const ModelXml* c = feature->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() != rapidxml::node_element) {
            continue;
        }
        // An attribute on a child fails the whole request, whatever the forms say.
        if (c->first_attribute() != nullptr) {
            return std::nullopt;
        }
        // The text of a leaf is itself a child node in rapidxml, so only nested elements are
        // refused.
        for (const ModelXml* g = c->first_node(); g != nullptr; g = g->next_sibling()) {
            if (g->type() == rapidxml::node_element) {
                return std::nullopt;
            }
        }
        // Copied with explicit sizes, since rapidxml strings need not end in a zero; the copies do
        // not depend on the document.
        leaves.emplace_back(std::string(c->name(), c->name_size()),
                            std::string(c->value(), c->value_size()));
    }
    std::vector<std::string> names;
    for (const auto& l : leaves) {
        names.push_back(l.first);
    }
    for (const auto& form : forms) {
        // Vector equality covers count, order and spelling, so a missing, extra, repeated or
        // reordered child matches no form.
        if (form == names) {
            return FeatureChildren{std::move(leaves)};
        }
    }
    return std::nullopt;
}

std::vector<CameraUser> CameraUsers(const ModelEntries& userlist) {
    std::vector<CameraUser> users;
    // The walk ends at the first number without a username; "list/@size" is not consulted, and
    // users after a gap would not be seen.
    for (size_t n = 1; FindEntry(userlist, Item(n, "username")) != nullptr; ++n) {
        users.push_back(
            {EntryText(userlist, Item(n, "username")), EntryText(userlist, Item(n, "password")),
             EntryText(userlist, Item(n, "userlevel")), EntryText(userlist, Item(n, "powertype"))});
    }
    return users;
}

void PutCameraUsers(ModelEntries& userlist, const std::vector<CameraUser>& users) {
    // Everything is rebuilt, so entries of removed users cannot linger. An empty list leaves only
    // the size, "0".
    userlist.clear();
    userlist.push_back({"list/@size", std::to_string(users.size()), ModelKind::kCount});
    for (size_t i = 0; i < users.size(); ++i) {
        const CameraUser& u = users[i];
        userlist.push_back({Item(i + 1, "username"), u.username});
        userlist.push_back({Item(i + 1, "password"), u.password});
        userlist.push_back({Item(i + 1, "userlevel"), u.userlevel});
        userlist.push_back({Item(i + 1, "powertype"), u.powertype});
    }
}

std::vector<CameraUser> CameraUsers(const CameraModel& model) {
    return CameraUsers(model.Section(kUserList));
}

// Replaces the list without the checks of the hooks: the caller keeps names unique and the
// administrator first.
void PutCameraUsers(CameraModel& model, const std::vector<CameraUser>& users) {
    ModelEntries list;
    PutCameraUsers(list, users);
    model.SetSection(kUserList, std::move(list));
}

const ModelFamily& ModelFamily_Users() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
