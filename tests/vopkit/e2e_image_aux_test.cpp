// The fill light, colorize, hot point, assist and MTCF exports through the loaded library
// against the simulated camera: what is set is read back (words turned into numbers and back),
// what a set leaves out stays as the camera holds it, and hostile replies end in an error code or
// a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykimageaux.h"

using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;

namespace {

using ColorizeGetFn = int (*)(int*, TColorizeInfo*, int, char*, int, int*);

// Adds nothing to the record fixture but a suite name: ExpectRoundTrips, Get and the camera come
// from its bases.
class E2eImageAux : public e2etest::E2eRecords {};

// Starts from a zeroed record, so the bytes after the mode text are zero and the byte for byte
// comparison can hold.
TFillLightInfo Fill(const std::string& mode, uint16_t brightness, uint16_t threshold) {
    TFillLightInfo info{};
    PutText(info.mode, mode);
    info.brightness = brightness;
    info.threshold = threshold;
    return info;
}

}  // namespace

TEST_F(E2eImageAux, SettingsRoundTrip) {
    // "auto" and "close" send no levels: the camera keeps the last ones sent.
    uint16_t brightness = 0;
    // These two follow what the camera holds. ExpectRoundTrips calls the lambda once for each
    // record, in order, after its set and get, so the order of the records matters. The first one
    // has to send levels, or the zeros here would be compared with the camera's own start values.
    uint16_t threshold = 0;
    ExpectRoundTrips<TFillLightInfo>(
        "VYK_SetFillLight", "VYK_GetFillLight",
        {Fill("manual", 65535, 1), Fill("auto", 5, 6), Fill("night", 0, 300), Fill("close", 9, 9)},
        [&](TFillLightInfo& want) {
            // Traced: "manual" stores 65535 and 1, "auto" with 5 and 6 is expected back as 65535
            // and 1, "night" stores 0 and 300, and "close" with 9 and 9 comes back as 0 and 300.
            const std::string mode = e2etest::TextOf(want.mode);
            if (mode == "auto" || mode == "close") {
                want.brightness = brightness;
                want.threshold = threshold;
            } else {
                brightness = want.brightness;
                threshold = want.threshold;
            }
        });

    std::vector<THotPointInfo> hot(3);
    PutText(hot[0].enable, "open");
    PutText(hot[1].enable, std::string(63, 'h'));
    // Markup characters in a value must survive the way out and back.
    PutText(hot[2].enable, "a<b&c");
    ExpectRoundTrips<THotPointInfo>("VYK_SethotPointState", "VYK_GethotPointState", hot,
                                    [](THotPointInfo&) {});

    // Another mode reads back as open, another level as custom.
    ExpectRoundTrips<TAssTeleZoomInfo>("VYK_AssTeleZoomInfo", "VYK_GetAssTeleZoomInfo",
                                       {{0, 0, 1, 2, 3, 4, 5, 6, 7, 1.25f},
                                        {1, 1, 4294967295u, 0, 0, 0, 0, 0, 0, 0.5f},
                                        {7, 2, 10, 20, 30, 40, 50, 60, 70, 0.0f},
                                        {1, 3, 0, 0, 0, 0, 0, 0, 0, 3.75f},
                                        {1, 9, 0, 0, 0, 0, 0, 0, 0, 100.0f}},
                                       [](TAssTeleZoomInfo& want) {
                                           // Mode 7 is expected as 1.
                                           want.mode = want.mode != 0;
                                           // Levels 0 to 2 come back as they are, and 3 and above
                                           // as 3, so 9 becomes 3.
                                           want.level = want.level < 3 ? want.level : 3;
                                       });

    // The mode is a truth value on the way back: 200 returns as 1. The numbers beside it keep
    // their full range, up to the largest of 32 bits.
    ExpectRoundTrips<TAssMalfInfo>("VYK_AssMalfInfo", "VYK_GetAssMalfInfo",
                                   {{1, 4294967295u, 0}, {0, 7, 8}, {200, 1, 2}},
                                   [](TAssMalfInfo& want) { want.mode = want.mode != 0; });

    // Another MTCF value sends no mode: the camera keeps the last one.
    uint8_t mtcf = 0;
    ExpectRoundTrips<TMtcfInfo>("VYK_SetMTCF", "VYK_GetMTCF", {{1}, {2}, {0}, {255}, {1}},
                                [&](TMtcfInfo& want) {
                                    // Traced: 1 is stored, 2 is expected back as 1, 0 is stored,
                                    // 255 is expected back as 0, and 1 is stored again.
                                    if (want.mode > 1) {
                                        want.mode = mtcf;
                                    }
                                    // Runs after the replacement, so a value that was not sent
                                    // never becomes the remembered mode.
                                    mtcf = want.mode;
                                });
}

// This get has a text output beside the record, which RecordFn has no place for, so the round trip
// is written out here.
TEST_F(E2eImageAux, ColorizeRoundTripsWithItsAttribute) {
    const auto set = Sym<e2etest::ConstRecordFn<TColorizeInfo>>("VYK_SetColorSize");
    const auto get = Sym<ColorizeGetFn>("VYK_GetColorSize");
    ASSERT_TRUE(set && get);
    for (const std::string& text : {std::string("open"), std::string(63, 'c'), std::string()}) {
        SCOPED_TRACE(text);
        TColorizeInfo info{};
        PutText(info.colorize, text);
        int error = kUntouched;
        ASSERT_EQ(set(&handle, &info, 0, &error), 1) << camera->Model().LastProblem();
        TColorizeInfo got;
        // The fill makes unwritten bytes visible. As info was zeroed first, the get has to clear
        // the rest of the record behind the text, even for the empty one.
        std::memset(&got, 'z', sizeof(got));
        char attr[VYK_COLORIZE_ATTR_BYTES];
        ASSERT_EQ(get(&handle, &got, 0, attr, 0, &error), 1) << error;
        EXPECT_EQ(FirstDifference(&got, &info, sizeof(got)), "");
        // The attribute lists the choices and does not follow the value: it is the same after each
        // of the three sets.
        EXPECT_STREQ(attr, "open,close,auto");
        EXPECT_EQ(error, kUntouched);
    }
}

TEST_F(E2eImageAux, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // One buffer serves every call of the colorize get below. The lambda holds it by reference,
    // which works because the calls are made before ExpectHostileRepliesBounded returns.
    GuardedBytes attr(VYK_COLORIZE_ATTR_BYTES);
    const auto colorize = Sym<ColorizeGetFn>("VYK_GetColorSize");
    // Checked up front, as the lambda calls the pointer without a test of its own.
    ASSERT_NE(colorize, nullptr);
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(),
        {
            Get<TFillLightInfo>("VYK_GetFillLight", "/zuvapi/ext/plugin/filllight",
                                "filllightinfo"),
            {"VYK_GetColorSize", "/zuvapi/image/1/colorize", sizeof(TColorizeInfo),
             [&](void* r, int* e) {
                 return colorize(&handle, static_cast<TColorizeInfo*>(r), 0,
                                 static_cast<char*>(attr.get()), 0, e);
             },
             "colorizeinfo"},
            Get<THotPointInfo>("VYK_GethotPointState", "/zuvapi/image/1/hotpointswitch",
                               "hotpointinfo"),
            Get<TAssTeleZoomInfo>("VYK_GetAssTeleZoomInfo", "/zuvapi/assist/telezoom/1",
                                  "asstelezoominfo"),
            Get<TAssMalfInfo>("VYK_GetAssMalfInfo", "/zuvapi/assist/malf/1", "assmalfinfo"),
            Get<TMtcfInfo>("VYK_GetMTCF", "/zuvapi/video/1/mtcf", "mtcfinfo"),
        });
    // One check at the end covers all the replies, since nothing puts an overwritten guard byte
    // back.
    EXPECT_TRUE(attr.GuardsKept());
}
