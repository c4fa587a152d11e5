// The live-video control exports through the loaded library against the simulated camera: the
// audio switch and volume and the multi-video mode read back what was set, a key frame reaches
// the camera, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <string>

#include "e2e_camera_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykvideoctl.h"

using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetVolumeFn = int (*)(int*, TVolumeInfo*, int, int32_t*);
using SetVolumeFn = int (*)(int*, const TVolumeInfo*, int, int32_t*);
using GetModeFn = int (*)(int*, int, TMultiVideoInfo*, int32_t*, int32_t*);
using SetModeFn = int (*)(int*, const TMultiVideoParam*, int, int32_t*);
using KeyFrameFn = int (*)(int*, uint32_t, int32_t*);

// The tests compare in two ways: volume and mode are set and read back through the library, while
// the key frame, which has no getter here, is looked up in the camera's model.
class E2eVideoCtl : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        // The pointer types are spelled out above and must be kept equal to the header by hand.
        getVolume = Sym<GetVolumeFn>("VYK_GetVideoVolume_RTCP");
        setVolume = Sym<SetVolumeFn>("VYK_SetVideoVolume_RTCP");
        getMode = Sym<GetModeFn>("VYK_GetMultiVideoMode");
        setMode = Sym<SetModeFn>("VYK_SetMultiVideoMode");
        keyFrame = Sym<KeyFrameFn>("VYK_SendKeyFrame");
    }

    GetVolumeFn getVolume = nullptr;
    SetVolumeFn setVolume = nullptr;
    GetModeFn getMode = nullptr;
    SetModeFn setMode = nullptr;
    KeyFrameFn keyFrame = nullptr;
};

}  // namespace

TEST_F(E2eVideoCtl, TheVolumeReadsBackWhatWasSet) {
    // Both ends of the range the test uses and a value between them, so a fixed answer cannot
    // pass.
    for (const TVolumeInfo set : {TVolumeInfo{0, 0}, TVolumeInfo{1, 100}, TVolumeInfo{1, 37}}) {
        SCOPED_TRACE(int(set.volume));
        int error = kUntouched;
        ASSERT_EQ(setVolume(&handle, &set, 0, &error), 1) << error;
        // 9 is none of the values set, so a call that succeeds without writing anything is
        // noticed.
        TVolumeInfo got{9, 9};
        ASSERT_EQ(getVolume(&handle, &got, 0, &error), 1);
        EXPECT_EQ(got.enableaudio, set.enableaudio);
        EXPECT_EQ(got.volume, set.volume);
        EXPECT_EQ(error, kUntouched);
    }
}

TEST_F(E2eVideoCtl, TheAudioSwitchIsOnForTrueInAnyCase) {
    const struct {
        const char* text;
        uint8_t on;
    } cases[] = {{"TRUE", 1}, {"True", 1}, {"true", 1}, {"false", 0}, {"1", 0}, {"yes", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Written straight into the model, because the texts to be tried go beyond what the setter
        // is asked to send. "1" and "yes" count as off.
        camera->Model().SetValue("videovolume", "enableaudio", c.text);
        TVolumeInfo got{7, 7};
        int error = kUntouched;
        ASSERT_EQ(getVolume(&handle, &got, 0, &error), 1);
        EXPECT_EQ(got.enableaudio, c.on);
        // The switch is changed alone, so the camera's volume of 50 must come through unchanged.
        EXPECT_EQ(got.volume, 50);
    }
}

TEST_F(E2eVideoCtl, EachSourceKeepsItsMultiVideoMode) {
    // Source 2 is set and source 1 must keep "single". 0x102 has the low byte 2 and must therefore
    // read the mode of source 2.
    TMultiVideoParam param{};
    param.videosource = 2;
    PutText(param.multivideo, "sixteen-windows");
    int error = kUntouched;
    ASSERT_EQ(setMode(&handle, &param, 0, &error), 1) << error;
    const struct {
        int source;
        const char* mode;
    } cases[] = {{1, "single"}, {2, "sixteen-windows"}, {0x102, "sixteen-windows"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TMultiVideoInfo got;
        // Filled with a visible character, so a missing terminator would lengthen the text
        // compared below.
        std::memset(&got, '#', sizeof(got));
        int32_t len = kUntouched;
        ASSERT_EQ(getMode(&handle, c.source, &got, &len, &error), 1);
        EXPECT_EQ(TextOf(got.multivideo), c.mode);
        // The length is that of the record, not of the text: "single" gives 17 just as the longer
        // name does.
        EXPECT_EQ(len, 17);
    }
}

TEST_F(E2eVideoCtl, AKeyFrameNamesItsLivePlay) {
    int error = kUntouched;
    ASSERT_EQ(keyFrame(&handle, 77, &error), 1);
    EXPECT_EQ(camera->Model().Value("keyframe", "playid"), "77");
    // Play id 0 is refused with the build error, and the model still holding 77 shows that the
    // camera's state did not change.
    EXPECT_EQ(keyFrame(&handle, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    EXPECT_EQ(camera->Model().Value("keyframe", "playid"), "77");
}

TEST_F(E2eVideoCtl, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // A row names the path to disturb, the reply's element, the size of the record and the call.
    // The shared helper knows just a record and an error code, so the lambdas supply the other
    // arguments.
    ExpectHostileRepliesBounded({
        {"//zuvapi//video//volume", "volumeinfo", sizeof(TVolumeInfo),
         [&](void* r, int* e) { return getVolume(&handle, static_cast<TVolumeInfo*>(r), 0, e); }},
        {"//zuvapi//video//1//multivideo", "multivideoinfo", sizeof(TMultiVideoInfo),
         [&](void* r, int* e) {
             // The mode's length output has no place in the helper's signature and is dropped
             // here.
             int32_t len = 0;
             return getMode(&handle, 1, static_cast<TMultiVideoInfo*>(r), &len, e);
         }},
    });
}
