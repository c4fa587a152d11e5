// The user and SSH exports: exact request bytes, the reading of the user list and the failures
// before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devsim/camera_accounts.h"
#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykuser.h"

using namespace logintest;
using goldentest::GoldenTest;

namespace {

// The doubled space before version belongs to the expected bytes. VYK_SetUserInfo requests open
// with this text, while VYK_UpdateUser sends a bare userupdateinfo element to the same path, so
// the two cannot share it.
constexpr char kFeatureOpen[] =
    "\t<userupdateinfo  version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\">\n";
// Expected for both VYK_SetUserInfo and VYK_UpdateUser. The last segment stays admin although the
// account being changed is bob; the changed user is named in the body.
constexpr char kUpdatePath[] = "//zuvapi//security//user//update//admin";

// The order of the fields is the order of the brace initialisers below, so {1, 0, 1, 0, 1, 0, 0}
// means view, ptz and memory. Seven single bytes leave no padding, which lets the list test
// compare two of these with memcmp.
struct Rights {
    uint8_t view, recandpic, ptz, paramset, memory, reboot, system;
};

// Builds a record from a zeroed one, so bytes behind each text are 0. The copies are unbounded: a
// text must fit its array together with the terminator.
TUserInfo User(const char* name, const char* oldName, const char* password, const char* oldPassword,
               const char* level, Rights r) {
    TUserInfo u{};
    std::strcpy(u.username, name);
    std::strcpy(u.oldusername, oldName);
    std::strcpy(u.password, password);
    std::strcpy(u.oldpassword, oldPassword);
    std::strcpy(u.userlevel, level);
    u.view = r.view;
    u.recandpic = r.recandpic;
    u.ptz = r.ptz;
    u.paramset = r.paramset;
    u.memory = r.memory;
    u.reboot = r.reboot;
    u.system = r.system;
    return u;
}

// One child element as the library is expected to write it, two tabs deep. An empty text gives the
// self-closed form, as with the powertype of a user without rights. The text goes in as it is, so
// a caller expecting markup must pass it already escaped.
std::string Line(const std::string& element, const std::string& text) {
    return text.empty() ? "\t\t<" + element + "/>\n"
                        : "\t\t<" + element + ">" + text + "</" + element + ">\n";
}

class UserTest : public GoldenTest {};

}  // namespace

// Runs each export through SentBy and compares the whole captured request with the expected text,
// so a superfluous element fails a case just as a missing one does.
TEST_F(UserTest, RequestsGoOutByteForByte) {
    LoggedIn();
    // The rights come out as "memory,ptz,view": the names are sorted by alphabet and do not follow
    // the order of the fields.
    const Rights viewPtzMemory{1, 0, 1, 0, 1, 0, 0};
    // The 7 shows that a nonzero value other than 1 also grants a right; "system" still appears
    // once in the list.
    const Rights all{1, 1, 1, 1, 1, 1, 7};
    const Rights none{};
    // Old and new name and password are equal here, so the request carries neither newusername nor
    // a password element. The next three records differ in the name, in the password and in both,
    // and each difference adds its own elements.
    const TUserInfo same = User("bob", "bob", "pw1", "pw1", "operator", viewPtzMemory);
    const TUserInfo renamed = User("rob", "bob", "pw1", "pw1", "operator", all);
    const TUserInfo newPassword = User("bob", "bob", "pw2", "pw1", "viewer", none);
    const TUserInfo both = User("rob", "bob", "pw2", "pw1", "admin", {0, 1, 0, 0, 0, 0, 0});
    // The old name and old password stay empty because an add request has no place for them.
    const TUserInfo carol = User("carol", "", "pw3", "", "operator", viewPtzMemory);
    // The characters &, < and > must arrive as entities, both in the name and in the password.
    const TUserInfo marked = User("a&b<c", "", "p>w", "", "operator", {0, 0, 0, 0, 0, 1, 1});
    TUserDelInfo del{};
    std::strcpy(del.username, "bob");
    std::strcpy(del.password, "pw1");
    std::strcpy(del.userlevel, "operator");
    TUserUpdateInfo update{};
    std::strcpy(update.oldusername, "bob");
    std::strcpy(update.oldpassword, "pw1");
    std::strcpy(update.newusername, "rob");
    // Filled so that the byte comparison would fail if this field ever reached the request.
    std::strcpy(update.unused, "never-sent");
    std::strcpy(update.userlevel, "viewer");
    update.paramset = 1;
    update.view = 1;
    TUserInfo list[2] = {};
    int count = 2;
    int bytes = 0;

    const std::string sshOpen =
        "\t<configinfo xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" "
        "version=\"1.0\">\n";
    // The lambdas hold references to the records above, so those must outlive the table and keep
    // their values until the loop has run.
    const struct {
        const char* name;
        std::function<int(int*)> call;
        std::string expected;
    } cases[] = {
        {"user list", [&](int* e) { return VYK_GetUserInfo(&handle, list, &count, &bytes, e); },
         Post("//zuvapi//security//users", "")},
        {"change level and rights only",
         [&](int* e) { return VYK_SetUserInfo(&handle, &same, 0, e); },
         Post(kUpdatePath, kFeatureOpen + Line("oldusername", "bob") +
                               Line("userlevel", "operator") +
                               Line("powertype", "memory,ptz,view") + "\t</userupdateinfo>\n")},
        {"change the name", [&](int* e) { return VYK_SetUserInfo(&handle, &renamed, 0, e); },
         Post(kUpdatePath,
              kFeatureOpen + Line("oldusername", "bob") + Line("newusername", "rob") +
                  Line("userlevel", "operator") +
                  Line("powertype", "memory,paramset,ptz,reboot,recandpic,system,view") +
                  "\t</userupdateinfo>\n")},
        {"change the password",
         [&](int* e) { return VYK_SetUserInfo(&handle, &newPassword, 0, e); },
         Post(kUpdatePath, kFeatureOpen + Line("oldusername", "bob") + Line("oldpassword", "pw1") +
                               Line("newpassword", "pw2") + Line("userlevel", "viewer") +
                               Line("powertype", "") + "\t</userupdateinfo>\n")},
        {"change name and password", [&](int* e) { return VYK_SetUserInfo(&handle, &both, 0, e); },
         Post(kUpdatePath, kFeatureOpen + Line("oldusername", "bob") + Line("newusername", "rob") +
                               Line("oldpassword", "pw1") + Line("newpassword", "pw2") +
                               Line("userlevel", "admin") + Line("powertype", "recandpic") +
                               "\t</userupdateinfo>\n")},
        {"add", [&](int* e) { return VYK_AddUser(&handle, &carol, 0, e); },
         Post("//zuvapi//security//user//add",
              "\t<userinfo>\n" + Line("username", "carol") + Line("password", "pw3") +
                  Line("userlevel", "operator") + Line("powertype", "memory,ptz,view") +
                  "\t</userinfo>\n")},
        {"add, markup in the texts", [&](int* e) { return VYK_AddUser(&handle, &marked, 0, e); },
         Post("//zuvapi//security//user//add",
              "\t<userinfo>\n" + Line("username", "a&amp;b&lt;c") + Line("password", "p&gt;w") +
                  Line("userlevel", "operator") + Line("powertype", "reboot,system") +
                  "\t</userinfo>\n")},
        {"delete", [&](int* e) { return VYK_DelUser(&handle, &del, 0, e); },
         Post("//zuvapi//security//user//delete",
              "\t<userinfo>\n" + Line("username", "bob") + Line("password", "pw1") +
                  Line("userlevel", "operator") + "\t</userinfo>\n")},
        {"update", [&](int* e) { return VYK_UpdateUser(&handle, &update, 0, e); },
         Post(kUpdatePath, "\t<userupdateinfo>\n" + Line("oldusername", "bob") +
                               Line("oldpassword", "pw1") + Line("newusername", "rob") +
                               Line("userlevel", "viewer") + Line("powertype", "paramset,view") +
                               "\t</userupdateinfo>\n")},
        {"ssh on", [&](int* e) { return VYK_SetSSH(&handle, 1, e); },
         Post("//zuvapi//security//config", sshOpen + Line("ssh", "true") + "\t</configinfo>\n")},
        {"ssh off", [&](int* e) { return VYK_SetSSH(&handle, 0, e); },
         Post("//zuvapi//security//config", sshOpen + Line("ssh", "false") + "\t</configinfo>\n")},
        {"ssh 256: only the low byte counts", [&](int* e) { return VYK_SetSSH(&handle, 256, e); },
         Post("//zuvapi//security//config", sshOpen + Line("ssh", "false") + "\t</configinfo>\n")},
        {"ssh 257", [&](int* e) { return VYK_SetSSH(&handle, 257, e); },
         Post("//zuvapi//security//config", sshOpen + Line("ssh", "true") + "\t</configinfo>\n")},
    };
    // The accounts are set inside the loop so that each case starts with bob, pw1 and operator,
    // whatever the case before it did to that user by renaming or deleting him.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera takes every request: it knows the user each one changes.
        devsim::PutCameraUsers(camera->Model(),
                               {{kUser, kPassword, "administrator", devsim::kAllRights},
                                {"bob", "pw1", "operator", "view"}});
        int result = 0;
        // Starts at 0 and yet must end as kUntouched: SentBy supplies the marker, and a successful
        // export leaves it alone.
        int error = 0;
        const std::string sent = SentBy(c.call, &result, &error);
        EXPECT_EQ(sent, c.expected);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
    }
    // Checked once after the loop, so it covers the requests of all cases together; the message
    // shows the last problem the camera noted.
    EXPECT_EQ(camera->Model().Rejected(), 0u) << camera->Model().LastProblem();
}

namespace {

// A user as the camera's reply lists it. Nothing is escaped, so the arguments must be free of
// markup.
std::string UserElement(const std::string& name, const std::string& password,
                        const std::string& level, const std::string& rights) {
    return "<user><username>" + name + "</username><password>" + password +
           "</password><userlevel>" + level + "</userlevel><powertype>" + rights +
           "</powertype></user>";
}

// The announced size is a text independent of the number of users, so a reply can contradict
// itself: UserList("5", 2) announces five and holds two. Even-numbered users get view and ptz,
// odd-numbered ones system.
std::string UserList(const std::string& size, int users) {
    std::string list = "<userlist><list size=\"" + size + "\">";
    for (int i = 0; i < users; ++i) {
        list += UserElement("user" + std::to_string(i), "pw" + std::to_string(i), "operator",
                            i % 2 == 0 ? "view,ptz" : "system");
    }
    return list + "</list></userlist>";
}

// True while every byte of the record still has the 0xAB the tests fill it with beforehand.
// Looking at raw bytes also catches a write behind the end of a text, which a string comparison
// would miss.
bool Untouched(const TUserInfo& user) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&user);
    for (size_t i = 0; i < sizeof(user); ++i) {
        if (bytes[i] != 0xAB) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST_F(UserTest, TheUserListFillsAtMostTheCallersArray) {
    LoggedIn();
    // Longer than the 284 bytes counted for a whole record, so a copy without a limit would run
    // into the next record, which must stay untouched.
    const std::string longText(300, 'n');
    const struct {
        const char* name;
        std::string reply;
        // Passed in through the count argument, which the export then overwrites with its result.
        int capacity;
        // The announced size held between 0 and the capacity: 5 with room for 8 stays 5, 10 with
        // room for 4 becomes 4, and -3 becomes 0. 4294967295 must end as the capacity 6, not be
        // taken for a negative number.
        int count;   // kUntouched: not written
        // Can be lower than count: with five announced and two present, count is 5 but records 2
        // to 4 still hold what the caller had there.
        int filled;  // records filled; the rest stay untouched
    } cases[] = {
        {"three users", UserList("3", 3), 8, 3, 3},
        {"fewer users than announced", UserList("5", 2), 8, 5, 2},
        {"more users than the array holds", UserList("10", 10), 4, 4, 4},
        {"announced beyond any capacity", UserList("4294967295", 6), 6, 6, 6},
        {"no capacity", UserList("3", 3), 0, 0, 0},
        {"negative size", UserList("-3", 3), 8, 0, 0},
        {"size not a number", UserList("many", 3), 8, 0, 0},
        {"no size", "<userlist><list>" + UserElement("a", "b", "c", "view") + "</list></userlist>",
         8, kUntouched, 0},
        {"no list", "<userlist>" + UserElement("a", "b", "c", "view") + "</userlist>", 8,
         kUntouched, 0},
        {"other root",
         "<users><list size=\"1\">" + UserElement("a", "b", "c", "") + "</list></users>", 8,
         kUntouched, 0},
        {"size without users", "<userlist><list size=\"2\"/></userlist>", 8, 2, 0},
        {"over-long texts",
         "<userlist><list size=\"1\">" + UserElement(longText, longText, longText, longText) +
             "</list></userlist>",
         8, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply("/zuvapi/security/users", c.reply);
        // One record more than the largest capacity in the table, so a write just past the
        // permitted end lands in memory that is checked.
        std::vector<TUserInfo> users(9);
        std::memset(users.data(), 0xAB, users.size() * sizeof(TUserInfo));
        int count = c.capacity;
        int bytes = kUntouched;
        int error = kUntouched;
        // Even a reply without a usable list counts as success; the caller can tell it from an
        // empty list by count and bytes keeping their values.
        EXPECT_EQ(VYK_GetUserInfo(&handle, users.data(), &count, &bytes, &error), 1);
        EXPECT_EQ(error, kUntouched);
        if (c.count == kUntouched) {
            EXPECT_EQ(count, c.capacity);
            EXPECT_EQ(bytes, kUntouched);
        } else {
            EXPECT_EQ(count, c.count);
            // The byte total follows the reported count, not the records filled: five announced
            // and two present give 5 * 284 = 1420.
            EXPECT_EQ(bytes, c.count * 284);
        }
        // Works in both directions: a record below filled must have changed, and one from filled
        // on must not have.
        for (int i = 0; i < static_cast<int>(users.size()); ++i) {
            EXPECT_EQ(Untouched(users[i]), i >= c.filled) << "record " << i;
        }
    }

    // What a filled record holds: both names, both passwords, the level and the rights by the
    // substring test (so "recandpicture" grants recandpic, and letter case matters).
    camera->SetReply("/zuvapi/security/users",
                     "<userlist><list size=\"3\">" +
                         UserElement("admin", "Secret", "administrator",
                                     "memory,paramset,ptz,reboot,recandpic,system,view") +
                         UserElement("guest", "g", "viewer", "View,recandpicture") + "<user/>" +
                         "</list></userlist>");
    TUserInfo users[3];
    // With this filling, the empty strings and zero rights expected for the bare user element
    // prove that missing children are written as empty rather than skipped.
    std::memset(users, 0xAB, sizeof(users));
    int count = 3;
    int bytes = 0;
    int error = kUntouched;
    ASSERT_EQ(VYK_GetUserInfo(&handle, users, &count, &bytes, &error), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(bytes, 852);
    const struct {
        const char* name;
        const char* password;
        const char* level;
        Rights rights;
    } expected[] = {
        {"admin", "Secret", "administrator", {1, 1, 1, 1, 1, 1, 1}},
        {"guest", "g", "viewer", {0, 1, 0, 0, 0, 0, 0}},
        {"", "", "", {}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TUserInfo& u = users[i];
        const auto& e = expected[i];
        EXPECT_STREQ(u.username, e.name);
        // The reply has one name and one password, and each is stored twice. A record handed back
        // to VYK_SetUserInfo unchanged in these fields therefore asks for a change of level and
        // rights only.
        EXPECT_STREQ(u.oldusername, e.name);
        EXPECT_STREQ(u.password, e.password);
        EXPECT_STREQ(u.oldpassword, e.password);
        EXPECT_STREQ(u.userlevel, e.level);
        // The fields must be listed in the order Rights declares them, or the comparison below
        // would mix up the rights.
        const Rights got{u.view, u.recandpic, u.ptz, u.paramset, u.memory, u.reboot, u.system};
        EXPECT_EQ(std::memcmp(&got, &e.rights, sizeof(got)), 0);
    }
}

TEST_F(UserTest, FailuresBeforeTheExchangeSendNothing) {
    TUserInfo user = User("bob", "bob", "pw", "pw", "operator", {});
    TUserDelInfo del{};
    TUserUpdateInfo update{};
    TUserInfo list[1];
    int count = 1;
    int bytes = 0;
    struct Call {
        const char* name;
        // The class of memory slots the call draws from, used to exhaust the right one: 2 for
        // reading the list and setting a user, 3 for the others.
        int slotClass;
        std::function<int(int*)> call;
    };
    const std::vector<Call> calls = {
        {"list", 2, [&](int* e) { return VYK_GetUserInfo(&handle, list, &count, &bytes, e); }},
        {"set", 2, [&](int* e) { return VYK_SetUserInfo(&handle, &user, 0, e); }},
        {"add", 3, [&](int* e) { return VYK_AddUser(&handle, &user, 0, e); }},
        {"delete", 3, [&](int* e) { return VYK_DelUser(&handle, &del, 0, e); }},
        {"update", 3, [&](int* e) { return VYK_UpdateUser(&handle, &update, 0, e); }},
        {"ssh", 3, [&](int* e) { return VYK_SetSSH(&handle, 1, e); }},
    };
    // Never logged in: 6; the slots are taken first, so with none free: 7.
    handle = CameraHandle();
    // Each call runs twice, first with slots free and then with none, to show which of the two
    // errors wins while the login is missing as well.
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        int result = -1;
        int error = 0;
        EXPECT_TRUE(SentBy(c.call, &result, &error).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_NOT_LOGIN);
        // Created after the first call, which would otherwise report VYK_ERR_NO_BUFFER too. It
        // lives until the end of the iteration, so the next case begins without it.
        SlotHog hog(c.slotClass);
        EXPECT_TRUE(SentBy(c.call, &result, &error).empty());
        EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    }

    // Null records (and null counts of the list): 8.
    LoggedIn();
    // The camera is logged in by now, which leaves the null argument as the one reason to fail.
    // The slot class is filled in for the shared type, but the loop over these cases does not read
    // it.
    const std::vector<Call> nulls = {
        {"list without array", 2,
         [&](int* e) { return VYK_GetUserInfo(&handle, nullptr, &count, &bytes, e); }},
        {"list without count", 2,
         [&](int* e) { return VYK_GetUserInfo(&handle, list, nullptr, &bytes, e); }},
        {"list without bytes", 2,
         [&](int* e) { return VYK_GetUserInfo(&handle, list, &count, nullptr, e); }},
        {"set", 2, [&](int* e) { return VYK_SetUserInfo(&handle, nullptr, 0, e); }},
        {"add", 3, [&](int* e) { return VYK_AddUser(&handle, nullptr, 0, e); }},
        {"delete", 3, [&](int* e) { return VYK_DelUser(&handle, nullptr, 0, e); }},
        {"update", 3, [&](int* e) { return VYK_UpdateUser(&handle, nullptr, 0, e); }},
    };
    for (const Call& c : nulls) {
        SCOPED_TRACE(c.name);
        int result = -1;
        int error = 0;
        EXPECT_TRUE(SentBy(c.call, &result, &error).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }

    // The camera's status is the error; the caller's list stays as it was.
    camera->SetFaults({.errorStatus = 5});
    // The list is filled afresh so that the last check can tell whether the refused call wrote to
    // it.
    std::memset(list, 0xAB, sizeof(list));
    int result = -1;
    int error = 0;
    // This time a request does go out, since the refusal comes from the camera. The entry is the
    // list call from the first table; it refers to the fixture's handle, so it now uses the
    // logged-in one.
    EXPECT_FALSE(SentBy(calls[0].call, &result, &error).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, 5);
    // Still the capacity passed in: a refused list call reports no count, unlike an empty list,
    // which sets it to 0.
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Untouched(list[0]));
}
