// The exact requests of the voice call and snapshot exports, written by hand from the request
// forms, and which snapshot addresses lead to a picture request.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "requests/media/snap_url.h"
#include "vopkit/vykcall.h"
#include "vopkit/vykerror.h"

using goldentest::Head;
using logintest::HostIp;
using logintest::kUntouched;

namespace {

// Checks which requests the call and snapshot exports send, and in what order, against a simulated
// camera. Calls with one exchange go through ExpectEachSent; those with two, such as prepare then
// start, or address then picture, go through Journal, which lists each request of one call. The
// picture tests also read the written file back, and its folder is made on demand and removed
// after the test. The last test needs no camera: it feeds addresses straight to
// snapurl::PicturePath, the check that decides whether a picture is fetched.
constexpr char kSnap1[] = "//zuvapi//storage//1//snappic//1";

class CallGolden : public goldentest::GoldenTest {
protected:
    // The file goes first, because rmdir removes only an empty folder. A test that never asked for
    // a path has an empty dir and leaves nothing to remove.
    void TearDown() override {
        if (!dir.empty()) {
            std::remove((dir + "/shot.jpg").c_str());
            ::rmdir(dir.c_str());
        }
        GoldenTest::TearDown();
    }

    // Every request the call sent, in order, with the call's result.
    std::vector<std::string> Journal(const std::function<int()>& call, int* result) {
        // Clearing first keeps the login and earlier calls out of the list.
        camera->ClearJournal();
        *result = call();
        return camera->Journal();
    }

    // A file name in a folder of this test's own.
    std::string ShotPath() {
        // The folder is made at the first call; later calls in the same test get the same path.
        if (dir.empty()) {
            // mkdtemp replaces the six X characters in place, which is why it gets the string's
            // own buffer and the name is copied to dir only afterwards.
            std::string pattern = ::testing::TempDir() + "/callgoldenXXXXXX";
            EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
            dir = pattern;
        }
        return dir + "/shot.jpg";
    }

    std::string dir;
};

// Reads bytes as they are, zero bytes included. A file that cannot be opened gives an empty
// string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(CallGolden, OneExchangeCallsSendTheirRequests) {
    LoggedIn();
    TCallStateInfo state{};
    // The rows share this record, and the check after the table relies on their order: 0x702 has
    // the low byte 2, and the row after it has no record to write to.
    TSnapInfo url{};
    ExpectEachSent(
        {
            {"call state, a bare GET",
             [&](int* e) { return VYK_VoiceCallState(&handle, &state, 0, e); },
             Head("GET", "//zuvapi//video//call//state", 0)},
            {"snapshot address", [&](int* e) { return VYK_GetPuSnapShotUrl(&handle, 1, &url, e); },
             Post(kSnap1, "")},
            // Only the low eight bits of the channel go into the path.
            {"snapshot address low bits",
             [&](int* e) { return VYK_GetPuSnapShotUrl(&handle, 0x702, &url, e); },
             Post("//zuvapi//storage//1//snappic//2", "")},
            {"snapshot address into no record",
             [&](int* e) { return VYK_GetPuSnapShotUrl(&handle, 1, nullptr, e); },
             Post(kSnap1, "")},
        },
        1, kUntouched);
    // The last address read is channel 2's.
    EXPECT_EQ(std::string(url.picurl), "/snap/2.jpg");

    // Call id 0 is no call, so a stop for it is refused. A null state record is refused too,
    // unlike the null record for the snapshot address above, where the request still goes out.
    ExpectEachSent(
        {
            {"null state", [&](int* e) { return VYK_VoiceCallState(&handle, nullptr, 0, e); }, ""},
            {"stop of call 0", [&](int* e) { return VYK_StopVoiceCall(&handle, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

// A start takes two exchanges: prepare returns the ports and an id, and start sends that id back
// with the name of the transport. The transport number is the index into names.
TEST_F(CallGolden, TheCallStartsWithThePreparedIdAndTheTransportName) {
    LoggedIn();
    const char* names[] = {"rtp_udp", "rtp_tcp", "rtsp_tcp", "rtsp_udp"};
    for (int transport = 0; transport < 4; ++transport) {
        SCOPED_TRACE(transport);
        TCallPortInfo port{};
        int32_t len = kUntouched;
        int error = kUntouched;
        int result = -1;
        // -1 is neither success nor failure, so a result of 1 afterwards must come from the call.
        const auto sent = Journal(
            [&] { return VYK_StartVoiceCall(&handle, transport, &port, &len, &error); }, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(len, 25);
        // The camera hands out ids from 1 on.
        const std::string id = std::to_string(transport + 1);
        EXPECT_EQ(port.id, static_cast<uint32_t>(transport + 1));
        EXPECT_EQ(
            sent,
            (std::vector<std::string>{
                Head("GET", "//zuvapi//video//call//prepare", 0),
                Feature("//zuvapi//video//call//start", "callstartinfo",
                        {"<id>" + id + "</id>",
                         "<streamtype>" + std::string(names[transport]) + "</streamtype>"})}));
    }
    // Transport 3 was the last one started and got id 4, so this stops a call that exists.
    ExpectEachSent({{"stop", [&](int* e) { return VYK_StopVoiceCall(&handle, 4, e); },
                     Feature("//zuvapi//video//call//stop", "callstopinfo", {"<id>4</id>"})}},
                   1, kUntouched);
}

// The first three rows fail on their arguments, before prepare is sent. The last two get as far as
// prepare and then lack a usable id, so start must not follow.
TEST_F(CallGolden, AStartThatCannotBeMadeEndsEarly) {
    LoggedIn();
    TCallPortInfo port{};
    int32_t len = kUntouched;
    const std::string prepare = Head("GET", "//zuvapi//video//call//prepare", 0);
    const struct {
        const char* name;
        // With id 0 the port record was still read, so the length is written although the call
        // fails. A reply without port data leaves the length untouched.
        const char* prepareReply;  // null: the camera's own
        int transport;
        TCallPortInfo* port;
        std::vector<std::string> sent;
        int32_t len;
    } cases[] = {
        {"a transport without a name", nullptr, 4, &port, {}, kUntouched},
        {"a negative transport", nullptr, -1, &port, {}, kUntouched},
        {"no record for the ports", nullptr, 0, nullptr, {}, kUntouched},
        {"call id 0",
         "<callportinfo><id>0</id><rtp>1</rtp><rtcp>2</rtcp><streamtype>a</streamtype>"
         "</callportinfo>",
         0,
         &port,
         {prepare},
         25},
        {"no ports",
         "<responsestatus><statuscode>1</statuscode></responsestatus>",
         0,
         &port,
         {prepare},
         kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reply set for one row would otherwise still answer the next.
        camera->ClearReplies();
        if (c.prepareReply != nullptr) {
            // The reply is registered under the path with single slashes, while the request
            // carries doubled ones.
            camera->SetReply("/zuvapi/video/call/prepare", c.prepareReply);
        }
        len = kUntouched;
        int error = kUntouched;
        int result = -1;
        EXPECT_EQ(
            Journal([&] { return VYK_StartVoiceCall(&handle, c.transport, c.port, &len, &error); },
                    &result),
            c.sent);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
        EXPECT_EQ(len, c.len);
    }
}

TEST_F(CallGolden, TheSnapshotFetchesThePicturePathFromTheCamera) {
    LoggedIn();
    // The length is given because the text holds a zero byte, where a constructor without it would
    // stop. The comparison with the file then shows that the picture is written by length and not
    // as a string.
    const std::string picture("\xFF\xD8 picture \0 bytes \xFF\xD9", 22);
    camera->SetReply("/snap/1.jpg", picture);
    camera->Model().SetValue("snapshot/1", "picurl", "http://127.0.0.2:80/snap/1.jpg");
    const std::string path = ShotPath();
    int error = kUntouched;
    int result = -1;
    // 0x101 has the low byte 1, so channel 1 is asked. The second request carries only the path of
    // the address, without its host and port.
    EXPECT_EQ(
        Journal([&] { return VYK_PuSnapShot(&handle, 0x101, path.c_str(), &error); }, &result),
        (std::vector<std::string>{Post(kSnap1, ""), Head("GET", "/snap/1.jpg", 0)}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(FileText(path), picture);
}

TEST_F(CallGolden, AnAddressBeyondTheCameraIsNotFetched) {
    LoggedIn();
    // The file exists beforehand with known text, so a refused picture must neither empty nor
    // replace it.
    const std::string path = ShotPath();
    { std::ofstream(path) << "kept"; }
    // Another host, no address at all, and a path with a blank in it. Each time the address query
    // goes out and the picture request does not.
    for (const char* picurl : {"http://10.1.2.3/snap/1.jpg", "", "http://127.0.0.2/snap/a b"}) {
        SCOPED_TRACE(picurl);
        camera->Model().SetValue("snapshot/1", "picurl", picurl);
        int error = kUntouched;
        int result = -1;
        EXPECT_EQ(
            Journal([&] { return VYK_PuSnapShot(&handle, 1, path.c_str(), &error); }, &result),
            std::vector<std::string>{Post(kSnap1, "")});
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
        EXPECT_EQ(FileText(path), "kept");
    }
    int error = kUntouched;
    int result = -1;
    // A file name of 300 characters is refused before even the address is asked for, and so is a
    // null name below.
    const std::string tooLong(300, 'x');
    EXPECT_TRUE(
        Journal([&] { return VYK_PuSnapShot(&handle, 1, tooLong.c_str(), &error); }, &result)
            .empty());
    EXPECT_EQ(error, VYK_ERR_BUILD);
    EXPECT_TRUE(
        Journal([&] { return VYK_PuSnapShot(&handle, 1, nullptr, &error); }, &result).empty());
}

TEST(SnapUrl, OnlyAddressesOfTheCameraItselfGiveAPicturePath) {
    const uint32_t camera = HostIp("192.168.1.10");
    const struct {
        const char* url;
        const char* path;  // null: refused
    } cases[] = {
        {"http://192.168.1.10/snap/1.jpg", "/snap/1.jpg"},
        {"HTTP://192.168.1.10:8080/pic/2.jpg", "/pic/2.jpg"},
        {"https://192.168.1.10/snap/1.jpg?size=2#top", "/snap/1.jpg?size=2"},
        {"/snap/1.jpg", "/snap/1.jpg"},
        {"http://192.168.1.11/snap/1.jpg", nullptr},
        {"http://192.168.1.100/snap/1.jpg", nullptr},
        {"http://camera.example/snap/1.jpg", nullptr},
        {"http://user@192.168.1.10/snap/1.jpg", nullptr},
        {"http://192.168.1.10:port/snap/1.jpg", nullptr},
        {"http://[::1]/snap/1.jpg", nullptr},
        {"ftp://192.168.1.10/snap/1.jpg", nullptr},
        {"//192.168.1.10/snap/1.jpg", nullptr},
        {"http://192.168.1.10", nullptr},
        {"http://192.168.1.10?x=/y", nullptr},
        {"snap/1.jpg", nullptr},
        {"", nullptr},
        {"/snap/1.jpg HTTP/1.1\r\nX: y", nullptr},
        {"/snap/\t1.jpg", nullptr},
    };
    // The third row shows the cutting: scheme and host go, the query stays and the part from # on
    // is dropped, which leaves "/snap/1.jpg?size=2". An address that is only a path is taken as it
    // is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A refused address must leave the caller's string alone, so it starts with a text that no
        // row expects as a path.
        std::string path = "untouched";
        EXPECT_EQ(snapurl::PicturePath(c.url, camera, &path), c.path != nullptr);
        EXPECT_EQ(path, c.path != nullptr ? c.path : "untouched");
    }
}
