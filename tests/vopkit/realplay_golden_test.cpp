// The exact requests of the live-play and RTSP-address exports, written by hand from the request
// forms: the audio-input GET first, then the request built from the camera's audio channels.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrealplay.h"

using goldentest::Child;
using goldentest::Head;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

constexpr char kSourceList[] = "//zuvapi//audio//enc//sourcelist";
constexpr char kStartPlay[] = "//zuvapi//video//startplay";
// The first number is the video source and the second the stream, matching the selection {1, 1}
// used below.
constexpr char kStream11[] = "//zuvapi//video//1//rtspinfo//1";

// The camera's audio inputs as a case sets them up.
struct TSources {
    const char* select;      // the active input
    // Entries not listed in an initialiser become null, so {"1"} means one id followed by two
    // nulls. Three ids also fit, because the reading loop stops at the array's end.
    const char* lineIds[3];  // ids of the line-in entry (null-terminated)
};

// Sets up the camera's audio inputs, records what a call sends and builds the expected texts. A
// test calls UseSources first, then SentAll around the export, and compares the whole list, so an
// extra, missing or reordered request fails.
class RealPlayGolden : public goldentest::GoldenTest {
protected:
    void UseSources(const TSources& s) {
        // The active input is stored in two places of the camera model, here and as select/@name
        // below. Both are set from the same value so that they agree.
        camera->Model().SetValue("audiosourelistinfo", "select/name", s.select);
        devsim::ModelEntries entries = {{"select/@name", s.select},
                                        {"list/type#1/@name", "LINE-IN"}};
        // Ids are numbered from 1 in the model: {"1", "3"} becomes id#1 = 1 and id#2 = 3. The loop
        // ends at the first null, so a gap would hide later ids.
        for (int i = 0; i < 3 && s.lineIds[i] != nullptr; ++i) {
            entries.push_back({"list/type#1/id#" + std::to_string(i + 1), s.lineIds[i]});
        }
        // The microphone entry is present in each setup with the fixed id 2, and the line-in ids
        // are present even when the microphone is active. A call that took ids from the wrong
        // entry would therefore be caught.
        entries.push_back({"list/type#2/@name", "MIC-IN"});
        entries.push_back({"list/type#2/id#1", "2"});
        camera->Model().SetSection("audiosources", entries);
    }

    // Runs the call: every request it sent, in order, bodies checked by xmllint.
    std::vector<std::string> SentAll(const std::function<void()>& call) {
        // Drops the login and whatever earlier calls sent, so that the result covers this call
        // alone.
        camera->ClearJournal();
        call();
        const std::vector<std::string> journal = camera->Journal();
        for (const std::string& request : journal) {
            // The first empty line ends the head, and the body starts 4 characters later. A GET
            // has nothing after it and is skipped, since an empty text is not a well-formed
            // document.
            const size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos && end + 4 < request.size()) {
                // This has to be an EXPECT: the ASSERT macros return without a value, which does
                // not compile in a function returning a vector.
                EXPECT_TRUE(testsupport::XmlWellFormed(request.substr(end + 4))) << request;
            }
        }
        return journal;
    }

    static std::string Sources() { return Head("GET", kSourceList, 0); }

    // A POST of the feature element "videortspparam" without attributes holding the lines (the
    // element written empty without them).
    std::string Bare(const std::string& path, const std::string& lines) const {
        // An element without lines is written self-closed, not as an opening and a closing tag.
        // Other lines are inserted as they are, so they must bring their own tabs and line ends,
        // as Child and AudioIds do.
        if (lines.empty()) {
            return Post(path, "\t<videortspparam/>\n");
        }
        return Post(path, "\t<videortspparam>\n" + lines + "\t</videortspparam>\n");
    }

    static std::string AudioIds(const std::vector<std::string>& ids) {
        // The size attribute is taken from the number of ids, so the two cannot disagree. This is
        // the short list of the address requests; start-play nests ports under each channel
        // instead.
        std::string text = "\t\t<audioportlist size=\"" + std::to_string(ids.size()) + "\">\n";
        for (const std::string& id : ids) {
            text += Child("chnid", id, 3);
        }
        return text + "\t\t</audioportlist>\n";
    }
};

const TSources kLineIn1 = {"LINE-IN", {"1"}};
const TSources kLineIn13 = {"LINE-IN", {"1", "3"}};
const TSources kMicIn2 = {"MIC-IN", {"1"}};
// SPDIF matches neither the line-in nor the microphone entry, so no channel belongs to the active
// input even though ids are listed.
const TSources kNoInput = {"SPDIF", {"1"}};

TRealPlayParam Param() {
    TRealPlayParam p{};
    p.videosouce = 1;
    Put(p.streamtype, "mixed");
    Put(p.trastype, "udp");
    p.videostreamchn = 2;
    // The address is kept in network byte order: the bytes 7F 00 00 09 are 127, 0, 0, 9 in memory
    // on a host of either byte order. Without htonl a little-endian host would send 9.0.0.127.
    p.localip = htonl(0x7F000009);  // 127.0.0.9
    p.rtpvideoport = 9000;
    p.rtcpvideoport = 9001;
    // The base pair for audio. Each further channel moves both ports up by 2: the first uses 9002
    // and 9003, the second 9004 and 9005.
    p.rtpaudioport = 9002;
    p.rtcpaudioport = 9003;
    return p;
}

}  // namespace

// Start-play first reads the audio inputs, then lists the active input's channels with a port pair
// each. Without a channel it sends an empty list and changes the stream type to video.
TEST_F(RealPlayGolden, StartPlayNamesTheActiveInputsChannelsAndTheirPorts) {
    LoggedIn();
    const auto chn = [](const char* id, const char* rtp, const char* rtcp) {
        return std::string("\t\t\t<chn id=\"") + id + "\">\n" + Child("rtpaudioport", rtp, 4) +
               Child("rtcpaudioport", rtcp, 4) + "\t\t\t</chn>\n";
    };
    const struct {
        const char* name;
        TSources sources;
        std::string list;        // the audioportlist lines
        const char* streamtype;  // sent last
    } cases[] = {
        {"line-in", kLineIn1,
         "\t\t<audioportlist size=\"1\">\n" + chn("1", "9002", "9003") + "\t\t</audioportlist>\n",
         "mixed"},
        // The second channel takes the ports after the first one's.
        {"line-in with two ids", kLineIn13,
         "\t\t<audioportlist size=\"2\">\n" + chn("1", "9002", "9003") + chn("3", "9004", "9005") +
             "\t\t</audioportlist>\n",
         "mixed"},
        {"microphone", kMicIn2,
         "\t\t<audioportlist size=\"1\">\n" + chn("2", "9002", "9003") + "\t\t</audioportlist>\n",
         "mixed"},
        {"no audio", kNoInput, "\t\t<audioportlist size=\"0\"/>\n", "video"},
    };
    // The same record, asking for mixed, is used in all cases. The video stream type of the last
    // case must therefore come from the export and not from the caller.
    const TRealPlayParam param = Param();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseSources(c.sources);
        // Element order is part of the comparison: streamtype follows the audio list. The value
        // auto for audiostreamtype is sent although Param sets nothing for it.
        const std::string feature = "\t<videoplayparam" + std::string(kPlainForm) + ">\n" +
                                    Child("videosouce", "1") + Child("videostreamchn", "2") +
                                    Child("localip", "127.0.0.9") + Child("rtpvideoport", "9000") +
                                    Child("rtcpvideoport", "9001") + Child("trastype", "udp") +
                                    Child("audiostreamtype", "auto") + c.list +
                                    Child("streamtype", c.streamtype) + "\t</videoplayparam>\n";
        int error = kUntouched;
        TRealPlayResult result{};
        int32_t resultLen = 0;
        int playId = 0;
        EXPECT_EQ(SentAll([&] {
                      playId =
                          VYK_StartRealPlay(&handle, 0, &param, 0, &result, &resultLen, &error);
                  }),
                  (std::vector<std::string>{Sources(), Post(kStartPlay, feature)}));
        // The return value is the play id that stop-play needs later; 0 stands for failure, as the
        // null case below shows.
        EXPECT_GT(playId, 0);
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
        EXPECT_EQ(resultLen, 4);
    }

    int error = kUntouched;
    // A null parameter is refused before the audio inputs are read, so not even the GET goes out.
    // The address calls differ: they read the inputs first and refuse a null stream afterwards.
    EXPECT_TRUE(SentAll([&] {
                    EXPECT_EQ(VYK_StartRealPlay(&handle, 0, nullptr, 0, nullptr, nullptr, &error),
                              0);
                }).empty());
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

TEST_F(RealPlayGolden, StopPlaySendsThePlayIdAndRefusesNone) {
    LoggedIn();
    const TRealPlayParam param = Param();
    int error = kUntouched;
    // Runs outside SentAll, so its requests do not mix with those of the stop. The null result and
    // length show that both outputs are optional.
    const int playId = VYK_StartRealPlay(&handle, 0, &param, 0, nullptr, nullptr, &error);
    ASSERT_GT(playId, 0);
    const std::string stop = Feature("//zuvapi//video//stopplay", "videostopparam",
                                     {"<playid>" + std::to_string(playId) + "</playid>"});
    // Stopping sends a single request with the id returned by the start and does not ask for the
    // audio inputs.
    EXPECT_EQ(SentAll([&] {
                  EXPECT_EQ(VYK_StopRealPlay(&handle, 0, static_cast<uint32_t>(playId), &error), 1);
              }),
              std::vector<std::string>{stop});
    EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();

    // Play id 0, a relay that is not running and an unknown mode send nothing.
    EXPECT_TRUE(SentAll([&] { EXPECT_EQ(VYK_StopRealPlay(&handle, 0, 0, &error), 0); }).empty());
    EXPECT_EQ(error, VYK_ERR_BUILD);
    error = kUntouched;
    EXPECT_TRUE(SentAll([&] {
                    // Both calls return 1 and leave the error alone although nothing is sent, so
                    // success here does not mean that a stream was stopped. Play id 0 in mode 0,
                    // by contrast, fails with a build error.
                    EXPECT_EQ(VYK_StopRealPlay(&handle, 1, 5, &error), 1);
                    EXPECT_EQ(VYK_StopRealPlay(&handle, 7, 5, &error), 1);
                }).empty());
    EXPECT_EQ(error, kUntouched);
}

// The stream address carries the audio ids and the metadata flag, while the video info carries the
// ids alone. The metadata address carries only the flag and has no source or stream number in its
// path.
TEST_F(RealPlayGolden, AddressRequestsOfANewerCamera) {
    LoggedIn();
    const TRtspStreamSel main{1, 1};
    // 300 does not fit into a byte: cut to 8 bits it would become 44, and the path would name
    // another stream.
    const TRtspStreamSel wide{3, 300};
    const std::string metadata = Child("cgi_metadata", "true");
    const struct {
        const char* name;
        TSources sources;
        // In the address calls the last argument chooses between the stream's address (0) and the
        // metadata address (1). The video info call has no such argument; its second argument is
        // the mode.
        std::function<int(int*)> call;
        std::string request;
    } cases[] = {
        {"url", kLineIn1,
         [&](int* e) { return VYK_GetRtspUrl(&handle, 0, &main, 0, nullptr, nullptr, e, 0); },
         Bare(kStream11, AudioIds({"1"}) + metadata)},
        {"url, two ids", kLineIn13,
         [&](int* e) { return VYK_GetRtspUrl(&handle, 0, &main, 0, nullptr, nullptr, e, 0); },
         Bare(kStream11, AudioIds({"1", "3"}) + metadata)},
        {"url, no audio", kNoInput,
         [&](int* e) { return VYK_GetRtspUrl(&handle, 0, &main, 0, nullptr, nullptr, e, 0); },
         Bare(kStream11, metadata)},
        // The whole stream number goes into the path.
        {"url, wide numbers", kNoInput,
         [&](int* e) { return VYK_GetRtspUrl(&handle, 0, &wide, 0, nullptr, nullptr, e, 0); },
         Bare("//zuvapi//video//3//rtspinfo//300", metadata)},
        {"metadata url", kLineIn13,
         [&](int* e) { return VYK_GetRtspUrl(&handle, 0, &main, 0, nullptr, nullptr, e, 1); },
         Bare("//zuvapi//video//rtspinfo", metadata)},
        {"video info", kLineIn13,
         [&](int* e) { return VYK_GetVideoInfo(&handle, 1, &main, 0, nullptr, nullptr, e); },
         Bare(kStream11, AudioIds({"1", "3"}))},
        {"video info, microphone", kMicIn2,
         [&](int* e) { return VYK_GetVideoInfo(&handle, 1, &main, 0, nullptr, nullptr, e); },
         Bare(kStream11, AudioIds({"2"}))},
        {"video info, no audio", kNoInput,
         [&](int* e) { return VYK_GetVideoInfo(&handle, 1, &main, 0, nullptr, nullptr, e); },
         Bare(kStream11, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseSources(c.sources);
        int error = kUntouched;
        // The audio inputs are read in each case, including the metadata address, which then uses
        // none of them.
        EXPECT_EQ(SentAll([&] { EXPECT_EQ(c.call(&error), 1); }),
                  (std::vector<std::string>{Sources(), c.request}));
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    // A null stream fails after the audio inputs were read; a mode other than 1 sends nothing.
    int error = kUntouched;
    // This asks for the metadata address, whose path names no stream, and yet a null selection is
    // still refused.
    EXPECT_EQ(SentAll([&] {
                  EXPECT_EQ(VYK_GetRtspUrl(&handle, 0, nullptr, 0, nullptr, nullptr, &error, 1), 0);
              }),
              std::vector<std::string>{Sources()});
    EXPECT_EQ(error, VYK_ERR_BUILD);
    error = kUntouched;
    EXPECT_EQ(SentAll([&] {
                  EXPECT_EQ(VYK_GetVideoInfo(&handle, 1, nullptr, 0, nullptr, nullptr, &error), 0);
              }),
              std::vector<std::string>{Sources()});
    EXPECT_EQ(error, VYK_ERR_BUILD);
    // Reset because the call before left VYK_ERR_BUILD in it; otherwise the last check would pass
    // even if this call set nothing.
    error = kUntouched;
    EXPECT_TRUE(SentAll([&] {
                    EXPECT_EQ(VYK_GetVideoInfo(&handle, 0, &main, 0, nullptr, nullptr, &error), 0);
                }).empty());
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

// Below CGI version 7.1.3.1 a stream's address is asked with the login document alone; the
// metadata address keeps its form.
TEST_F(RealPlayGolden, AddressRequestsOfAnOlderCamera) {
    camera->SetCgiVersion("7.1.2.10");
    LoggedIn();
    // Two active ids are set up so that their absence from the request is meaningful: the older
    // form leaves out the audio list even when there are channels to name.
    UseSources(kLineIn13);
    const TRtspStreamSel main{1, 1};
    // This mode is only the test's own switch between the two exports; it is not passed to either.
    // Both must send the same two requests, the first still asking for inputs the second does not
    // mention.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        int error = kUntouched;
        EXPECT_EQ(SentAll([&] {
                      EXPECT_EQ(
                          mode == 0
                              ? VYK_GetRtspUrl(&handle, 0, &main, 0, nullptr, nullptr, &error, 0)
                              : VYK_GetVideoInfo(&handle, 1, &main, 0, nullptr, nullptr, &error),
                          1);
                  }),
                  (std::vector<std::string>{Sources(), Post(kStream11, "")}));
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }
    int error = kUntouched;
    // The version does not matter for the metadata address: the request is the same as the one
    // expected from a newer camera.
    EXPECT_EQ(SentAll([&] {
                  EXPECT_EQ(VYK_GetRtspUrl(&handle, 0, &main, 0, nullptr, nullptr, &error, 1), 1);
              }),
              (std::vector<std::string>{
                  Sources(), Bare("//zuvapi//video//rtspinfo", Child("cgi_metadata", "true"))}));
    EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
}
