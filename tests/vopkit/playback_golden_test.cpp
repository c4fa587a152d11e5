// The exact requests of the record playback exports, written by hand from the request forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devsim/camera_media.h"
#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykplayback.h"

using goldentest::Put;
using logintest::kUntouched;

namespace {

// Runs the record playback calls against the camera and compares the requests they cause. Journal
// empties the camera's record, runs a call and returns what arrived in order, which suits a start,
// since that sends two requests; ExpectEachSent covers the calls with at most one. Param fills the
// start record and StartRequest spells out the same values as text, so a change to one needs the
// same change in the other. Play ids count from 1, and the controls need a play that was started
// before them.
constexpr char kStartPath[] = "//zuvapi//rec//1//recstartplay";
constexpr char kStreamPath[] = "//zuvapi//rec//startstream";
constexpr char kCtrlPath[] = "//zuvapi//rec//1//recplayctrl";

class PlaybackGolden : public goldentest::GoldenTest {
protected:
    // Every request the call sent, in order.
    std::vector<std::string> Journal(const std::function<void()>& call) {
        camera->ClearJournal();
        call();
        return camera->Journal();
    }

    // The span of the camera's recording 102, to the receiver 192.168.1.10 (its bytes in memory
    // order).
    static TRecPlayParam Param() {
        TRecPlayParam p{};
        p.id = 102;
        const unsigned char ip[4] = {192, 168, 1, 10};
        // Copying the bytes keeps 192 first in memory whatever the byte order of the machine. A
        // plain number, as the platform records use for their addresses, would not.
        std::memcpy(&p.desip, ip, sizeof(ip));
        p.rtpvideoport = 6000;
        p.rtcpvideoport = 6001;
        p.rtpaudioport = 6002;
        p.rtcpaudioport = 65535;
        // Filled with nonzero bytes, which have no line in StartRequest: they must stay out of the
        // request.
        std::memset(p.reserved, 0xEE, sizeof(p.reserved));
        Put(p.starttime, "2026-12-05T10:00:00");
        Put(p.endtime, "2026-12-05T10:05:00");
        Put(p.playtime, "2026-12-05T10:01:00");
        return p;
    }

    // Takes the expected word, not the flag, so that a test states for itself how a flag value is
    // sent.
    std::string StartRequest(const char* isStartStream) const {
        return Feature(
            kStartPath, "recplayparam",
            {"<desip>192.168.1.10</desip>", "<rtpvideoport>6000</rtpvideoport>",
             "<rtcpvideoport>6001</rtcpvideoport>", "<rtpaudioport>6002</rtpaudioport>",
             "<rtcpaudioport>65535</rtcpaudioport>", "<starttime>2026-12-05T10:00:00</starttime>",
             "<endtime>2026-12-05T10:05:00</endtime>", "<playtime>2026-12-05T10:01:00</playtime>",
             "<id>102</id>", std::string("<isstartstream>") + isStartStream + "</isstartstream>"});
    }

    // The caller lists every element, the play id included, because the controls differ in which
    // of rate and time they send.
    std::string Ctrl(const std::vector<std::string>& lines) const {
        return Feature(kCtrlPath, "recplayctrlparam", lines);
    }
};

}  // namespace

TEST_F(PlaybackGolden, TheStartPreparesThenStartsTheStreamWhateverTheFlag) {
    LoggedIn();
    const TRecPlayParam param = Param();
    // The low byte of the flag decides: 0x100 has a low byte of 0 and is sent as "false", 0x1FF
    // has 0xFF and is sent as "true".
    const struct {
        int isStartStream;
        const char* sent;
    } cases[] = {{1, "true"}, {0x100, "false"}, {0, "false"}, {0x1FF, "true"}};
    uint32_t playId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isStartStream);
        ++playId;  // the camera gives play ids from 1 on
        TRecPlayInfo info;
        // Filled with a pattern so that the zeros expected in reserved must have been written by
        // the call.
        std::memset(&info, 0x5A, sizeof(info));
        int error = kUntouched;
        int result = -1;
        const auto sent = Journal([&] {
            result = VYK_StartRecordPlay(&handle, &param, 0, &info, 0, c.isStartStream, &error);
        });
        // The stream request follows even when the flag went out as "false", and it carries the
        // play id taken from the first answer.
        EXPECT_EQ(sent, (std::vector<std::string>{
                            StartRequest(c.sent),
                            Feature(kStreamPath, "startstreamparam",
                                    {"<playid>" + std::to_string(playId) + "</playid>"})}));
        EXPECT_EQ(result, static_cast<int>(playId));
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(info.playid, playId);
        EXPECT_EQ(info.rtcpvideoport, 50001);
        EXPECT_EQ(info.rtcpaudioport, 50003);
        EXPECT_EQ(info.reserved[0], 0);
        EXPECT_EQ(info.reserved[1], 0);
    }
}

TEST_F(PlaybackGolden, AStartWithoutAPlayIdStreamsPlayZeroAndReturnsZero) {
    LoggedIn();
    // This answer has a port but no play id. The path is given with single slashes, although the
    // request writes them doubled.
    camera->SetReply("/zuvapi/rec/1/recstartplay",
                     "<recplayinfo><rtcpvideoport>7</rtcpvideoport></recplayinfo>");
    // Status 1 lets the second request succeed, so the 0 returned below stems from the missing
    // play id and not from a failure.
    camera->SetReply("/zuvapi/rec/startstream",
                     "<responsestatus><statuscode>1</statuscode></responsestatus>");
    const TRecPlayParam param = Param();
    TRecPlayInfo info{};
    int error = kUntouched;
    int result = -1;
    const auto sent =
        Journal([&] { result = VYK_StartRecordPlay(&handle, &param, 0, &info, 0, 1, &error); });
    EXPECT_EQ(sent, (std::vector<std::string>{
                        StartRequest("true"),
                        Feature(kStreamPath, "startstreamparam", {"<playid>0</playid>"})}));
    // A result of 0 does not mean failure by itself: here the error stays untouched, whereas the
    // refused start below returns 0 and sets it. A caller has to look at both.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(info.rtcpvideoport, 7);

    // A refused first request sends no second one.
    camera->ClearReplies();
    TRecPlayParam unknown = Param();
    unknown.id = 99;
    EXPECT_EQ(Journal([&] {
                  result = VYK_StartRecordPlay(&handle, &unknown, 0, &info, 0, 1, &error);
              }).size(),
              1u);
    EXPECT_EQ(result, 0);
    // The camera's own status is passed on as the error.
    EXPECT_EQ(error, static_cast<int>(devsim::kNoSuchRecordingStatus));

    // Two rounds with one pointer missing in each: a null parameter record with a place for the
    // answer, then a valid record with none. Neither may reach the camera.
    for (const TRecPlayParam* p : {static_cast<const TRecPlayParam*>(nullptr), &param}) {
        error = kUntouched;
        EXPECT_TRUE(Journal([&] {
                        result =
                            VYK_StartRecordPlay(&handle, p, 0, p ? nullptr : &info, 0, 1, &error);
                    }).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}

TEST_F(PlaybackGolden, ControlsSendTheirKindSpeedAndTime) {
    LoggedIn();
    const TRecPlayParam param = Param();
    TRecPlayInfo info{};
    int error = kUntouched;
    // The calls below all name play 1, so the test stops here if the start did not give that id.
    ASSERT_EQ(VYK_StartRecordPlay(&handle, &param, 0, &info, 0, 1, &error), 1);
    TRecPlayStateInfo state{};
    int32_t len = 0;
    // Controls without a time of their own still send this constant one. A move puts the caller's
    // time in its place, and a stop sends no time element.
    const std::string fixed = "<time>2014-08-08T09:51:12</time>";
    // A speed without a name sends none (the camera finds the request malformed).
    ExpectEachSent({{"speed 9", [&](int* e) { return VYK_SetRecordPlayRate(&handle, 1, 9, e); },
                     Ctrl({"<playid>1</playid>", "<ctrltype>rate</ctrltype>", fixed})}},
                   0, 4);
    // The spelling of normal speed depends on the control: pause and resume send "rate_1", move
    // and stop send "rate1". For a rate change the number is an index and not a factor: 5 gives
    // "rate1_2" and 4 gives "rate16". The stop stands last because the rows before it act on the
    // same play.
    ExpectEachSent(
        {
            {"pause", [&](int* e) { return VYK_PauseRecordPlay(&handle, 1, e); },
             Ctrl({"<playid>1</playid>", "<ctrltype>pause</ctrltype>", "<rate>rate_1</rate>",
                   fixed})},
            {"resume", [&](int* e) { return VYK_ResumeRecordPlay(&handle, 1, e); },
             Ctrl({"<playid>1</playid>", "<ctrltype>continue</ctrltype>", "<rate>rate_1</rate>",
                   fixed})},
            {"half speed", [&](int* e) { return VYK_SetRecordPlayRate(&handle, 1, 5, e); },
             Ctrl({"<playid>1</playid>", "<ctrltype>rate</ctrltype>", "<rate>rate1_2</rate>",
                   fixed})},
            {"sixteen times", [&](int* e) { return VYK_SetRecordPlayRate(&handle, 1, 4, e); },
             Ctrl({"<playid>1</playid>", "<ctrltype>rate</ctrltype>", "<rate>rate16</rate>",
                   fixed})},
            {"move",
             [&](int* e) { return VYK_MoveRecordPlay(&handle, 1, "2026-12-05T10:04:00", 0, e); },
             Ctrl({"<playid>1</playid>", "<ctrltype>pos</ctrltype>", "<rate>rate1</rate>",
                   "<time>2026-12-05T10:04:00</time>"})},
            {"state", [&](int* e) { return VYK_Getrecplaystate(&handle, 1, &state, &len, e); },
             Feature("//zuvapi//rec//1//recplaystate", "recplaystateparam",
                     {"<playid>1</playid>"})},
            {"download speed", [&](int* e) { return VYK_Setrecdownloadspeed(&handle, e); },
             Post("//zuvapi//rec//1//downloadspeed", "")},
            {"stop", [&](int* e) { return VYK_StopRecordPlay(&handle, 1, e); },
             Ctrl({"<playid>1</playid>", "<ctrltype>stop</ctrltype>", "<rate>rate1</rate>"})},
        },
        1, kUntouched);

    // These need no running play although the stop came before: they are refused while the request
    // is being built.
    ExpectEachSent(
        {
            {"move without a time",
             [&](int* e) { return VYK_MoveRecordPlay(&handle, 1, nullptr, 0, e); }, ""},
            {"state into no record",
             [&](int* e) { return VYK_Getrecplaystate(&handle, 1, nullptr, &len, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}
