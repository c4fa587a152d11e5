// The voice call and snapshot exports through the loaded library against the simulated camera:
// a call started and stopped changes the camera's call state, a snapshot is saved byte for byte,
// a cut picture leaves no file behind, and hostile replies end in an error code or a bounded
// record (a snapshot's in an error code and the caller's file as it was).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "devsim/camera_media.h"
#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykcall.h"
#include "vopkit/vykerror.h"

using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::TextOf;

namespace {

using StateFn = int (*)(int*, TCallStateInfo*, int, int32_t*);
using StartFn = int (*)(int*, int, TCallPortInfo*, int32_t*, int32_t*);
using StopFn = int (*)(int*, uint32_t, int32_t*);
using UrlFn = int (*)(int*, int, TSnapInfo*, int32_t*);
using ShotFn = int (*)(int*, int, const char*, int32_t*);

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class E2eCall : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        state = Sym<StateFn>("VYK_VoiceCallState");
        start = Sym<StartFn>("VYK_StartVoiceCall");
        stop = Sym<StopFn>("VYK_StopVoiceCall");
        url = Sym<UrlFn>("VYK_GetPuSnapShotUrl");
        shot = Sym<ShotFn>("VYK_PuSnapShot");
        std::string pattern = ::testing::TempDir() + "/e2ecallXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::remove(File().c_str());
        ::rmdir(dir.c_str());
        E2eCamera::TearDown();
    }

    std::string File() const { return dir + "/picture.jpg"; }

    uint8_t CallOn() {
        TCallStateInfo s{7};
        int error = kUntouched;
        EXPECT_EQ(state(&handle, &s, 0, &error), 1);
        return s.enable;
    }

    // A picture of n bytes of every value, at the camera's path for channel 1, announced with
    // the camera's own address.
    std::string PutPicture(size_t n, bool cut) {
        std::string picture(n, '\0');
        std::mt19937 gen(7);
        for (char& c : picture) {
            c = static_cast<char>(gen() & 0xFF);
        }
        const std::string path = devsim::SnapshotPicturePath(1);
        if (cut) {
            camera->SetShortReply(path, picture);
        } else {
            camera->SetReply(path, picture);
        }
        camera->Model().SetValue(
            "snapshot/1", "picurl",
            "http://" + camera->Address() + ":" + std::to_string(camera->Port()) + path);
        return picture;
    }

    StateFn state = nullptr;
    StartFn start = nullptr;
    StopFn stop = nullptr;
    UrlFn url = nullptr;
    ShotFn shot = nullptr;
    std::string dir;
};

}  // namespace

TEST_F(E2eCall, AStartedCallRunsUntilItIsStopped) {
    EXPECT_EQ(CallOn(), 0);
    TCallPortInfo port;
    std::memset(&port, '#', sizeof(port));
    int32_t len = kUntouched;
    int error = kUntouched;
    ASSERT_EQ(start(&handle, VYK_CALL_RTSP_TCP, &port, &len, &error), 1) << error;
    EXPECT_EQ(len, 25);
    EXPECT_EQ(port.id, 1u);
    EXPECT_EQ(port.rtp, 40000);
    EXPECT_EQ(port.rtcp, 40001);
    EXPECT_EQ(TextOf(port.streamtype), "audio");
    EXPECT_EQ(CallOn(), 1);
    EXPECT_EQ(camera->Model().Value("voicecall", "streamtype"), "rtsp_tcp");

    // Only the running call's id stops it.
    EXPECT_EQ(stop(&handle, 2, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kNoSuchCallStatus));
    EXPECT_EQ(CallOn(), 1);
    error = kUntouched;
    ASSERT_EQ(stop(&handle, port.id, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(CallOn(), 0);
}

TEST_F(E2eCall, ASnapshotIsSavedByteForByte) {
    // Larger than any of the library's buffers, so that it arrives in many pieces.
    const std::string picture = PutPicture(300 * 1024 + 17, false);
    { std::ofstream(File()) << "an older and longer file than nothing"; }
    int error = kUntouched;
    ASSERT_EQ(shot(&handle, 1, File().c_str(), &error), 1) << error;
    EXPECT_EQ(error, kUntouched);
    EXPECT_TRUE(FileText(File()) == picture);

    TSnapInfo got;
    std::memset(&got, '#', sizeof(got));
    ASSERT_EQ(url(&handle, 1, &got, &error), 1);
    EXPECT_EQ(TextOf(got.picurl), camera->Model().Value("snapshot/1", "picurl"));
}

TEST_F(E2eCall, ACutPictureLeavesNoFileBehind) {
    PutPicture(5000, true);
    int error = kUntouched;
    EXPECT_EQ(shot(&handle, 1, File().c_str(), &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
    EXPECT_FALSE(Exists(File()));

    // A file that was there stays as it was.
    { std::ofstream(File()) << "kept"; }
    error = kUntouched;
    EXPECT_EQ(shot(&handle, 1, File().c_str(), &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
    EXPECT_EQ(FileText(File()), "kept");
}

// The file snapshot reads the camera's address reply first: a hostile one ends in an error code
// and leaves the caller's file as it was; replies whose address is still whole fetch the picture.
TEST_F(E2eCall, HostileAddressRepliesLeaveTheFileAlone) {
    const std::string picture = PutPicture(3000, false);
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int error;  // kUntouched: the picture is saved
    } cases[] = {
        {"error status", {.errorStatus = 11}, 11},
        {"no reply element", {.omitElement = "snapinfo"}, VYK_ERR_BUILD},
        {"long texts", {.longTexts = 120}, VYK_ERR_BUILD},
        {"texts beyond any buffer", {.longTexts = 50000}, VYK_ERR_SEND},
        {"words for numbers", {.numberText = "many"}, kUntouched},
        {"numbers beyond 32 bits", {.numberText = "99999999999999999999"}, kUntouched},
        {"a truncated body", {.truncated = true}, VYK_ERR_SEND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults("//zuvapi//storage//1//snappic//1", c.faults);
        { std::ofstream(File()) << "kept"; }
        int error = kUntouched;
        const int result = shot(&handle, 1, File().c_str(), &error);
        EXPECT_EQ(result, c.error == kUntouched ? 1 : 0);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(FileText(File()) == (c.error == kUntouched ? picture : "kept"));
    }
    camera->Model().ClearFaults();
}

TEST_F(E2eCall, HostileRepliesGiveAnErrorOrABoundedRecord) {
    ExpectHostileRepliesBounded({
        {"//zuvapi//video//call//state", "callstateinfo", sizeof(TCallStateInfo),
         [&](void* r, int* e) { return state(&handle, static_cast<TCallStateInfo*>(r), 0, e); }},
        {"//zuvapi//storage//1//snappic//1", "snapinfo", sizeof(TSnapInfo),
         [&](void* r, int* e) { return url(&handle, 1, static_cast<TSnapInfo*>(r), e); }},
    });

    // The prepare reply's status is not judged; without ports the call cannot start (8), a reply
    // that cannot be read gives no ports either.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
    } cases[] = {
        {"error status", {.errorStatus = 11}, 0, VYK_ERR_BUILD},
        {"no ports", {.omitElement = "callportinfo"}, 0, VYK_ERR_BUILD},
        {"long texts", {.longTexts = 120}, 1, kUntouched},
        {"texts beyond any buffer", {.longTexts = 50000}, 0, VYK_ERR_SEND},
        {"words for numbers", {.numberText = "many"}, 0, VYK_ERR_BUILD},
        // The id saturates, and the camera knows no such call.
        {"numbers beyond 32 bits",
         {.numberText = "99999999999999999999"},
         0,
         static_cast<int>(devsim::kNoSuchCallStatus)},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_BUILD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults("//zuvapi//video//call//prepare", c.faults);
        GuardedBytes port(sizeof(TCallPortInfo));
        int32_t len = kUntouched;
        int error = kUntouched;
        const int result = start(&handle, 0, static_cast<TCallPortInfo*>(port.get()), &len, &error);
        EXPECT_TRUE(port.GuardsKept());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
    }
    camera->Model().ClearFaults();
}
