// Handles, login, logout and the CGI-version cache, against the simulated camera.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "canned_server.h"
#include "devsim/login_proof.h"
#include "login_fixture.h"
#include "vopkit/vykerror.h"

using namespace logintest;

namespace {

// The part after the blank line that ends the headers; the 4 skips the two line ends. A request
// without that blank line gives an empty text.
std::string Body(const std::string& request) {
    const size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

// The text between the first opening mark and the next closing mark after it. A missing mark and
// an empty element both give an empty text, so a caller that needs the element to be there must
// check for that.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t a = text.find(open);
    if (a == std::string::npos) {
        return {};
    }
    const size_t b = text.find(close, a + open.size());
    return b == std::string::npos ? std::string()
                                  : text.substr(a + open.size(), b - a - open.size());
}

// Login texts are kept by address and port, so the handle is first turned into those two. The
// result is false for an unknown handle as well as for a device without a stored text. The text
// pointer may be null when only the presence matters.
bool StoredAuc(int handle, std::string* text) {
    TDevHandleInfo info{};
    if (VYK_GetInfoFromHandle(handle, &info) != 1) {
        return false;
    }
    return CAucManager::Instance()->GetAucInfo(RecordIp(info), RecordPort(info), text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Handles

TEST_F(LoginTest, HandlesCountFromOneAndAnAddressKeepsItsFirstRecord) {
    const uint32_t a = HostIp("127.0.0.20");
    const uint32_t b = HostIp("127.0.0.21");
    EXPECT_EQ(VYK_CreateHandle(a, 80, "u1", "p1"), 1);
    EXPECT_EQ(VYK_CreateHandle(b, 81, "u2", "p2"), 2);
    // Only the address is compared: another port, user and password still give handle 1, and the
    // record keeps port 80 and the first credentials.
    EXPECT_EQ(VYK_CreateHandle(a, 8080, "u9", "other"), 1);

    TDevHandleInfo info;
    // The fill makes untouched bytes visible. The loop below starts at 3, behind the two
    // characters of u1 and their terminator, and requires the rest of the field to be zero.
    std::memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(VYK_GetInfoFromHandle(1, &info), 1);
    EXPECT_EQ(RecordIp(info), a);
    EXPECT_EQ(RecordPort(info), 80);
    EXPECT_STREQ(info.user, "u1");
    EXPECT_STREQ(info.password, "p1");
    for (size_t i = 3; i < sizeof(info.user); ++i) {
        EXPECT_EQ(info.user[i], 0) << i;
    }
}

TEST_F(LoginTest, HandleTextsAreCutTo63Characters) {
    // The 100 characters are cut to 63, which leaves the last byte of the 64 for the terminator. A
    // null password is accepted and stored as an empty text.
    const std::string longText(100, 'x');
    const int h = VYK_CreateHandle(HostIp("127.0.0.20"), 80, longText.c_str(), nullptr);
    TDevHandleInfo info{};
    ASSERT_EQ(VYK_GetInfoFromHandle(h, &info), 1);
    EXPECT_EQ(std::string(info.user, strnlen(info.user, sizeof(info.user))), std::string(63, 'x'));
    EXPECT_EQ(info.user[63], 0);
    EXPECT_STREQ(info.password, "");
}

TEST_F(LoginTest, DestroyFreesEveryHandleAndNumberingRestarts) {
    VYK_CreateHandle(HostIp("127.0.0.20"), 80, "u", "p");
    VYK_CreateHandle(HostIp("127.0.0.21"), 80, "u", "p");
    EXPECT_EQ(VYK_DestroyHandle(), 1);
    TDevHandleInfo info{};
    EXPECT_EQ(VYK_GetInfoFromHandle(1, &info), 0);
    EXPECT_EQ(VYK_GetInfoFromHandle(2, &info), 0);
    // This address had handle 2 before. It gets 1 now, so both the records and the counter were
    // reset.
    EXPECT_EQ(VYK_CreateHandle(HostIp("127.0.0.21"), 80, "u", "p"), 1);
    // Handle 0 is never given out and finds nothing, and a null record is refused even for a
    // handle that exists.
    EXPECT_EQ(VYK_GetInfoFromHandle(0, &info), 0);
    EXPECT_EQ(VYK_GetInfoFromHandle(1, nullptr), 0);
}

TEST_F(LoginTest, BeforeStartNothingIsUsableAndLoginFails) {
    // The handle is made while the login manager still runs; stopping it makes that handle
    // unusable. Login and logout then return 0 and leave the error variable alone, so a caller
    // sees only the result.
    int handle = CameraHandle();
    LoginMgrStop();
    TDevHandleInfo info{};
    EXPECT_EQ(VYK_GetInfoFromHandle(handle, &info), 0);
    int error = kUntouched;
    EXPECT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 0);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(VYK_Logout(&handle, &error), 0);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(VYK_DestroyHandle(), 1);
    // The camera is up and reachable, so an empty journal shows that the calls failed before
    // sending.
    EXPECT_TRUE(camera->Journal().empty());
    EXPECT_FALSE(CgiVersion_Find(handle, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Login

TEST_F(LoginTest, LoginProvesThePasswordAndCachesTheCgiVersion) {
    int handle = CameraHandle();
    int error = kUntouched;
    ASSERT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 1);
    EXPECT_EQ(error, kUntouched);

    const auto journal = camera->Journal();
    // A first login takes three exchanges in this order: fetch an id, send the proof made with it,
    // and read the CGI version. The proof needs the id, and the version request needs the login
    // text stored by the second step.
    ASSERT_EQ(journal.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so these lines test the
    // beginning of each request, including its exact slashes and spaces.
    EXPECT_EQ(journal[0].rfind("GET //zuvapi//link//authenticationid HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(journal[1].rfind("POST //zuvapi//security//login  HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(journal[2].rfind("POST /zuvapi/getcgiversion HTTP/1.1\r\n", 0), 0u);
    for (const auto& request : journal) {
        EXPECT_EQ(request.find(kPassword), std::string::npos) << "the password went out";
    }

    // The device's id and the proof for it.
    const std::string id = Between(journal[1], "<authenticationid>", "</authenticationid>");
    // An id that was not found would also be empty, and the proof check below would then run on
    // the wrong input.
    EXPECT_FALSE(id.empty());
    // The expected proof comes from the simulated camera's function, fed with the id that the
    // request itself carried.
    EXPECT_EQ(Between(journal[1], "<password>", "</password>"),
              devsim::LoginProof(kUser, kPassword, id));

    // The stored text is the login document without "loginparam"; the version request carries it.
    std::string auc;
    ASSERT_TRUE(StoredAuc(handle, &auc));
    EXPECT_NE(auc.find("<username>admin</username>"), std::string::npos);
    EXPECT_EQ(auc.find("loginparam"), std::string::npos);
    // The version request has no content of its own: its body is exactly the stored login text.
    EXPECT_EQ(Body(journal[2]), auc);

    std::string version;
    ASSERT_TRUE(CgiVersion_Find(handle, &version));
    EXPECT_EQ(version, "7.1.3.1");
}

// The journal was cleared after the first login, so two requests here are the id and the proof.
// The version is still cached, hence no third request, and the camera's change to 9.9 goes
// unnoticed. The stored text differs although user and password are the same, because the proof
// depends on the id.
TEST_F(LoginTest, ALaterLoginRenewsTheProofButNotTheVersion) {
    int handle = LoggedInHandle();
    std::string first;
    ASSERT_TRUE(StoredAuc(handle, &first));
    camera->SetCgiVersion("9.9");
    int error = kUntouched;
    ASSERT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 1);
    EXPECT_EQ(camera->Journal().size(), 2u);
    std::string second;
    ASSERT_TRUE(StoredAuc(handle, &second));
    EXPECT_NE(first, second);
    std::string version;
    ASSERT_TRUE(CgiVersion_Find(handle, &version));
    EXPECT_EQ(version, "7.1.3.1");
}

// The outcomes fall into two groups. When no usable reply arrives, the code is VYK_ERR_SEND and
// the handle is dropped. When the device answers with a refusal or a status, its own code is
// reported and the handle stays.
TEST_F(LoginTest, FailedLoginsReportTheirCode) {
    struct Case {
        const char* name;
        std::function<void(devsim::CameraServer&)> setUp;
        const char* password;
        int error;
        bool handleKept;
        const char* stored;  // authentication text afterwards; null: none
    };
    // A refused password leaves a single space as the stored text, which differs from having no
    // entry at all, as after a device status.
    const Case cases[] = {
        {"wrong password", [](devsim::CameraServer&) {}, "wrong", devsim::kLoginRefusedStatus, true,
         " "},
        {"refused connection", [](devsim::CameraServer& c) { c.SetOnline(false); }, kPassword,
         VYK_ERR_SEND, false, nullptr},
        {"silent camera",
         [](devsim::CameraServer& c) {
             devsim::CameraFaults f;
             // The delay is far beyond the 300 ms read waits that SilentCameraWaits sets, so the
             // login gives up long before the reply comes.
             f.delayMs = 5000;
             c.SetFaults(f);
             SilentCameraWaits();
         },
         kPassword, VYK_ERR_SEND, false, nullptr},
        {"early close",
         [](devsim::CameraServer& c) {
             devsim::CameraFaults f;
             f.closeEarly = true;
             c.SetFaults(f);
         },
         kPassword, VYK_ERR_SEND, false, nullptr},
        {"reply larger than the slot",
         [](devsim::CameraServer& c) {
             devsim::CameraFaults f;
             // The extra bytes alone fill a middle slot, so together with the rest of the reply
             // they cannot fit.
             f.oversizeBytes = CMemeryManager::kMiddleSlotBytes;
             c.SetFaults(f);
         },
         kPassword, VYK_ERR_SEND, false, nullptr},
        {"device status",
         [](devsim::CameraServer& c) {
             devsim::CameraFaults f;
             f.errorStatus = 5;
             c.SetFaults(f);
         },
         kPassword, 5, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new camera, empty handles and the ample time limits again; otherwise a
        // fault or the shortened waits would carry over to the next one. The test framework's own
        // SetUp and TearDown still pair up around the loop.
        TearDown();
        SetUp();
        c.setUp(*camera);
        int handle = CameraHandle();
        int error = kUntouched;
        EXPECT_EQ(VYK_Login(&handle, kUser, c.password, &error), 0);
        EXPECT_EQ(error, c.error);
        TDevHandleInfo info{};
        EXPECT_EQ(VYK_GetInfoFromHandle(handle, &info), c.handleKept ? 1 : 0);
        std::string stored;
        // The lookup goes by address and port because the handle may be gone by now, and StoredAuc
        // would then report false without looking.
        const bool has =
            CAucManager::Instance()->GetAucInfo(HostIp("127.0.0.2"), camera->Port(), &stored);
        EXPECT_EQ(has, c.stored != nullptr);
        if (c.stored != nullptr) {
            EXPECT_EQ(stored, c.stored);
        }
        // A failed login reads no version.
        EXPECT_FALSE(CgiVersion_Find(handle, nullptr));
    }
}

TEST_F(LoginTest, LoginWithoutAFreeSlotReportsNoBuffer) {
    int handle = CameraHandle();
    // Login needs a middle slot. With none free it fails before sending and keeps the handle,
    // unlike a failed transfer. The slots are given back at the end of the test body, before
    // TearDown releases the pools.
    SlotHog hog(CMemeryManager::kMiddleClass);
    int error = kUntouched;
    EXPECT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 0);
    EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    EXPECT_TRUE(camera->Journal().empty());
    TDevHandleInfo info{};
    EXPECT_EQ(VYK_GetInfoFromHandle(handle, &info), 1);
}

TEST_F(LoginTest, LoginOfAnUnknownHandleTouchesNothing) {
    // No handle was created, so 5 is unknown. Like the null handle pointer, it gives 0 without an
    // error code or a request.
    int handle = 5;
    int error = kUntouched;
    EXPECT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 0);
    EXPECT_EQ(VYK_Login(nullptr, kUser, kPassword, &error), 0);
    EXPECT_EQ(error, kUntouched);
    EXPECT_TRUE(camera->Journal().empty());
}

TEST_F(LoginTest, NullCredentialsAreTakenFromTheHandle) {
    int handle = CameraHandle();
    int error = kUntouched;
    // The handle was created with the right user and password, so success shows that these were
    // used for the proof.
    EXPECT_EQ(VYK_Login(&handle, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(LoginTest, AnHtmlIdPageGivesAnEmptyId) {
    // The first reply is a web page in place of the id document, the second an empty body. The
    // login goes on with an empty id and takes the empty second reply as success.
    testsupport::CannedServer peer(
        HostIp("127.0.0.3"),
        {testsupport::CannedReply("HTTP/1.1 200 OK", "<html><body>Apache Tomcat</body></html>"),
         testsupport::CannedReply("HTTP/1.1 200 OK", "")});
    int handle = VYK_CreateHandle(peer.Address(), peer.Port(), kUser, kPassword);
    int error = kUntouched;
    EXPECT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 1);
    const auto requests = peer.Requests();
    // Only the first two requests matter here, and a successful login may go on to ask for the
    // version.
    ASSERT_GE(requests.size(), 2u);
    // The empty id is written as a self-closing element, and the proof is computed over an empty
    // text in its place.
    EXPECT_NE(requests[1].find("\t\t<authenticationid/>\n"), std::string::npos);
    EXPECT_EQ(Between(requests[1], "<password>", "</password>"),
              devsim::LoginProof(kUser, kPassword, ""));
}

TEST(LoginProofTest, IsBase64OfTheHexDigestAndFollowsTheId) {
    const struct {
        const char* user;
        const char* password;
        const char* id;
    } cases[] = {{"admin", "Secret-42", "0123abcd"}, {"", "", ""}, {"ü", "a,b", "x y"}};
    for (const auto& c : cases) {
        const std::string proof = LoginProof(c.user, c.password, c.id);
        // Base64 turns 3 bytes into 4 characters: 32 bytes make ten full groups and one of 2
        // bytes, so 11 * 4 = 44 characters with one fill character at the end.
        EXPECT_EQ(proof.size(), 44u);
        EXPECT_EQ(proof[43], '=');  // 32 bytes: exactly one fill character
        EXPECT_NE(proof[42], '=');
        EXPECT_EQ(proof, devsim::LoginProof(c.user, c.password, c.id));
    }
    // With user and password unchanged, a different id alone has to change the proof.
    EXPECT_NE(LoginProof("admin", "pw", "id1"), LoginProof("admin", "pw", "id2"));
}

// ---------------------------------------------------------------------------------------------
// CGI version and logout

TEST(CgiVersionTest, VersionsCompareNumericallyFieldByField) {
    const struct {
        const char* version;
        bool atLeast;
    } cases[] = {
        {"7.1.3.1", true}, {"7.1.2.9", false},    {"7.1.10.0", true},
        {"7.2", true},     {"7.1.3", false},      {"8", true},
        {"", false},       {"6.99.99.99", false}, {"7.1.3.1.1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CgiVersionAtLeast(c.version, kCgiVersionFloor), c.atLeast) << c.version;
    }
}

TEST_F(LoginTest, CheckWithoutAnEntryFetchesAndAnswersFalseOnce) {
    camera->SetCgiVersion("7.1.10.0");
    int handle = LoggedInHandle();
    EXPECT_TRUE(CgiVersion_Check(&handle));
    CgiVersion_ClearAll();
    EXPECT_FALSE(CgiVersion_Check(&handle));
    EXPECT_EQ(camera->Journal().size(), 1u);
    EXPECT_TRUE(CgiVersion_Check(&handle));
}

TEST_F(LoginTest, LogoutSendsNothingAndEmptiesEveryCachedVersion) {
    int first = LoggedInHandle();
    devsim::CameraSettings s;
    s.address = "127.0.0.3";
    s.user = kUser;
    s.password = kPassword;
    devsim::CameraServer other(s);
    int second = VYK_CreateHandle(HostIp("127.0.0.3"), other.Port(), kUser, kPassword);
    int error = kUntouched;
    ASSERT_EQ(VYK_Login(&second, kUser, kPassword, &error), 1);
    ASSERT_TRUE(CgiVersion_Find(second, nullptr));
    // The second login's requests are cleared here, so the empty journals below speak for the
    // logout alone.
    other.ClearJournal();

    EXPECT_EQ(VYK_Logout(&first, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_FALSE(CgiVersion_Find(first, nullptr));
    // Logging out the first device also empties the cached version of the second, which was not
    // logged out.
    EXPECT_FALSE(CgiVersion_Find(second, nullptr));
    EXPECT_TRUE(camera->Journal().empty());
    EXPECT_TRUE(other.Journal().empty());
    // The login itself stays: the device can still be asked.
    EXPECT_TRUE(StoredAuc(first, nullptr));
    std::string version;
    // The version can be read again without a new login, because the request uses the login text
    // that the logout left in place.
    EXPECT_EQ(GetCgiVersion(&first, &version, &error), 1);
}

TEST_F(LoginTest, LogoutOfADeviceNeverLoggedInDropsTheHandle) {
    int handle = CameraHandle();
    int error = kUntouched;
    EXPECT_EQ(VYK_Logout(&handle, &error), 0);
    // Without a stored login, the logout reports its own code and removes the handle. The second
    // logout then meets an unknown handle and returns 0 with the error variable untouched.
    EXPECT_EQ(error, VYK_ERR_LOGOUT_NO_LOGIN);
    TDevHandleInfo info{};
    EXPECT_EQ(VYK_GetInfoFromHandle(handle, &info), 0);

    error = kUntouched;
    EXPECT_EQ(VYK_Logout(&handle, &error), 0);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(LoginTest, ALoginBelongsToTheAddressAndPort) {
    int handle = LoggedInHandle();
    devsim::CameraSettings s;
    s.address = "127.0.0.2";
    s.user = kUser;
    s.password = kPassword;
    devsim::CameraServer samePlace(s);
    // An address keeps its first record, so without this call the new handle would still point to
    // the first camera's port.
    VYK_DestroyHandle();
    int other = VYK_CreateHandle(HostIp("127.0.0.2"), samePlace.Port(), kUser, kPassword);
    std::string version;
    int error = kUntouched;
    EXPECT_EQ(GetCgiVersion(&other, &version, &error), 0);
    // The stored login belongs to the other port, so the request is refused locally and the second
    // camera sees nothing.
    EXPECT_EQ(error, VYK_ERR_NOT_LOGIN);
    EXPECT_TRUE(samePlace.Journal().empty());

    VYK_DestroyHandle();
    handle = CameraHandle();
    // Destroying the handles did not remove the login: a new handle for the first camera's port
    // works without logging in again.
    EXPECT_EQ(GetCgiVersion(&handle, &version, &error), 1);
    EXPECT_EQ(version, "7.1.3.1");
}
