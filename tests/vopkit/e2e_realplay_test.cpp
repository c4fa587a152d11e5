// Live play over HTTP and the RTSP-address exports through the loaded library against the
// simulated camera: plays started and stopped by their id, addresses read per stream with the
// camera's audio channels, and hostile replies ending in an error code or a bounded record.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "compat/unique_fd.h"
#include "e2e_camera_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrealplay.h"

using e2etest::AllZero;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using StartFn = int (*)(int*, int, const TRealPlayParam*, int, TRealPlayResult*, int32_t*,
                        int32_t*);
using StopFn = int (*)(int*, int, uint32_t, int32_t*);
using UrlFn = int (*)(int*, int, const TRtspStreamSel*, int, TRtspInfo*, int32_t*, int32_t*, int);
using InfoFn = int (*)(int*, int, const TRtspStreamSel*, int, TRtspInfo*, int32_t*, int32_t*);

// The key for setting faults has single slashes, whereas the requests in the journal show the same
// path with doubled ones.
constexpr char kSourceList[] = "/zuvapi/audio/enc/sourcelist";
constexpr char kStream11[] = "/zuvapi/video/1/rtspinfo/1";
// The part of the model that maps each running play's id to the address and video port it sends
// to.
constexpr char kPlays[] = "realplay/plays";

// Prepares the exports and a start record for source 1, stream 1 over UDP. The tests work on the
// camera's model, either to change what it will reply or to see what a call left behind.
class E2eRealPlay : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        start = Sym<StartFn>("VYK_StartRealPlay");
        stop = Sym<StopFn>("VYK_StopRealPlay");
        url = Sym<UrlFn>("VYK_GetRtspUrl");
        info = Sym<InfoFn>("VYK_GetVideoInfo");
        param.videosouce = 1;
        PutText(param.streamtype, "mixed");
        PutText(param.trastype, "udp");
        param.videostreamchn = 1;
        param.localip = htonl(0x7F000009);
        param.rtpvideoport = 9000;
        param.rtcpvideoport = 9001;
        param.rtpaudioport = 9002;
        param.rtcpaudioport = 9003;
    }

    // The line-in entry's ids.
    void LineIds(const char* id1, const char* id2) {
        // With only id1 given the second id is left as it is. The tests use a second id to make
        // the camera count as having two audio channels.
        camera->Model().SetValue("audiosources", "list/type#1/id#1", id1);
        if (id2 != nullptr) {
            camera->Model().SetValue("audiosources", "list/type#1/id#2", id2);
        }
    }

    StartFn start = nullptr;
    StopFn stop = nullptr;
    UrlFn url = nullptr;
    InfoFn info = nullptr;
    TRealPlayParam param{};
};

}  // namespace

TEST_F(E2eRealPlay, PlaysStartAndStopByTheirId) {
    TRealPlayResult result{};
    int32_t resultLen = kUntouched;
    int32_t error = kUntouched;
    const int first = start(&handle, 0, &param, 0, &result, &resultLen, &error);
    // A play id is above 0, because 0 stands for failure.
    ASSERT_GT(first, 0);
    EXPECT_EQ(error, kUntouched);
    // The length went in as kUntouched, so 4 was written by the call.
    EXPECT_EQ(resultLen, 4);
    EXPECT_EQ(result.rtcpvideoport, 7001);
    EXPECT_EQ(result.rtcpaudioport, 7003);
    // The value is built from localip and rtpvideoport of the start record.
    EXPECT_EQ(camera->Model().Value(kPlays, std::to_string(first)), "127.0.0.9:9000");

    // With two channels the camera's port for the second one stays.
    LineIds("1", "3");
    const int second = start(&handle, 0, &param, 0, &result, &resultLen, &error);
    ASSERT_GT(second, first);
    // One channel gave 7003 for the same field. With two, the port of the second channel is the
    // one that remains.
    EXPECT_EQ(result.rtcpaudioport, 7005);

    EXPECT_EQ(stop(&handle, 0, static_cast<uint32_t>(first), &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(camera->Model().Value(kPlays, std::to_string(first)), "");
    // Stopping the first play must not touch the second, though both send to the same address and
    // port.
    EXPECT_EQ(camera->Model().Value(kPlays, std::to_string(second)), "127.0.0.9:9000");
    // A play the camera no longer knows: its status is the error.
    EXPECT_EQ(stop(&handle, 0, static_cast<uint32_t>(first), &error), 0);
    EXPECT_EQ(error, 13);
}

TEST_F(E2eRealPlay, AddressesAreReadPerStream) {
    // Only stream 2 is changed, so an answer meant for stream 1 cannot be mistaken for it.
    camera->Model().SetValue("rtspinfo/1/2", "url", "rtsp://127.0.0.1:8554/sub");
    camera->Model().SetValue("rtspinfo/1/2", "port", "8554");
    const TRtspStreamSel main{1, 1};
    const TRtspStreamSel sub{1, 2};
    const struct {
        const char* name;
        std::function<int(TRtspInfo*, int32_t*, int32_t*)> call;
        const char* url;
        uint16_t port;
        uint8_t audio;
    } cases[] = {
        {"main",
         [&](TRtspInfo* i, int32_t* l, int32_t* e) {
             // The last argument selects the address: 0 for the stream chosen in the record, 1 for
             // the metadata address.
             return url(&handle, 0, &main, 0, i, l, e, 0);
         },
         "rtsp://127.0.0.1:554/live/1/1", 554, 0},
        {"sub",
         [&](TRtspInfo* i, int32_t* l, int32_t* e) { return url(&handle, 0, &sub, 0, i, l, e, 0); },
         "rtsp://127.0.0.1:8554/sub", 8554, 0},
        {"metadata",
         [&](TRtspInfo* i, int32_t* l, int32_t* e) {
             return url(&handle, 0, &main, 0, i, l, e, 1);
         },
         "rtsp://127.0.0.1:554/metadata", 554, 0},
        {"video info, one channel",
         [&](TRtspInfo* i, int32_t* l, int32_t* e) { return info(&handle, 1, &main, 0, i, l, e); },
         "rtsp://127.0.0.1:554/live/1/1", 554, 0},
        {"video info, two channels",
         [&](TRtspInfo* i, int32_t* l, int32_t* e) {
             // The second channel stays in the model after this case. It has to come last, since
             // the cases before it expect an audio value of 0.
             LineIds("1", "3");
             return info(&handle, 1, &sub, 0, i, l, e);
         },
         "rtsp://127.0.0.1:8554/sub", 8554, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRtspInfo got;
        // Filling the record with a visible character first means that the zeros found after the
        // URL were written by the call.
        std::memset(&got, '#', sizeof(got));
        int32_t length = kUntouched;
        int32_t error = kUntouched;
        ASSERT_EQ(c.call(&got, &length, &error), 1);
        EXPECT_EQ(error, kUntouched);
        // The length is the same for each address, whatever the size of its text.
        EXPECT_EQ(length, 263);
        EXPECT_EQ(TextOf(got.url), c.url);
        EXPECT_TRUE(AllZero(got.url + std::strlen(c.url), sizeof(got.url) - std::strlen(c.url)));
        EXPECT_EQ(got.port, c.port);
        EXPECT_EQ(got.audio, c.audio);
    }
}

// The address is the reply's raw text: CDATA marks stay; an empty one is no address, yet the
// call succeeds with the port read.
TEST_F(E2eRealPlay, AnAddressIsTakenAsWrittenAndAnEmptyOneIsNone) {
    const TRtspStreamSel main{1, 1};
    TRtspInfo got{};
    int32_t length = kUntouched;
    int32_t error = kUntouched;
    camera->Model().SetValue("rtspinfo/1/1", "url", "");
    ASSERT_EQ(url(&handle, 0, &main, 0, &got, &length, &error, 0), 1);
    EXPECT_EQ(error, kUntouched);
    // The untouched length is how a caller can tell that no address came back, as the result is 1
    // and the error is unwritten in both situations.
    EXPECT_EQ(length, kUntouched);
    EXPECT_EQ(got.port, 554);
    EXPECT_TRUE(AllZero(got.url, sizeof(got.url)));

    const std::string cdata = "<![CDATA[rtsp://127.0.0.1/x?a=1&b=2]]>";
    // This replaces the whole reply for the path, which is written with doubled slashes as the
    // library requests it.
    camera->SetReply("//zuvapi//video//1//rtspinfo//1",
                     "<videortspinfo><url>" + cdata + "</url><port>8554</port></videortspinfo>");
    ASSERT_EQ(info(&handle, 1, &main, 0, &got, &length, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(length, 263);
    // Neither the CDATA marks nor the ampersand are interpreted, so the text comes out exactly as
    // it went in.
    EXPECT_EQ(TextOf(got.url), cdata);
    EXPECT_EQ(got.port, 8554);
}

// A camera that does not answer the audio-input request fails the call with 9; nothing else is
// sent.
TEST_F(E2eRealPlay, NoAnswerToTheAudioInputsIsAFailedExchange) {
    const TRtspStreamSel main{1, 1};
    devsim::CameraFaults silent;
    silent.closeEarly = true;
    camera->SetFaults(silent);
    camera->ClearJournal();
    TRtspInfo got{};
    int32_t length = kUntouched;
    int32_t error = kUntouched;
    EXPECT_EQ(info(&handle, 1, &main, 0, &got, &length, &error), 0);
    EXPECT_EQ(error, 9);
    // Reset before each call, so that a 9 left by the previous one cannot satisfy the next check.
    error = kUntouched;
    EXPECT_EQ(url(&handle, 0, &main, 0, &got, &length, &error, 0), 0);
    EXPECT_EQ(error, 9);
    error = kUntouched;
    EXPECT_EQ(start(&handle, 0, &param, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, 9);
    const auto journal = camera->Journal();
    // Three calls and three requests: each call gave up after its first request went unanswered.
    ASSERT_EQ(journal.size(), 3u);
    for (const std::string& request : journal) {
        // The blank at the end of the prefix makes sure the path stops there.
        EXPECT_EQ(request.rfind("GET //zuvapi//audio//enc//sourcelist ", 0), 0u) << request;
    }
    camera->SetFaults({});
}

TEST_F(E2eRealPlay, HostileAddressRepliesGiveAnErrorOrABoundedRecord) {
    const TRtspStreamSel main{1, 1};
    // The first two entries break the same reply but read it through different exports. The third
    // uses the metadata address, whose path names neither source nor stream.
    ExpectHostileRepliesBounded({
        {kStream11, "videortspinfo", sizeof(TRtspInfo),
         [&](void* r, int* e) {
             int32_t length = 0;
             return url(&handle, 0, &main, 0, static_cast<TRtspInfo*>(r), &length, e, 0);
         }},
        {kStream11, "videortspinfo", sizeof(TRtspInfo),
         [&](void* r, int* e) {
             int32_t length = 0;
             return info(&handle, 1, &main, 0, static_cast<TRtspInfo*>(r), &length, e);
         }},
        {"/zuvapi/video/rtspinfo", "videortspinfo", sizeof(TRtspInfo),
         [&](void* r, int* e) {
             int32_t length = 0;
             return url(&handle, 0, &main, 0, static_cast<TRtspInfo*>(r), &length, e, 1);
         }},
    });
}

// The audio-input reply only shapes the request after it: whatever the camera answers there,
// the call goes on (unless the reply does not fit its buffer) and the camera accepts what
// follows.
TEST_F(E2eRealPlay, HostileAudioInputRepliesStillGiveAWellFormedRequest) {
    const TRtspStreamSel main{1, 1};
    // Each entry sets one fault and leaves the others at their defaults, so a failure points to a
    // single cause. The index in the trace tells which.
    const devsim::ModelFaults faults[] = {
        {.errorStatus = 11},    {.omitElement = "select"}, {.omitElement = "id"},
        {.longTexts = 120},     {.longTexts = 50000},      {.itemCount = 20},
        {.numberText = "many"}, {.numberText = "-2"},      {.truncated = true},
    };
    for (size_t i = 0; i < std::size(faults); ++i) {
        SCOPED_TRACE(i);
        camera->Model().SetFaults(kSourceList, faults[i]);
        TRtspInfo got{};
        int32_t length = kUntouched;
        int32_t error = kUntouched;
        const int result = info(&handle, 1, &main, 0, &got, &length, &error);
        // Only two outcomes are allowed: success with the error unwritten, or failure with 9. A
        // mix such as result 1 with error 9 fails.
        EXPECT_TRUE((result == 1 && error == kUntouched) || (result == 0 && error == 9))
            << result << " " << error;
        TRealPlayResult played{};
        error = kUntouched;
        const int play = start(&handle, 0, &param, 0, &played, &length, &error);
        // The same rule for a play, where success is an id above 0 and not exactly 1.
        EXPECT_TRUE((play > 0 && error == kUntouched) || (play == 0 && error == 9))
            << play << " " << error;
    }
}

TEST_F(E2eRealPlay, HostilePlayRepliesGiveAnErrorOrABoundedResult) {
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        bool played;  // a play id comes back
        int error;
    } cases[] = {
        {"error status", {.errorStatus = 11}, false, 11},
        {"no reply element", {.omitElement = "videoplayresult"}, false, kUntouched},
        {"no play id", {.omitElement = "playid"}, false, kUntouched},
        {"many channels", {.itemCount = 20}, true, kUntouched},
        {"words for numbers", {.numberText = "many"}, false, kUntouched},
        {"numbers beyond 16 bits", {.numberText = "99999999999"}, true, kUntouched},
        {"a truncated body", {.truncated = true}, false, 9},
    };
    // Two channels, so that the replies carry more than one audio entry to go wrong.
    LineIds("1", "3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults("/zuvapi/video/startplay", c.faults);
        // The result sits between two filled blocks, and a write that runs over either end changes
        // a '#' in one of them.
        struct {
            char before[16];
            TRealPlayResult result;
            char after[16];
        } g;
        std::memset(&g, '#', sizeof(g));
        int32_t length = kUntouched;
        int32_t error = kUntouched;
        const int play = start(&handle, 0, &param, 0, &g.result, &length, &error);
        // Only whether an id came back is compared, because its number depends on the plays
        // started by earlier cases.
        EXPECT_EQ(play != 0, c.played) << play;
        // A missing reply element or play id returns 0 and leaves the error unwritten, so a caller
        // has to look at the result and not only at the error.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(std::string(g.before, 16), std::string(16, '#'));
        EXPECT_EQ(std::string(g.after, 16), std::string(16, '#'));
    }
}

// A relay that cannot start writes 0 to the error (and the metadata relay returns -1): no RTSP
// server at the port, or a URL the RTSP requests cannot carry. Neither kind of relay is started
// for an unknown handle or another mode.
TEST_F(E2eRealPlay, RelaysThatCannotStartWriteZeroToTheError) {
    using MetaFn = int (*)(int*, int, int, const TRealPlayParam*, int, int, int, int32_t*);
    const auto meta = Sym<MetaFn>("VYK_SetRtspMetaPort");
    // A port that is bound but does not listen: connections to it are refused.
    compat::UniqueFd closed(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.7", &a.sin_addr);
    // The socket stays open through the test, which keeps anything else from taking the port and
    // listening on it.
    ASSERT_EQ(bind(closed.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    ASSERT_EQ(getsockname(closed.Get(), reinterpret_cast<sockaddr*>(&a), &len), 0);

    const struct {
        const char* name;
        uint16_t port;
        std::string url;
    } cases[] = {
        {"nothing listens", ntohs(a.sin_port), "rtsp://127.0.0.7/live"},
        {"a URL over 127 characters", camera->Port(), "rtsp://127.0.0.7/" + std::string(111, 'u')},
        {"a URL with a blank", camera->Port(), "rtsp://127.0.0.7/a b"},
        {"a URL with a line break", camera->Port(), "rtsp://127.0.0.7/a\r\nX: 1"},
    };
    // The long URL is one character over the limit: its 17 leading characters plus 111 make 128.
    // The URL cases use a port where a server does listen, so a refused connection cannot be the
    // reason they fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        param.rtspport = c.port;
        PutText(param.url, c.url);
        int32_t error = kUntouched;
        EXPECT_EQ(start(&handle, 1, &param, 0, nullptr, nullptr, &error), 0);
        EXPECT_EQ(error, 0);
        // Set back so that the 0 found next was written by the metadata export and not left over
        // from the start.
        error = kUntouched;
        // The two exports differ on failure: the start returns 0 and the metadata relay returns
        // -1, while both write 0 to the error.
        EXPECT_EQ(meta(&handle, 0, 1, &param, 0, 0, 0, &error), -1);
        EXPECT_EQ(error, 0);
    }

    // A number well away from the handle in use.
    int unknown = handle + 100;
    int32_t error = kUntouched;
    EXPECT_EQ(start(&unknown, 1, &param, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(meta(&unknown, 0, 1, &param, 0, 0, 0, &error), 0);
    EXPECT_EQ(start(&handle, 3, &param, 0, nullptr, nullptr, &error), 0);
    // The error is not reset between the three calls, so this one check covers them all. These
    // refusals leave it alone, unlike the failed starts above, which write 0.
    EXPECT_EQ(error, kUntouched);
}
