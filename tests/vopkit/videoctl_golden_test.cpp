// The exact requests of the live-video control exports, written by hand from the request forms.
#include <gtest/gtest.h>

#include <string>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykvideoctl.h"

using goldentest::Head;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Checks the requests of the volume, multi-video and key frame exports against texts written by
// hand. After the login each test runs two tables through ExpectEachSent: the first holds calls
// that must send one exact request and return 1 with the error left untouched, the second holds
// calls that must be refused. In the second table an empty expected text means that nothing was
// sent, and the calls return 0 with VYK_ERR_BUILD.
class VideoCtlGolden : public goldentest::GoldenTest {};

constexpr char kVolume[] = "//zuvapi//video//volume";

}  // namespace

TEST_F(VideoCtlGolden, GetsAskOnTheirPaths) {
    LoggedIn();
    TVolumeInfo volume{};
    TMultiVideoInfo mode{};
    int32_t len = 0;
    // The volume is asked for with a bare GET, while the multi-video mode is asked for with a POST
    // that has the source number in its path. 0x302 has the low byte 2, so that case must use the
    // path of source 2.
    ExpectEachSent(
        {
            {"volume, a bare GET",
             [&](int* e) { return VYK_GetVideoVolume_RTCP(&handle, &volume, 0, e); },
             Head("GET", kVolume, 0)},
            {"multi-video of source 1",
             [&](int* e) { return VYK_GetMultiVideoMode(&handle, 1, &mode, &len, e); },
             Post("//zuvapi//video//1//multivideo", "")},
            // Only the low eight bits of the source go into the path.
            {"multi-video low bits",
             [&](int* e) { return VYK_GetMultiVideoMode(&handle, 0x302, &mode, &len, e); },
             Post("//zuvapi//video//2//multivideo", "")},
        },
        1, kUntouched);

    ExpectEachSent(
        {
            {"null volume", [&](int* e) { return VYK_GetVideoVolume_RTCP(&handle, nullptr, 0, e); },
             ""},
            {"null mode",
             [&](int* e) { return VYK_GetMultiVideoMode(&handle, 1, nullptr, &len, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(VideoCtlGolden, SetsSendTheirChildrenInWireOrder) {
    LoggedIn();
    const TVolumeInfo on{1, 60};
    // A switch of 7 must go out as true, just like 1, so the number itself never reaches the
    // request. The volume of 0 beside it shows that zero is still sent as an element.
    const TVolumeInfo anyOn{7, 0};
    const TVolumeInfo off{0, 100};
    TMultiVideoParam mode{};
    mode.videosource = 2;
    Put(mode.multivideo, "quad<4>");
    // The play id 4000000000 is larger than the signed 32-bit maximum of 2147483647, so a signed
    // conversion on the way would print a negative number.
    ExpectEachSent(
        {
            {"volume on", [&](int* e) { return VYK_SetVideoVolume_RTCP(&handle, &on, 0, e); },
             Feature(kVolume, "volumeinfo",
                     {"<enableaudio>true</enableaudio>", "<volume>60</volume>"})},
            {"any non-zero switch is on",
             [&](int* e) { return VYK_SetVideoVolume_RTCP(&handle, &anyOn, 0, e); },
             Feature(kVolume, "volumeinfo",
                     {"<enableaudio>true</enableaudio>", "<volume>0</volume>"})},
            {"volume off", [&](int* e) { return VYK_SetVideoVolume_RTCP(&handle, &off, 0, e); },
             Feature(kVolume, "volumeinfo",
                     {"<enableaudio>false</enableaudio>", "<volume>100</volume>"})},
            {"multi-video, escaped text",
             [&](int* e) { return VYK_SetMultiVideoMode(&handle, &mode, 0, e); },
             Feature("//zuvapi//video//2//multivideo", "multivideoinfo",
                     {"<multivideo>quad&lt;4&gt;</multivideo>"})},
            {"key frame", [&](int* e) { return VYK_SendKeyFrame(&handle, 4000000000u, e); },
             Feature("//zuvapi//video//keyframequr", "keyframequrparam",
                     {"<playid>4000000000</playid>"})},
        },
        1, kUntouched);

    // Play id 0 is refused in the same way as a null record.
    ExpectEachSent(
        {
            {"null volume", [&](int* e) { return VYK_SetVideoVolume_RTCP(&handle, nullptr, 0, e); },
             ""},
            {"null mode", [&](int* e) { return VYK_SetMultiVideoMode(&handle, nullptr, 0, e); },
             ""},
            {"key frame of play 0", [&](int* e) { return VYK_SendKeyFrame(&handle, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}
