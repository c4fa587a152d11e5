// Users, SSH, reboot, factory default and activation through the loaded library, against the
// simulated camera's model: what is set is read back equal, field by field; what the camera
// answers badly comes back as an error code or a bounded record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devsim/camera_accounts.h"
#include "e2e_camera_fixture.h"
#include "vopkit/vykmaintain.h"
#include "vopkit/vykuser.h"

namespace {

using e2etest::kPassword;
using e2etest::kUntouched;
using e2etest::kUser;
using e2etest::PutText;

// The activation test runs a camera of its own while the fixture's is still up, so the two need
// different loopback addresses.
constexpr char kAddress[] = "127.0.0.12";
constexpr char kFreshAddress[] = "127.0.0.13";
// The faults of the hostile-list test are hung on this path, with its doubled slashes.
constexpr char kUsersPath[] = "//zuvapi//security//users";
// Well above the five users the largest test holds, so a surplus record shows up as a wrong list
// size instead of being cut off.
constexpr int kCapacity = 16;

uint32_t HostIp(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

// A user as the caller means it: the rights as seven truth values.
struct User {
    std::string name;
    std::string password;
    std::string level;
    // The order must match the bytes starting at TUserInfo::view, because blocks of seven are
    // copied from here to there. Any non-zero value counts as granted.
    uint8_t rights[7];  // view, recandpic, ptz, paramset, memory, reboot, system
};

// Old and new name and password get the same text, as the list reports them for a stored user. A
// change of name or password therefore has to start from a listed record, which still carries the
// old values.
TUserInfo Record(const User& u) {
    TUserInfo r{};
    PutText(r.username, u.name);
    PutText(r.oldusername, u.name);
    PutText(r.password, u.password);
    PutText(r.oldpassword, u.password);
    PutText(r.userlevel, u.level);
    // One copy fills seven neighbouring fields, which works as long as they are single bytes
    // without gaps, beginning with view.
    std::memcpy(&r.view, u.rights, 7);
    return r;
}

// The record the list gives back for the user: names and passwords twice, rights as 0 or 1.
void ExpectRecord(const TUserInfo& got, const User& want) {
    SCOPED_TRACE(want.name);
    EXPECT_EQ(e2etest::TextOf(got.username), want.name);
    EXPECT_EQ(e2etest::TextOf(got.oldusername), want.name);
    EXPECT_EQ(e2etest::TextOf(got.password), want.password);
    EXPECT_EQ(e2etest::TextOf(got.oldpassword), want.password);
    EXPECT_EQ(e2etest::TextOf(got.userlevel), want.level);
    const uint8_t* flags = &got.view;
    for (int i = 0; i < 7; ++i) {
        // A granted right is expected back as exactly 1, whatever was sent: the 9 given to one
        // user below reads back as 1.
        EXPECT_EQ(flags[i], want.rights[i] != 0 ? 1 : 0) << "right " << i;
    }
}

// Tests call the exports through pointers that SetUp looks up by name; handle and camera come from
// the base fixture. After acting through a pointer, a test compares the library's list or the
// camera's model with what it expects.
class E2eUsers : public e2etest::E2eCamera {
protected:
    E2eUsers() : E2eCamera(kAddress) {}

    void SetUp() override {
        E2eCamera::SetUp();
        // The pointer types are taken from the header's declarations, so calls that no longer fit
        // a changed signature fail to compile instead of misbehaving at run time.
        getUserInfo = Sym<decltype(&VYK_GetUserInfo)>("VYK_GetUserInfo");
        setUserInfo = Sym<decltype(&VYK_SetUserInfo)>("VYK_SetUserInfo");
        addUser = Sym<decltype(&VYK_AddUser)>("VYK_AddUser");
        delUser = Sym<decltype(&VYK_DelUser)>("VYK_DelUser");
        updateUser = Sym<decltype(&VYK_UpdateUser)>("VYK_UpdateUser");
        setSsh = Sym<decltype(&VYK_SetSSH)>("VYK_SetSSH");
        reboot = Sym<decltype(&VYK_SystemReboot)>("VYK_SystemReboot");
        recoverFactory = Sym<decltype(&VYK_RecoverFactory)>("VYK_RecoverFactory");
        userActive = Sym<decltype(&VYK_UserActive)>("VYK_UserActive");
    }

    // The camera's list through the library, capacity records at most.
    std::vector<TUserInfo> List(int capacity = kCapacity, int* count = nullptr) {
        std::vector<TUserInfo> users(static_cast<size_t>(capacity));
        // Goes in as the room in the array and comes back as the number of users reported.
        int n = capacity;
        int bytes = 0;
        int error = kUntouched;
        // EXPECT and not ASSERT: a fatal assertion returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(getUserInfo(&handle, users.data(), &n, &bytes, &error), 1);
        // Success leaves the error variable alone, so the sentinel put in before the call has to
        // survive it.
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(bytes, n * 284);
        if (count != nullptr) {
            *count = n;
        }
        // The clamp keeps a count above the capacity from growing the vector with zeroed records
        // that would look like received ones.
        users.resize(static_cast<size_t>(std::min(n, capacity)));
        return users;
    }

    // The list equals the first user followed by the given ones.
    void ExpectList(const std::vector<User>& others) {
        const auto users = List();
        // Stops before the indexing below when the sizes differ. It leaves this helper only; the
        // calling test goes on.
        ASSERT_EQ(users.size(), others.size() + 1);
        // The camera has this account without any test adding it, and it comes first, so others[i]
        // pairs with users[i + 1].
        ExpectRecord(users[0], {kUser, kPassword, "administrator", {1, 1, 1, 1, 1, 1, 1}});
        for (size_t i = 0; i < others.size(); ++i) {
            ExpectRecord(users[i + 1], others[i]);
        }
    }

    decltype(&VYK_GetUserInfo) getUserInfo = nullptr;
    decltype(&VYK_SetUserInfo) setUserInfo = nullptr;
    decltype(&VYK_AddUser) addUser = nullptr;
    decltype(&VYK_DelUser) delUser = nullptr;
    decltype(&VYK_UpdateUser) updateUser = nullptr;
    decltype(&VYK_SetSSH) setSsh = nullptr;
    decltype(&VYK_SystemReboot) reboot = nullptr;
    decltype(&VYK_RecoverFactory) recoverFactory = nullptr;
    decltype(&VYK_UserActive) userActive = nullptr;
};

TEST_F(E2eUsers, UsersAddedChangedAndDeletedReadBackEqual) {
    // The expected state, kept in step with the camera by hand and compared with the whole list
    // after each change, so damage to another user is noticed too. The third entry has characters
    // that XML must escape; the last fills its texts to the limit of 63 and 16 characters.
    std::vector<User> users = {
        {"operator1", "Op-pw-1", "operator", {1, 0, 1, 0, 1, 0, 0}},
        {"viewer", "v", "viewer", {0, 0, 0, 0, 0, 0, 0}},
        {"all&<rights>", "p&w<>", "administrator", {1, 1, 1, 1, 1, 1, 9}},
        {std::string(63, 'n'), std::string(63, 'p'), std::string(16, 'l'), {0, 1, 0, 1, 0, 1, 0}},
    };
    for (const User& u : users) {
        const TUserInfo r = Record(u);
        int error = kUntouched;
        EXPECT_EQ(addUser(&handle, &r, 0, &error), 1) << u.name;
        EXPECT_EQ(error, kUntouched);
    }
    ExpectList(users);

    // Changes through the list's own records: name, password, level and rights together, each
    // alone, and nothing but the rights.
    const std::vector<User> changed = {
        {"operator2", "Op-pw-2", "viewer", {0, 1, 0, 1, 0, 1, 0}},
        {"viewer", "v2", "viewer", {0, 0, 0, 0, 0, 0, 0}},
        {"renamed", "p&w<>", "administrator", {1, 1, 1, 1, 1, 1, 1}},
        {std::string(63, 'n'), std::string(63, 'p'), std::string(16, 'l'), {1, 0, 1, 0, 1, 0, 1}},
    };
    const auto listed = List();
    ASSERT_EQ(listed.size(), changed.size() + 1);
    for (size_t i = 0; i < changed.size(); ++i) {
        // The listed record keeps the old name and password that go with the change: for the first
        // user oldusername stays operator1 while username becomes operator2.
        TUserInfo r = listed[i + 1];
        const TUserInfo want = Record(changed[i]);
        // Whole fields are copied, so no tail of a longer old text stays behind a shorter new one,
        // such as "renamed" over a name of twelve characters.
        std::memcpy(r.username, want.username, sizeof(r.username));
        std::memcpy(r.password, want.password, sizeof(r.password));
        std::memcpy(r.userlevel, want.userlevel, sizeof(r.userlevel));
        std::memcpy(&r.view, &want.view, 7);
        int error = kUntouched;
        EXPECT_EQ(setUserInfo(&handle, &r, 0, &error), 1) << changed[i].name;
        EXPECT_EQ(error, kUntouched);
    }
    users = changed;
    ExpectList(users);

    // The update proves the old password and renames.
    TUserUpdateInfo update{};
    // No new password is given, and the expected row keeps "v2". Of the rights only ptz is set, so
    // the other six must read back as 0.
    PutText(update.oldusername, "viewer");
    PutText(update.oldpassword, "v2");
    PutText(update.newusername, "watcher");
    PutText(update.userlevel, "operator");
    update.ptz = 1;
    int error = kUntouched;
    EXPECT_EQ(updateUser(&handle, &update, 0, &error), 1);
    users[1] = {"watcher", "v2", "operator", {0, 0, 1, 0, 0, 0, 0}};
    ExpectList(users);
    // A wrong old password: the camera's refusal, nothing changed.
    PutText(update.oldusername, "watcher");
    // The name is now the valid new one, which leaves the password as the reason for the refusal.
    PutText(update.oldpassword, "wrong");
    EXPECT_EQ(updateUser(&handle, &update, 0, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kUserRefusedStatus));
    ExpectList(users);

    TUserDelInfo del{};
    PutText(del.username, "renamed");
    PutText(del.password, "p&w<>");
    PutText(del.userlevel, "administrator");
    error = kUntouched;
    EXPECT_EQ(delUser(&handle, &del, 0, &error), 1);
    EXPECT_EQ(error, kUntouched);
    // The vector lacks the camera's first account, so "renamed" is at index 2 here although it is
    // the fourth record of the list.
    users.erase(users.begin() + 2);
    ExpectList(users);

    // A smaller array gets the first users only, and the count says how many it got.
    int count = 0;
    // Four users are left on the camera. Room for two yields the first account and operator2,
    // which is why two[1] pairs with users[0].
    const auto two = List(2, &count);
    EXPECT_EQ(count, 2);
    ExpectRecord(two[1], users[0]);
}

TEST_F(E2eUsers, SshOnAndOff) {
    // The expected texts follow the low byte of the switch: 257 is 0x101 and turns SSH on, 256 is
    // 0x100 and turns it off, -1 ends in 0xFF and turns it on.
    const struct {
        int enable;
        const char* ssh;
    } cases[] = {{1, "true"}, {0, "false"}, {257, "true"}, {256, "false"}, {-1, "true"}};
    for (const auto& c : cases) {
        int error = kUntouched;
        EXPECT_EQ(setSsh(&handle, c.enable, &error), 1);
        EXPECT_EQ(camera->Model().Value("configinfo", "ssh"), c.ssh) << c.enable;
    }
}

TEST_F(E2eUsers, RebootIsHeldUntilReleased) {
    camera->HoldReboots(true);
    int error = kUntouched;
    // The call succeeds while the reboot is still being held, so a result of 1 means accepted, not
    // finished.
    EXPECT_EQ(reboot(&handle, &error), 1);
    EXPECT_EQ(camera->Model().Value("maintenance", "reboots"), "1");
    // While it reboots the camera answers nothing.
    EXPECT_TRUE(camera->Rebooting());
    EXPECT_FALSE(camera->Online());
    std::vector<TUserInfo> users(1);
    int count = 1;
    int bytes = 0;
    EXPECT_EQ(getUserInfo(&handle, users.data(), &count, &bytes, &error), 0);
    EXPECT_EQ(error, 9);
    EXPECT_TRUE(camera->ReleaseReboot());
    // The handle from before the reboot is used again as it is, so it has to outlive the restart.
    ExpectList({});
}

TEST_F(E2eUsers, FactoryDefaultLeavesTheFirstUserOnly) {
    const TUserInfo extra = Record({"extra", "pw", "operator", {1, 0, 0, 0, 0, 0, 0}});
    int error = kUntouched;
    // Fatal, because without the extra user and SSH switched on the checks after the reset would
    // prove nothing.
    ASSERT_EQ(addUser(&handle, &extra, 0, &error), 1);
    ASSERT_EQ(setSsh(&handle, 1, &error), 1);
    EXPECT_EQ(recoverFactory(&handle, "fast", &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(camera->Model().Value("maintenance", "speed"), "fast");
    EXPECT_EQ(camera->Model().Value("configinfo", "ssh"), "false");
    ExpectList({});
}

TEST_F(E2eUsers, ActivationOfACameraWithoutHandle) {
    devsim::CameraSettings settings;
    settings.address = kFreshAddress;
    settings.activated = false;
    devsim::CameraServer fresh(settings);
    TUserActiveInfo info{};
    PutText(info.username, "first");
    PutText(info.password, "First-pw9");
    PutText(info.mail, "installer@example.org");
    int error = kUntouched;
    EXPECT_EQ(userActive(HostIp(kFreshAddress), fresh.Port(), &info, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(fresh.Model().Value("maintenance", "activated"), "true");
    EXPECT_EQ(fresh.Model().Value("maintenance", "mail"), "installer@example.org");
    // Neither level nor rights were sent; the camera makes its first user an administrator with
    // all rights.
    EXPECT_EQ(devsim::CameraUsers(fresh.Model()),
              (std::vector<devsim::CameraUser>{
                  {"first", "First-pw9", "administrator", devsim::kAllRights}}));
    // Once is enough: the camera refuses a second activation.
    EXPECT_EQ(userActive(HostIp(kFreshAddress), fresh.Port(), &info, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kAlreadyActiveStatus));
    // The refused second activation must still be a well-formed request, so the model may not have
    // counted it as rejected.
    EXPECT_EQ(fresh.Model().Rejected(), 0u) << fresh.Model().LastProblem();
}

// Bad answers to the list: an error code, or records within the caller's array.
TEST_F(E2eUsers, HostileListRepliesStayInsideTheArray) {
    constexpr int kSmall = 4;
    // The camera holds two users; its list is bent by the fault knobs.
    const User second{"second", "s", "viewer", {1, 0, 0, 0, 0, 0, 0}};
    const TUserInfo r = Record(second);
    int error = kUntouched;
    ASSERT_EQ(addUser(&handle, &r, 0, &error), 1);
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        devsim::CameraFaults server;
        int result;
        int error;
        int count;  // kUntouched: left as the capacity
        // Records the call writes, from the front. This can differ from count: without user
        // elements the reply's number 2 is still reported, yet no record is written.
        int filled;
    } cases[] = {
        {"as it is", {}, {}, 1, kUntouched, 2, 2},
        {"list element missing", {.omitElement = "list"}, {}, 1, kUntouched, kUntouched, 0},
        {"user elements missing", {.omitElement = "user"}, {}, 1, kUntouched, 2, 0},
        {"more users than any array", {.itemCount = 12}, {}, 1, kUntouched, kSmall, kSmall},
        {"count not a number", {.numberText = "x12"}, {}, 1, kUntouched, 0, 0},
        {"over-long texts", {.longTexts = 300}, {}, 1, kUntouched, 2, 2},
        {"truncated body", {.truncated = true}, {}, 0, 9, kUntouched, 0},
        {"error status", {.errorStatus = 5}, {}, 0, 5, kUntouched, 0},
        {"reply larger than the slot", {}, {.oversizeBytes = 5000}, 0, 9, kUntouched, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds of fault are set in each round, so an empty one clears what the case before
        // left behind.
        camera->Model().SetFaults(kUsersPath, c.faults);
        camera->SetFaults(c.server);
        // One record more than the capacity announced to the call, as a guard behind the array.
        std::vector<TUserInfo> users(kSmall + 1);
        std::memset(users.data(), 0xAB, users.size() * sizeof(TUserInfo));
        int count = kSmall;
        int bytes = kUntouched;
        error = kUntouched;
        EXPECT_EQ(getUserInfo(&handle, users.data(), &count, &bytes, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(count, c.count == kUntouched ? kSmall : c.count);
        // Bytes follow the reported count, not the records written: a count of 2 gives 568 even
        // when none was filled.
        EXPECT_EQ(bytes, c.count == kUntouched ? kUntouched : c.count * 284);
        for (int i = 0; i <= kSmall; ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(&users[i]);
            const bool untouched =
                std::all_of(b, b + sizeof(TUserInfo), [](unsigned char x) { return x == 0xAB; });
            // With filled at 2, records 0 and 1 must differ from the pattern, while 2, 3 and the
            // guard record must still be 0xAB throughout.
            EXPECT_EQ(untouched, i >= c.filled) << "record " << i;
        }
        if (c.faults.longTexts > 0) {
            // Texts of 300 characters are cut to what the field holds beside its terminator.
            EXPECT_EQ(std::strlen(users[1].username), 63u);
            EXPECT_EQ(std::strlen(users[1].userlevel), 16u);
        }
    }
    // The last case leaves the oversized replies switched on, so they are switched off before the
    // fixture is torn down.
    camera->SetFaults({});
}

}  // namespace
