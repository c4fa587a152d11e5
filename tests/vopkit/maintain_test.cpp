// Reboot, factory default and activation: exact request bytes and the failures around them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devsim/camera_accounts.h"
#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykmaintain.h"

using namespace logintest;
using goldentest::GoldenTest;

namespace {

// The doubled slashes belong to the request line, which the tests compare as text, so they must
// stay exactly as written.
constexpr char kActivePath[] = "//zuvapi//security//user//active";

// The record starts zeroed, and strcpy checks no lengths, so each text passed in must fit its
// field together with the terminator. An empty mail simply leaves an empty field.
TUserActiveInfo Active(const char* user, const char* password, const char* mail) {
    TUserActiveInfo info{};
    std::strcpy(info.username, user);
    std::strcpy(info.password, password);
    std::strcpy(info.mail, mail);
    return info;
}

// The activation's own document.
std::string ActiveBody(const std::string& lines) {
    // The lines come already indented by two tabs and ended by a newline. The blank line after the
    // closing tag counts towards the body size given to Head.
    return "<contentroot>\n\t<activeinfo>\n" + lines + "\t</activeinfo>\n</contentroot>\n\n";
}

class MaintainTest : public GoldenTest {
protected:
    // Activation is addressed by IP and port instead of a handle, so its tests need the camera's
    // address as a number.
    uint32_t CameraIp() const { return HostIp("127.0.0.2"); }
    // The camera waits for its activation again.
    void Deactivate() { camera->Model().SetValue("maintenance", "activated", "false"); }
};

}  // namespace

// Pins the whole request of each export, head and body, and checks that the simulated camera
// accepts it too.
TEST_F(MaintainTest, RequestsGoOutByteForByte) {
    LoggedIn();
    const TUserActiveInfo first = Active("admin", "Fresh-pw1", "ops@example.org");
    const TUserActiveInfo marked = Active("a<b", "p&w", "");
    const std::string factoryOpen =
        "\t<factorydefaultinfo xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" "
        "version=\"1.0\">\n";
    const std::string activeFirst = ActiveBody(
        "\t\t<username>admin</username>\n\t\t<password>Fresh-pw1</password>\n"
        "\t\t<mail>ops@example.org</mail>\n");
    // Markup in a value is escaped, and an empty mail is still sent, as a self-closed tag. The
    // record holds "a<b", the wire "a&lt;b".
    const std::string activeMarked = ActiveBody(
        "\t\t<username>a&lt;b</username>\n\t\t<password>p&amp;w</password>\n\t\t<mail/>\n");
    // The reboot and factory default rows use Post, as they go out under the login. The activation
    // rows build head and body themselves, since their document carries no login part. In the last
    // row a port such as 0x1F90 is passed as 0x31F90 and must still reach 0x1F90.
    const struct {
        const char* name;
        std::function<int(int*)> call;
        std::string expected;
    } cases[] = {
        {"reboot", [&](int* e) { return VYK_SystemReboot(&handle, e); },
         Post("//zuvapi//system//reboot", "")},
        {"factory default", [&](int* e) { return VYK_RecoverFactory(&handle, "fast", e); },
         Post("//zuvapi//system//factorydefault",
              factoryOpen + "\t\t<speed>fast</speed>\n\t</factorydefaultinfo>\n")},
        {"factory default, empty speed", [&](int* e) { return VYK_RecoverFactory(&handle, "", e); },
         Post("//zuvapi//system//factorydefault",
              factoryOpen + "\t\t<speed/>\n\t</factorydefaultinfo>\n")},
        {"activation",
         [&](int* e) { return VYK_UserActive(CameraIp(), camera->Port(), &first, e); },
         goldentest::Head("POST", kActivePath, activeFirst.size()) + activeFirst},
        // Only the port's low 16 bits count.
        {"activation, markup, port with high bits",
         [&](int* e) { return VYK_UserActive(CameraIp(), camera->Port() | 0x30000, &marked, e); },
         goldentest::Head("POST", kActivePath, activeMarked.size()) + activeMarked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Activation is only expected to succeed on a camera that waits for it, and an earlier
        // activation row would have ended that state.
        Deactivate();
        int result = 0;
        int error = 0;
        const std::string sent = SentBy(c.call, &result, &error);
        EXPECT_EQ(sent, c.expected);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
    }
    // Matching the handwritten bytes is not enough: the camera model must not have turned down any
    // of the requests either.
    EXPECT_EQ(camera->Model().Rejected(), 0u) << camera->Model().LastProblem();
}

// A failed login differs from no login attempt: here the reboot is still sent, while an untried
// handle gets VYK_ERR_NOT_LOGIN in FailuresBeforeTheExchangeSendNothing.
TEST_F(MaintainTest, AfterAFailedLoginTheRebootGoesOutWithoutBody) {
    handle = CameraHandle();
    int error = kUntouched;
    ASSERT_EQ(VYK_Login(&handle, kUser, "wrong", &error), 0);
    int result = 0;
    EXPECT_EQ(SentBy([&](int* e) { return VYK_SystemReboot(&handle, e); }, &result, &error),
              goldentest::Head("POST", "//zuvapi//system//reboot", 0));
    // The camera refuses a reboot without its login.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kLoginRefusedStatus));
    // The factory default needs the login's document.
    EXPECT_TRUE(
        SentBy([&](int* e) { return VYK_RecoverFactory(&handle, "fast", e); }, &result, &error)
            .empty());
    // The request fails while it is being built, so the error is a local code and not a camera
    // status.
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

TEST_F(MaintainTest, ActivationNeedsNoHandle) {
    const TUserActiveInfo info = Active("admin", "Fresh-pw1", "a@b.c");
    const struct {
        const char* name;
        devsim::CameraFaults faults;
        bool online;
        int result;
        int error;
    } cases[] = {
        {"answered", {}, true, 1, kUntouched},
        {"refused by the camera", {.errorStatus = 33}, true, 0, 33},
        {"camera unreachable", {}, false, 0, VYK_ERR_SEND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deactivate();
        // Faults and reachability are set anew for each row, so status 33 from the second row
        // cannot leak into the third.
        camera->SetFaults(c.faults);
        camera->SetOnline(c.online);
        int error = kUntouched;
        EXPECT_EQ(VYK_UserActive(CameraIp(), camera->Port(), &info, &error), c.result);
        EXPECT_EQ(error, c.error);
        // The hog can only hold the full class if the call gave back its slots, on failure as well
        // as on success. It goes out of scope with the row, which frees the slots for the next
        // one.
        SlotHog all(3);
        EXPECT_EQ(all.Held(), CMemeryManager::SlotCount(3));
    }
    camera->SetFaults({});
    camera->SetOnline(true);

    // A logged-in handle for the same camera stays as it was.
    LoggedIn();
    // The handle is logged in before this activation, so the reboot below shows that activating
    // does not disturb an existing login.
    Deactivate();
    int error = kUntouched;
    EXPECT_EQ(VYK_UserActive(CameraIp(), camera->Port(), &info, &error), 1);
    EXPECT_EQ(VYK_SystemReboot(&handle, &error), 1);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(MaintainTest, FailuresBeforeTheExchangeSendNothing) {
    struct Call {
        const char* name;
        std::function<int(int*)> call;
    };
    const TUserActiveInfo info = Active("admin", "pw", "");
    const Call calls[] = {
        {"reboot", [&](int* e) { return VYK_SystemReboot(&handle, e); }},
        {"factory default", [&](int* e) { return VYK_RecoverFactory(&handle, "fast", e); }},
    };
    handle = CameraHandle();
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        int result = -1;
        int error = 0;
        EXPECT_TRUE(SentBy(c.call, &result, &error).empty());
        EXPECT_EQ(error, VYK_ERR_NOT_LOGIN);
        // The slots are taken before the login is looked up.
        SlotHog hog(3);
        EXPECT_TRUE(SentBy(c.call, &result, &error).empty());
        EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    }
    {
        // The block ends the hog's life before the login and the null checks below, which would
        // otherwise run into VYK_ERR_NO_BUFFER.
        SlotHog hog(3);
        int result = -1;
        int error = 0;
        EXPECT_TRUE(
            SentBy([&](int* e) { return VYK_UserActive(CameraIp(), camera->Port(), &info, e); },
                   &result, &error)
                .empty());
        EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    }

    // Logging in first makes the null argument the only reason left for the factory default to
    // fail.
    LoggedIn();
    const Call nulls[] = {
        {"factory default without speed",
         [&](int* e) { return VYK_RecoverFactory(&handle, nullptr, e); }},
        {"activation without record",
         [&](int* e) { return VYK_UserActive(CameraIp(), camera->Port(), nullptr, e); }},
    };
    for (const Call& c : nulls) {
        SCOPED_TRACE(c.name);
        int result = -1;
        int error = 0;
        EXPECT_TRUE(SentBy(c.call, &result, &error).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
    // A handle the table does not hold: 0, the error untouched.
    int unknown = 99;
    int error = kUntouched;
    EXPECT_EQ(VYK_SystemReboot(&unknown, &error), 0);
    EXPECT_EQ(VYK_RecoverFactory(&unknown, "fast", &error), 0);
    EXPECT_EQ(error, kUntouched);
}

// Before the pools exist there is no buffer for the activation.
TEST(MaintainBeforeStart, ActivationFindsNoBuffer) {
    // This is a plain TEST without the fixture, because the fixture would have the pools running.
    // The call stops at the missing buffer, so no camera is needed at the given address.
    const TUserActiveInfo info = Active("admin", "pw", "");
    int error = kUntouched;
    EXPECT_EQ(VYK_UserActive(HostIp("127.0.0.2"), 80, &info, &error), 0);
    EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
}
