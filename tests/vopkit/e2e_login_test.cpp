// The handle and login exports of the shared library as a caller loads it, against the
// simulated camera: the exact request bytes on the wire, the CGI-version read and the logout.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "devsim/camera_server.h"
#include "devsim/login_proof.h"
#include "support/vopkit_so.h"
#include "vopkit/vykhandle.h"

namespace {

using InitDllFn = int (*)(int, uint8_t, int*);
using ReleaseDllFn = int (*)();
using CreateHandleFn = int (*)(uint32_t, uint16_t, const char*, const char*);
using DestroyHandleFn = int (*)();
using GetInfoFn = int (*)(int, TDevHandleInfo*);
using LoginFn = int (*)(int*, const char*, const char*, int*);
using LogoutFn = int (*)(int*, int*);

// The login document below spells this name out, so the two must change together.
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "Op3n-Sesame";
// Put into an error variable before a call; finding it afterwards shows that the export did not
// write there.
constexpr int kUntouched = -77;

// The request head the library writes, by hand.
std::string Head(const std::string& requestLine, size_t contentLength) {
    std::string head = requestLine +
                       "\r\n"
                       "Host:www.vopkit.org\r\n"
                       "User-agent:Mozilla/4.0\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n";
    // A request without a body has no length line at all, rather than one that says 0.
    if (contentLength > 0) {
        head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    }
    // The comparison is byte for byte, so spelling, spacing and header order must stay exactly as
    // they are here.
    return head +
           "Accept-language:zh-cn,cn\r\n"
           "Referer: vopkit\r\n"
           "Connecton:Keep-Alive\r\n"
           "\r\n";
}

// The login document for the id the camera handed out, with extra lines before its end tag.
std::string LoginDocument(const std::string& id, const std::string& extra) {
    // The proof depends on the id, so the document can be built only once the id of this login is
    // known. Both newlines at the end count towards the content length.
    return "<contentroot>\n"
           "\t<authenticationinfo type=\"7.0\">\n"
           "\t\t<username>admin</username>\n"
           "\t\t<password>" +
           devsim::LoginProof(kUser, kPassword, id) +
           "</password>\n"
           "\t\t<authenticationid>" +
           id +
           "</authenticationid>\n"
           "\t</authenticationinfo>\n" +
           extra + "</contentroot>\n\n";
}

TEST(E2eLogin, LoginReadsTheVersionAndLogoutSendsNothing) {
    VopkitLibrary lib(VOPKIT_SO);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    const auto initDll = lib.Get<InitDllFn>("VYK_InitDll");
    const auto releaseDll = lib.Get<ReleaseDllFn>("VYK_ReleaseDll");
    const auto createHandle = lib.Get<CreateHandleFn>("VYK_CreateHandle");
    const auto destroyHandle = lib.Get<DestroyHandleFn>("VYK_DestroyHandle");
    const auto getInfo = lib.Get<GetInfoFn>("VYK_GetInfoFromHandle");
    const auto login = lib.Get<LoginFn>("VYK_Login");
    const auto logout = lib.Get<LogoutFn>("VYK_Logout");
    ASSERT_TRUE(initDll && releaseDll && createHandle && destroyHandle && getInfo && login &&
                logout);

    devsim::CameraSettings settings;
    settings.address = "127.0.0.5";
    settings.user = kUser;
    settings.password = kPassword;
    settings.cgiVersion = "7.1.10.0";
    devsim::CameraServer camera(settings);
    in_addr addr{};
    inet_pton(AF_INET, "127.0.0.5", &addr);
    // The handle takes the address as a host-order number, first octet in the top byte, while
    // inet_pton gives network order.
    const uint32_t ip = ntohl(addr.s_addr);

    int initError = kUntouched;
    ASSERT_EQ(initDll(0, 0, &initError), 1);

    // Nothing has logged in before a handle exists.
    int handle = 1;
    int error = kUntouched;
    EXPECT_EQ(login(&handle, kUser, kPassword, &error), 0);
    EXPECT_EQ(error, kUntouched);

    handle = createHandle(ip, camera.Port(), kUser, kPassword);
    ASSERT_EQ(handle, 1);
    TDevHandleInfo info{};
    ASSERT_EQ(getInfo(handle, &info), 1);
    EXPECT_EQ(info.ip, ip);
    EXPECT_EQ(info.port, camera.Port());
    EXPECT_STREQ(info.user, kUser);

    ASSERT_EQ(login(&handle, kUser, kPassword, &error), 1);
    EXPECT_EQ(error, kUntouched);

    const auto journal = camera.Journal();
    // Stops the test on a wrong count, as the three entries are indexed below.
    ASSERT_EQ(journal.size(), 3u);
    // 1. The authentication id.
    EXPECT_EQ(journal[0], Head("GET //zuvapi//link//authenticationid HTTP/1.1", 0));
    // 2. The proof, with the id the camera handed out.
    const std::string idOpen = "<authenticationid>";
    // The id is cut out of the library's own request. The search for the next bracket starts one
    // past the tag's own. With the tag at 100 and the next bracket at 124, the id has 124 - 100 -
    // 18 = 6 characters.
    const size_t at = journal[1].find(idOpen);
    ASSERT_NE(at, std::string::npos);
    const std::string id =
        journal[1].substr(at + idOpen.size(), journal[1].find('<', at + 1) - at - idOpen.size());
    // The extra line goes into the login request alone; the version request repeats the same id
    // and proof without it.
    const std::string loginBody =
        LoginDocument(id,
                      "\t<loginparam  version=\"1.0\" "
                      "xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\"/>\n");
    // The doubled slashes and the two spaces before the protocol are part of the expected bytes.
    EXPECT_EQ(journal[1],
              Head("POST //zuvapi//security//login  HTTP/1.1", loginBody.size()) + loginBody);
    // 3. The CGI version, asked with the login document alone.
    const std::string versionBody = LoginDocument(id, "");
    EXPECT_EQ(journal[2],
              Head("POST /zuvapi/getcgiversion HTTP/1.1", versionBody.size()) + versionBody);

    // Drops the three login requests, so anything left in the journal afterwards would come from
    // the logout.
    camera.ClearJournal();
    EXPECT_EQ(logout(&handle, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_TRUE(camera.Journal().empty());

    // A refused password is the camera's status.
    camera.SetCredentials(kUser, "changed");
    EXPECT_EQ(login(&handle, kUser, kPassword, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kLoginRefusedStatus));

    // Takes no handle number; afterwards the number is unknown and the info call returns 0.
    EXPECT_EQ(destroyHandle(), 1);
    EXPECT_EQ(getInfo(handle, &info), 0);
    EXPECT_EQ(releaseDll(), 1);
}

}  // namespace
