// The exact requests of the video encoder exports, written by hand from the request forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykvideo.h"

using goldentest::Put;
using logintest::kUntouched;

namespace {

// Calls the video encoder get and set exports and compares the request each one sends with a text
// written by hand. Each test logs in first, then hands ExpectEachSent a table of calls and
// expected requests, followed by the return value and error code that hold for the whole table.
// The calls with a null record stand outside the tables, since they must send nothing, return 0
// and report VYK_ERR_BUILD.
class VideoGolden : public goldentest::GoldenTest {};

constexpr char kMain[] = "//zuvapi//video//1//enc//1";
constexpr char kSub[] = "//zuvapi//video//1//enc//2";

// Builds the common starting record. The stream number picks the path, 1 for kMain and 2 for kSub,
// while a stream type of 0 leaves the streamtype element out. The values set here reappear as
// literals in the element lists of the set test, so a change in one place needs the same change in
// the other.
TVideoEncParam Param(uint8_t streamid, uint8_t streamtype) {
    TVideoEncParam p{};
    p.videosource = 1;
    p.streamid = streamid;
    p.streamtype = streamtype;
    Put(p.value.resolution, "1920x1080");
    Put(p.value.dataratetype, "VBR");
    p.value.maxdatarate = 4096;
    Put(p.value.quality, "higher");
    p.value.framerate = 25;
    Put(p.value.videocodetype, "H.265");
    Put(p.value.Encodercomplexity, "high");
    p.value.iframespeed = 50;
    return p;
}

}  // namespace

TEST_F(VideoGolden, GetAsksWithTheLoginDocumentOnTheEncodersPath) {
    LoggedIn();
    TVideoEncInfo info{};
    int32_t infoLen = 0;
    char capText[VYK_CAPTEXT_BYTES] = {};
    int32_t capTextLen = 0;
    ExpectEachSent(
        {
            {"main",
             [&](int* e) {
                 return VYK_GetVideoEnc(&handle, 1, 1, &info, &infoLen, capText, &capTextLen, e);
             },
             Post(kMain, "")},
            // Only the low eight bits of each number go into the path.
            {"low bits",
             [&](int* e) {
                 capText[0] = '\0';
                 // 257 is 0x101, whose low byte is 1, and the low byte of 0x302 is 2, so the
                 // request has to go to kSub.
                 return VYK_GetVideoEnc(&handle, 257, 0x302, &info, &infoLen, capText, &capTextLen,
                                        e);
             },
             Post(kSub, "")},
        },
        1, kUntouched);

    // The other output pointers stay valid here, so the null info pointer alone causes the
    // refusal.
    int error = kUntouched;
    EXPECT_EQ(
        Sent([&] {
            EXPECT_EQ(
                VYK_GetVideoEnc(&handle, 1, 1, nullptr, &infoLen, capText, &capTextLen, &error), 0);
        }),
        "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

TEST_F(VideoGolden, SetSendsTheValuesInOrderAndTheStreamTypeOnlyWhenSet) {
    LoggedIn();
    const std::vector<std::string> values = {
        "<resolution>1920x1080</resolution>",
        "<dataratetype>VBR</dataratetype>",
        "<maxdatarate>4096</maxdatarate>",
        "<quality>higher</quality>",
        "<framerate>25</framerate>",
        "<videocodetype>H.265</videocodetype>",
        "<Encodercomplexity>high</Encodercomplexity>",
        "<iframespeed>50</iframespeed>",
    };
    // Works on a copy because the first case still needs the list without a stream type.
    auto withType = values;
    withType.push_back("<streamtype>2</streamtype>");

    TVideoEncParam plain = Param(1, 0);
    TVideoEncParam typed = Param(2, 2);
    // Small numbers without leading zeros, the widest ones whole, texts escaped, a text filling
    // its field to the last byte sent whole, an empty text as an empty element.
    TVideoEncParam edges = Param(1, 255);
    edges.value.maxdatarate = 65535;
    // A frame rate of 0 is still sent as a value, unlike a stream type of 0, which drops its
    // element.
    edges.value.framerate = 0;
    edges.value.iframespeed = 7;
    Put(edges.value.resolution, std::string(17, 'r'));
    Put(edges.value.quality, "");
    Put(edges.value.videocodetype, "a&b<c>");

    ExpectEachSent(
        {
            {"no stream type", [&](int* e) { return VYK_SetVideoEnc(&handle, &plain, 0, e); },
             Feature(kMain, "videoencinfo", values)},
            {"stream type last", [&](int* e) { return VYK_SetVideoEnc(&handle, &typed, 0, e); },
             Feature(kSub, "videoencinfo", withType)},
            {"edges", [&](int* e) { return VYK_SetVideoEnc(&handle, &edges, 0, e); },
             Feature(kMain, "videoencinfo",
                     {"<resolution>" + std::string(17, 'r') + "</resolution>",
                      "<dataratetype>VBR</dataratetype>", "<maxdatarate>65535</maxdatarate>",
                      "<quality/>", "<framerate>0</framerate>",
                      "<videocodetype>a&amp;b&lt;c&gt;</videocodetype>",
                      "<Encodercomplexity>high</Encodercomplexity>", "<iframespeed>7</iframespeed>",
                      "<streamtype>255</streamtype>"})},
        },
        1, kUntouched);

    int error = kUntouched;
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetVideoEnc(&handle, nullptr, 0, &error), 0); }), "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}
