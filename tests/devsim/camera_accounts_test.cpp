// The simulated camera's accounts in its model: requests of the library's forms change users,
// SSH and activation; anything else is refused (malformed, or by the camera's own rules) and
// changes nothing.
#include "devsim/camera_accounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using devsim::CameraModel;
using devsim::CameraUser;

// The two attribute strings differ in namespace and in attribute order. Requests are matched by
// form, so the same children can be accepted with one string and refused with another.
constexpr char kShared[] = " version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\"";
constexpr char kOwn[] = " xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" version=\"1.0\"";
constexpr char kLogin[] =
    "<authenticationinfo type=\"7.0\"><username>admin</username></authenticationinfo>";

// Wraps the children in one named element, after the login block unless login is false. Nothing is
// escaped, so names and texts must be valid XML as they stand.
std::string Feature(const std::string& name, const std::string& attributes,
                    const std::string& children, bool login = true) {
    return std::string("<contentroot>") + (login ? kLogin : "") + "<" + name + attributes + ">" +
           children + "</" + name + "></contentroot>";
}

// Writes the leaves in the order given. That order matters: the row with password before username
// is refused for it alone.
std::string Leaves(std::initializer_list<std::pair<const char*, const char*>> leaves) {
    std::string out;
    for (const auto& [name, text] : leaves) {
        out += std::string("<") + name + ">" + text + "</" + name + ">";
    }
    return out;
}

// The statuscode of a reply.
std::string StatusOf(const devsim::ModelReply& reply) {
    // 12 is the length of "<statuscode>". For "<statuscode>41</statuscode>" the next '<' is at 14,
    // so 14 - 0 - 12 = 2 characters are taken: "41". A reply without the tag gives an empty
    // string, which matches no row.
    const size_t a = reply.body.find("<statuscode>");
    return a == std::string::npos
               ? ""
               : reply.body.substr(a + 12, reply.body.find('<', a + 12) - a - 12);
}

// The order counts, as lists are compared whole. The first user has a special place: deleting it
// is refused, and it is the one left after a factory default.
const std::vector<CameraUser> kStart = {{"admin", "pw", "administrator", devsim::kAllRights},
                                        {"bob", "b1", "operator", "view"}};

// In the table, 1 goes with a change that was made, 4 with a request whose form is wrong, and 41
// with a well-formed request that the camera's rules turn down, such as a taken name or a wrong
// password. An active camera answers activation with 42, and a reboot without login gets 204.
TEST(CameraAccounts, RequestsChangeTheModelOrAreRefused) {
    // Shared by several rows, so that only the attributes or the login differ between the accepted
    // add and the refused ones.
    const std::string addBob2 = Leaves(
        {{"username", "bob2"}, {"password", "x"}, {"userlevel", "viewer"}, {"powertype", "ptz"}});
    const struct {
        const char* name;
        const char* method;
        const char* path;
        // Left empty for a request without a body, which then gets no Content-Length header
        // either.
        std::string body;
        std::string status;
        std::vector<CameraUser> users;  // afterwards (kStart when refused)
    } cases[] = {
        {"add",
         "POST",
         "//zuvapi//security//user//add",
         Feature("userinfo", "", addBob2),
         "1",
         {kStart[0], kStart[1], {"bob2", "x", "viewer", "ptz"}}},
        {"add a taken name", "POST", "//zuvapi//security//user//add",
         Feature(
             "userinfo", "",
             Leaves(
                 {{"username", "bob"}, {"password", "x"}, {"userlevel", "v"}, {"powertype", ""}})),
         "41", kStart},
        {"add in the shared form", "POST", "//zuvapi//security//user//add",
         Feature("userinfo", kShared, addBob2), "4", kStart},
        {"add, children out of order", "POST", "//zuvapi//security//user//add",
         Feature(
             "userinfo", "",
             Leaves(
                 {{"password", "x"}, {"username", "bob2"}, {"userlevel", "v"}, {"powertype", ""}})),
         "4", kStart},
        {"add without login", "POST", "//zuvapi//security//user//add",
         Feature("userinfo", "", addBob2, false), "4", kStart},
        {"change rights",
         "POST",
         "//zuvapi//security//user//update//admin",
         Feature("userupdateinfo", kShared,
                 Leaves({{"oldusername", "bob"}, {"userlevel", "viewer"}, {"powertype", "ptz"}})),
         "1",
         {kStart[0], {"bob", "b1", "viewer", "ptz"}}},
        {"new password without the old", "POST", "//zuvapi//security//user//update//admin",
         Feature("userupdateinfo", kShared,
                 Leaves({{"oldusername", "bob"},
                         {"newpassword", "n"},
                         {"userlevel", "v"},
                         {"powertype", ""}})),
         "4", kStart},
        {"update proved by the old password",
         "POST",
         "//zuvapi//security//user//update//admin",
         Feature("userupdateinfo", "",
                 Leaves({{"oldusername", "bob"},
                         {"oldpassword", "b1"},
                         {"newusername", "rob"},
                         {"userlevel", "v"},
                         {"powertype", "view"}})),
         "1",
         {kStart[0], {"rob", "b1", "v", "view"}}},
        {"update with a wrong password", "POST", "//zuvapi//security//user//update//admin",
         Feature("userupdateinfo", "",
                 Leaves({{"oldusername", "bob"},
                         {"oldpassword", "no"},
                         {"newusername", "rob"},
                         {"userlevel", "v"},
                         {"powertype", ""}})),
         "41", kStart},
        {"delete",
         "POST",
         "//zuvapi//security//user//delete",
         Feature("userinfo", "",
                 Leaves({{"username", "bob"}, {"password", "b1"}, {"userlevel", "operator"}})),
         "1",
         {kStart[0]}},
        {"delete the first user", "POST", "//zuvapi//security//user//delete",
         Feature("userinfo", "",
                 Leaves({{"username", "admin"}, {"password", "pw"}, {"userlevel", "x"}})),
         "41", kStart},
        {"factory default",
         "POST",
         "//zuvapi//system//factorydefault",
         Feature("factorydefaultinfo", kOwn, Leaves({{"speed", "fast"}})),
         "1",
         {kStart[0]}},
        {"activation of an active camera", "POST", "//zuvapi//security//user//active",
         Feature("activeinfo", "", Leaves({{"username", "a"}, {"password", "b"}, {"mail", ""}}),
                 false),
         "42", kStart},
        {"activation with a login", "POST", "//zuvapi//security//user//active",
         Feature("activeinfo", "", Leaves({{"username", "a"}, {"password", "b"}, {"mail", ""}})),
         "4", kStart},
        {"ssh neither true nor false", "POST", "//zuvapi//security//config",
         Feature("configinfo", kOwn, Leaves({{"ssh", "1"}})), "4", kStart},
        {"reboot without login", "POST", "//zuvapi//system//reboot", "", "204", kStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row keeps one row's changes out of the next.
        CameraModel model;
        devsim::PutCameraUsers(model, kStart);
        // The head ends after its last header line without the blank line, and the body is passed
        // separately.
        std::string head = std::string(c.method) + " " + c.path + " HTTP/1.1\r\nHost:x\r\n";
        if (!c.body.empty()) {
            head += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
        }
        // The callback says yes to whatever it is asked, so no refusal in the table stems from its
        // answer.
        const auto reply = model.Answer(head, c.body, [](std::string_view) { return true; });
        // A refusal is still a reply with a status code. No reply at all must stop the test here,
        // because the next check dereferences it.
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(StatusOf(*reply), c.status) << model.LastProblem();
        // Compares names, passwords, levels, rights and order, so a refused request that changed
        // just one of them would fail. A renamed user keeps its place: rob stands where bob was.
        EXPECT_EQ(devsim::CameraUsers(model), c.users);
        // Holds for each row, since the one request that carries ssh sends "1" and is refused.
        EXPECT_EQ(model.Value("configinfo", "ssh"), "false");
    }
}

}  // namespace
