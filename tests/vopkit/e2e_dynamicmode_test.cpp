// The dynamic-range and backlight exports through the loaded library against the simulated
// camera's two channels: each level set on a channel is read back from it, highlight
// compensation and backlight share their write path without disturbing each other, the backlight
// region comes back for a region mode, and hostile replies end in an error code or a bounded
// record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "image_prefixed.h"
#include "vopkit/vykimagedynamic.h"

using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;

namespace {

using D = TImageDynamicModeInfo;
using SetFn = int (*)(int*, const void*, int, int*);
using LevelGetFn = int (*)(int*, int, D*, int*, int*);
using HlcGetFn = int (*)(int*, int, D*, int, int*);
using BlcGetFn = int (*)(int*, int, D*, int*, char*, int*, int*);

class E2eDynamic : public e2etest::E2eRecords {
protected:
    int Write(const char* name, int channel, const D& info, int* error) {
        const Prefixed<D> record{static_cast<uint8_t>(channel), info};
        const auto fn = Sym<SetFn>(name);
        return fn != nullptr ? fn(&handle, &record, 0, error) : -1;
    }
    // The get of the export's shape: the level gets, highlight compensation, or backlight.
    int Read(const char* name, int channel, D* out, int* error) {
        int len = 0;
        if (std::string(name) == "VYK_GetHLC") {
            const auto fn = Sym<HlcGetFn>(name);
            return fn != nullptr ? fn(&handle, channel, out, 0, error) : -1;
        }
        if (std::string(name) == "VYK_GetBLC") {
            const auto fn = Sym<BlcGetFn>(name);
            return fn != nullptr ? fn(&handle, channel, out, &len, capText, &capLen, error) : -1;
        }
        const auto fn = Sym<LevelGetFn>(name);
        return fn != nullptr ? fn(&handle, channel, out, &len, error) : -1;
    }

    char capText[VYK_IMAGE_CAPABILITY_BYTES] = {};
    int capLen = -1;
};

// A record with every field set; the level gets read back only the level.
D Full(const std::string& mode, const std::string& sel, uint8_t level) {
    D info{};
    PutText(info.mode, mode);
    info.level = level;
    PutText(info.sel, sel);
    info.widthmin = 8;
    info.heightmin = 6;
    info.vgawidth = 704;
    info.vgaheight = 576;
    PutText(info.type, "poly");
    info.size = 9;
    for (int i = 0; i < VYK_DYNAMIC_POINTS; ++i) {
        info.x[i] = static_cast<uint16_t>(level + i);
        info.y[i] = static_cast<uint16_t>(65535 - i);
    }
    return info;
}

D LevelOnly(uint8_t level) {
    D info{};
    info.level = level;
    return info;
}

}  // namespace

TEST_F(E2eDynamic, LevelsRoundTripOnEachChannel) {
    const struct {
        const char* set;
        const char* get;
    } features[] = {
        {"VYK_SetWDR", "VYK_GetWDR"},
        {"VYK_SetHLC", "VYK_GetHLC"},
        {"VYK_SetFogThrough", "VYK_GetFogThrough"},
        {"VYK_SetGamma", "VYK_GetGamma"},
        {"VYK_SetSmartIR", "VYK_GetSmartIR"},
    };
    for (const auto& f : features) {
        for (const uint8_t level : {0, 1, 128, 255}) {
            SCOPED_TRACE(std::string(f.set) + " " + std::to_string(level));
            int error = kUntouched;
            const uint8_t other = static_cast<uint8_t>(255 - level);
            ASSERT_EQ(Write(f.set, 1, Full("ignored", "custom", level), &error), 1)
                << error << " " << camera->Model().LastProblem();
            ASSERT_EQ(Write(f.set, 2, Full("", "", other), &error), 1)
                << error << " " << camera->Model().LastProblem();
            for (const auto& [channel, want] : {std::pair{1, level}, std::pair{2, other}}) {
                D got;
                std::memset(&got, 0x5A, sizeof(got));
                ASSERT_EQ(Read(f.get, channel, &got, &error), 1) << error;
                const D expected = LevelOnly(want);
                EXPECT_EQ(FirstDifference(&got, &expected, sizeof(D)), "") << channel;
            }
            EXPECT_EQ(error, kUntouched);
        }
    }
}

TEST_F(E2eDynamic, BacklightRegionRoundTripsAndHighlightLeavesItAlone) {
    int error = kUntouched;
    const D one = Full("regionblc", "custom", 30);
    const D two = Full("myregionblc", "mycustom", 40);
    ASSERT_EQ(Write("VYK_SetBLC", 1, one, &error), 1) << camera->Model().LastProblem();
    ASSERT_EQ(Write("VYK_SetBLC", 2, two, &error), 1) << camera->Model().LastProblem();
    // Highlight compensation on the same write path changes only its own level.
    ASSERT_EQ(Write("VYK_SetHLC", 1, LevelOnly(99), &error), 1);
    for (const auto& [channel, sent] : {std::pair{1, &one}, std::pair{2, &two}}) {
        SCOPED_TRACE(channel);
        D got;
        std::memset(&got, 0x5A, sizeof(got));
        ASSERT_EQ(Read("VYK_GetBLC", channel, &got, &error), 1) << error;
        // The region comes back as a rectangle of its two points; sizes are written only.
        D want{};
        std::memcpy(want.mode, sent->mode, sizeof(want.mode));
        want.level = sent->level;
        std::memcpy(want.sel, sent->sel, sizeof(want.sel));
        PutText(want.type, "rect");
        want.size = 2;
        want.x[0] = sent->x[0];
        want.x[1] = sent->x[1];
        want.y[0] = sent->y[0];
        want.y[1] = sent->y[1];
        EXPECT_EQ(FirstDifference(&got, &want, sizeof(D)), "");
        EXPECT_EQ(std::string(capText), "<sel opt=\"up,down,left,right,center,custom\" >");
    }
    D hlc;
    ASSERT_EQ(Read("VYK_GetHLC", 1, &hlc, &error), 1);
    EXPECT_EQ(hlc.level, 99);

    // A selection that is not custom sends no region: the camera keeps the one it has, and a
    // mode that is not a region mode reads none of it.
    ASSERT_EQ(Write("VYK_SetBLC", 1, Full("blc", "center", 7), &error), 1);
    std::strcpy(capText, "kept");
    D got;
    ASSERT_EQ(Read("VYK_GetBLC", 1, &got, &error), 1);
    D want{};
    PutText(want.mode, "blc");
    want.level = 7;
    EXPECT_EQ(FirstDifference(&got, &want, sizeof(D)), "");
    EXPECT_STREQ(capText, "kept");
    ASSERT_EQ(Write("VYK_SetBLC", 1, Full("regionblc", "center", 8), &error), 1);
    ASSERT_EQ(Read("VYK_GetBLC", 1, &got, &error), 1);
    EXPECT_STREQ(got.sel, "custom");
    const uint16_t x1 = got.x[1];
    EXPECT_EQ(x1, static_cast<uint16_t>(one.x[1]));
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2eDynamic, HostileRepliesGiveAnErrorOrABoundedRecord) {
    GuardedBytes text(VYK_IMAGE_CAPABILITY_BYTES);
    const auto call = [this, &text](const char* name, const char* path) {
        return e2etest::GetCall{name, path, sizeof(D),
                                [this, name, &text](void* r, int* e) {
                                    int len = 0;
                                    if (std::string(name) == "VYK_GetBLC") {
                                        return Sym<BlcGetFn>(name)(
                                            &handle, 2, static_cast<D*>(r), &len,
                                            static_cast<char*>(text.get()), &capLen, e);
                                    }
                                    return Read(name, 2, static_cast<D*>(r), e);
                                },
                                "dynamicmodeInfo"};
    };
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(), {
                             call("VYK_GetWDR", "/zuvapi/image/2/imageenhance/wdr"),
                             call("VYK_GetHLC", "/zuvapi/image/2/dynamicmode/hlc"),
                             call("VYK_GetFogThrough", "/zuvapi/image/2/imageenhance/fogthrough"),
                             call("VYK_GetGamma", "/zuvapi/image/2/imageenhance/gamma"),
                             call("VYK_GetSmartIR", "/zuvapi/image/2/imageenhance/smartir"),
                             call("VYK_GetBLC", "/zuvapi/image/2/dynamicmode"),
                         });
    EXPECT_TRUE(text.GuardsKept());
    EXPECT_LT(capLen, VYK_IMAGE_CAPABILITY_BYTES);
}
