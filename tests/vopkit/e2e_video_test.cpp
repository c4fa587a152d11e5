// The video encoder exports through the loaded library against the simulated camera: values set
// are read back per encoder, the capability list is read in document order within the record,
// and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykvideo.h"

using e2etest::AllZero;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetFn = int (*)(int*, int, int, TVideoEncInfo*, int32_t*, char*, int32_t*, int32_t*);
using SetFn = int (*)(int*, const TVideoEncParam*, int, int32_t*);

// The same encoder, source 1 and stream 1, is named in two ways: faults are set by request path,
// contents by the model's section key below.
constexpr char kMainPath[] = "/zuvapi/video/1/enc/1";
constexpr char kMainSection[] = "videoenc/1/1";

// The four allowed-value texts of the camera's defaults, in the order they are appended.
const std::string kDefaultCapText =
    "<quality opt=\"lowest,lower,low,middle,higher,highest\" >"
    "<videocodetype opt=\"H.264,H.265,MJPEG\" >"
    "<maxdatarate min=\"32\" max=\"16384\" >"
    "<iframespeed min=\"1\" max=\"250\" >";

// A record between guard bytes that no call may touch, with the get's other outputs.
using Got = e2etest::GuardedGet<TVideoEncInfo, VYK_CAPTEXT_BYTES>;

// Each test reads through Get, which brings the guard check with it, and changes the camera
// through setVideoEnc, the model's sections or its faults. The record, the capability text, their
// lengths and the error code travel together in one Got.
class E2eVideo : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        // The signatures are written out by hand above, and a lookup by name cannot check them, so
        // they have to be kept equal to the header's declarations.
        getVideoEnc = Sym<GetFn>("VYK_GetVideoEnc");
        setVideoEnc = Sym<SetFn>("VYK_SetVideoEnc");
    }

    // Runs the get into a fresh guarded record (filled with '#' before) and checks the guards.
    int Get(int source, int stream, Got& g) {
        const int result = getVideoEnc(&handle, source, stream, g.ptr(), &g.infoLen, g.capText,
                                       &g.capTextLen, &g.error);
        // Checked whatever the result, so a failing call is held to the same bounds as a
        // successful one.
        EXPECT_TRUE(g.GuardsKept());
        return result;
    }

    GetFn getVideoEnc = nullptr;
    SetFn setVideoEnc = nullptr;
};

// Compared field by field and texts as strings, so a failure names the field and bytes behind a
// terminator play no part.
void ExpectValue(const TVideoEncValue& got, const TVideoEncValue& want) {
    EXPECT_EQ(TextOf(got.resolution), TextOf(want.resolution));
    EXPECT_EQ(TextOf(got.dataratetype), TextOf(want.dataratetype));
    EXPECT_EQ(got.maxdatarate, want.maxdatarate);
    EXPECT_EQ(TextOf(got.quality), TextOf(want.quality));
    EXPECT_EQ(got.framerate, want.framerate);
    EXPECT_EQ(TextOf(got.videocodetype), TextOf(want.videocodetype));
    EXPECT_EQ(TextOf(got.Encodercomplexity), TextOf(want.Encodercomplexity));
    EXPECT_EQ(got.iframespeed, want.iframespeed);
}

TVideoEncValue Value(const char* resolution, const char* rateType, uint16_t rate,
                     const char* quality, uint8_t fps, const char* codec, const char* complexity,
                     uint16_t iframe) {
    // Starts from zero, so the unused rest of each text field is defined before the record is
    // handed to the library.
    TVideoEncValue v{};
    PutText(v.resolution, resolution);
    PutText(v.dataratetype, rateType);
    v.maxdatarate = rate;
    PutText(v.quality, quality);
    v.framerate = fps;
    PutText(v.videocodetype, codec);
    PutText(v.Encodercomplexity, complexity);
    v.iframespeed = iframe;
    return v;
}

}  // namespace

TEST_F(E2eVideo, DefaultsAndTheCapabilityListAreRead) {
    Got g;
    ASSERT_EQ(Get(1, 1, g), 1);
    EXPECT_EQ(g.error, kUntouched);
    // The length is that of the fixed record and does not depend on how many capabilities the
    // reply held; the hostile cases that succeed expect the same number.
    EXPECT_EQ(g.infoLen, 35160);
    ExpectValue(g.ptr()->value,
                Value("1920x1080", "CBR", 4096, "higher", 25, "H.265", "middle", 50));
    EXPECT_EQ(std::string(g.capText), kDefaultCapText);
    // The length leaves out the terminator.
    EXPECT_EQ(g.capTextLen, static_cast<int32_t>(kDefaultCapText.size()));

    const struct {
        uint8_t steamtype, streamid;
        const char* resolutioncap;
        const char* complexitycap;
        uint8_t def[2];  // of the two ranges
    } caps[] = {
        {1,
         1,
         "<resolutioncap opt=\"1920x1080,1280x720\" >",
         "<encodercomplexitycap opt=\"low,middle,high\" >",
         {25, 30}},
        {2,
         2,
         "<resolutioncap opt=\"704x576,352x288\" >",
         "<encodercomplexitycap opt=\"low,middle\" >",
         {15, 15}},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TVideoEncCap& cap = g.ptr()->cap[i];
        EXPECT_EQ(cap.steamtype, caps[i].steamtype);
        EXPECT_EQ(cap.streamid, caps[i].streamid);
        // The capability texts are kept as whole tags, with name and opt attribute, not as the
        // bare list of values.
        EXPECT_EQ(TextOf(cap.resolutioncap), caps[i].resolutioncap);
        EXPECT_EQ(TextOf(cap.encodercomplexitycap), caps[i].complexitycap);
        EXPECT_EQ(TextOf(cap.frameratecap[0].name), "50Hz");
        EXPECT_EQ(TextOf(cap.frameratecap[1].name), "60Hz");
        EXPECT_EQ(cap.frameratecap[0].min, 1);
        EXPECT_EQ(cap.frameratecap[0].max, 25);
        EXPECT_EQ(cap.frameratecap[1].max, 30);
        // Both streams share the limits of a range but not its default: the 50Hz range starts at
        // 25 for the first cap and at 15 for the second.
        EXPECT_EQ(cap.frameratecap[0].def, caps[i].def[0]);
        EXPECT_EQ(cap.frameratecap[1].def, caps[i].def[1]);
        // Entries 0 and 1 are named; entries 2 to 31 must have been cleared, although the record
        // was filled with '#' before the call.
        EXPECT_TRUE(AllZero(&cap.frameratecap[2], sizeof(cap.frameratecap[2]) * 30));
    }
    // The reply holds two caps, so entries 2 to 14 must be zero as well.
    EXPECT_TRUE(AllZero(&g.ptr()->cap[2], sizeof(TVideoEncCap) * 13));

    // The sub stream is an encoder of its own; 257 addresses video source 1.
    Got sub;
    // 257 is 0x101, and its low byte is the source number.
    ASSERT_EQ(Get(257, 2, sub), 1);
    ExpectValue(sub.ptr()->value,
                Value("704x576", "CBR", 1024, "higher", 15, "H.264", "middle", 30));
}

TEST_F(E2eVideo, ValuesSetAreReadBackPerEncoder) {
    // The numeric cases go to both ends of the fields: 65535 and 255 are the largest values of 16
    // and 8 bits, and zero must not be taken for a missing value. The last case fills the
    // resolution with 16 characters and sends a rate type made of characters that XML must escape.
    const struct {
        const char* name;
        uint8_t streamid;
        uint8_t streamtype;
        TVideoEncValue value;
    } cases[] = {
        {"main", 1, 0, Value("1280x720", "VBR", 2048, "middle", 20, "H.264", "high", 40)},
        {"sub with a stream type", 2, 2,
         Value("352x288", "CBR", 256, "lowest", 5, "MJPEG", "low", 1)},
        {"widest numbers", 1, 1,
         Value("1920x1080", "CBR", 65535, "highest", 255, "H.265", "low", 65535)},
        {"zero numbers", 2, 0, Value("704x576", "VBR", 0, "low", 0, "H.264", "middle", 0)},
        {"full texts", 1, 0, Value("1234567890123456", "&<>\"'", 32, "q", 1, "c", "e", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One camera serves all cases, so the other encoder is read afresh in each round. In the
        // third case, for example, it is encoder 2 with the MJPEG values the second case stored,
        // not with its defaults.
        Got before;
        const int other = c.streamid == 1 ? 2 : 1;
        ASSERT_EQ(Get(1, other, before), 1);

        TVideoEncParam param{};
        param.videosource = 1;
        param.streamid = c.streamid;
        // The stream type is sent but not compared afterwards, since the record read back is
        // checked for its values alone.
        param.streamtype = c.streamtype;
        param.value = c.value;
        int32_t error = kUntouched;
        ASSERT_EQ(setVideoEnc(&handle, &param, 0, &error), 1) << camera->Model().LastProblem();
        EXPECT_EQ(error, kUntouched);

        Got g;
        ASSERT_EQ(Get(1, c.streamid, g), 1);
        ExpectValue(g.ptr()->value, c.value);
        // The capability list stays; the other encoder is not touched.
        EXPECT_EQ(g.ptr()->cap[1].steamtype, 2);
        Got after;
        ASSERT_EQ(Get(1, other, after), 1);
        ExpectValue(after.ptr()->value, before.ptr()->value);
    }
}

TEST_F(E2eVideo, CapabilityElementsAreReadInOrderWithinTheRecord) {
    using devsim::ModelEntries;
    using K = devsim::ModelKind;
    // Two values are enough for a successful reply; they also show that the encoder's own fields
    // are read whatever the capability list looks like.
    const ModelEntries values = {
        {"resolution", "1920x1080"},
        {"framerate", "25", K::kNumber},
    };
    const struct {
        const char* name;
        ModelEntries caps;
        // Entry 2 is expected to be zero in all cases, which shows that no element opened an entry
        // too many. In the first case "streamtype" lacks the text "steamtype", so entry 0 keeps
        // type 0.
        uint8_t steamtype[3];
        // The field is a single byte: the 262 of the first case is 0x106 and is expected as 6.
        uint8_t streamid[3];
        uint8_t ranges[3];  // named ranges filled per entry
    } cases[] = {
        // Only a name containing steamtype sets the stream type; streamid by containment too.
        {"attribute names",
         {{"caplist/cap#1/@streamtype", "3"},
          {"caplist/cap#1/@mystreamid", "4"},
          {"caplist/cap#1/frameratelist/frameratecap#1/@name", "a"},
          {"caplist/cap#2/@x_steamtype_y", "5"},
          {"caplist/cap#2/@streamid", "262"},
          {"caplist/cap#2/frameratelist/frameratecap#1/@name", "b"}},
         {0, 5, 0},
         {4, 6, 0},
         {1, 1, 0}},
        // A cap without a frame-rate list keeps an entry of its own.
        {"a cap without ranges",
         {{"caplist/cap#1/@steamtype", "1"},
          {"caplist/cap#2/@steamtype", "2"},
          {"caplist/cap#2/frameratelist/frameratecap#1/@name", "b"},
          {"caplist/cap#2/frameratelist/frameratecap#2/@name", "c"}},
         {1, 2, 0},
         {0, 0, 0},
         {0, 2, 0}},
        // Every element after the first cap is a cap, whatever its name; before it none is.
        {"other names",
         {{"caplist/note/@steamtype", "9"},
          {"caplist/cap#1/@steamtype", "1"},
          {"caplist/extra/@steamtype", "7"},
          {"caplist/extra/frameratelist/frameratecap/@name", "x"},
          {"caplist/extra/frameratelist/other/@name", "y"}},
         {1, 7, 0},
         {0, 0, 0},
         {0, 2, 0}},
        {"no list", {}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew from the two values in each round, so the capabilities of one case do not
        // pile up in the next.
        ModelEntries section = values;
        section.insert(section.end(), c.caps.begin(), c.caps.end());
        // Replaces the section as a whole; the last case, which has no list, counts on the earlier
        // caps being gone.
        camera->Model().SetSection(kMainSection, section);
        Got g;
        ASSERT_EQ(Get(1, 1, g), 1);
        EXPECT_EQ(TextOf(g.ptr()->value.resolution), "1920x1080");
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g.ptr()->cap[i].steamtype, c.steamtype[i]);
            EXPECT_EQ(g.ptr()->cap[i].streamid, c.streamid[i]);
            for (size_t r = 0; r < VYK_VIDEOENC_FRAMERATES; ++r) {
                // Named ranges must sit at the front without a gap: with 2 expected, entries 0 and
                // 1 have a name and the rest of the array has none.
                EXPECT_EQ(g.ptr()->cap[i].frameratecap[r].name[0] != '\0', r < c.ranges[i]) << r;
            }
        }
    }
}

TEST_F(E2eVideo, ACapabilityListOfTheMaximalSizeAndBeyondFillsTheRecordOnly) {
    // The record has 15 caps of 32 ranges. 15 items fill the caps exactly, 32 fill the ranges and
    // overrun the caps, and 40 overrun both.
    for (const size_t items : {size_t{15}, size_t{32}, size_t{40}}) {
        SCOPED_TRACE(items);
        // Every cap and range repeated up to `items` (the first two caps get that many ranges).
        camera->Model().SetFaults(kMainPath, {.itemCount = items});
        Got g;
        ASSERT_EQ(Get(1, 1, g), 1);
        const size_t caps = std::min<size_t>(items, VYK_VIDEOENC_CAPS);
        for (size_t i = 0; i < VYK_VIDEOENC_CAPS; ++i) {
            // The camera's second cap is the one repeated, so entry 0 keeps type 1 and the entries
            // after it have type 2.
            EXPECT_EQ(g.ptr()->cap[i].steamtype, i < caps ? (i == 0 ? 1 : 2) : 0) << i;
        }
        for (size_t i = 0; i < 2; ++i) {
            const size_t ranges = std::min<size_t>(items, VYK_VIDEOENC_FRAMERATES);
            for (size_t r = 0; r < VYK_VIDEOENC_FRAMERATES; ++r) {
                // Here too the second element is the repeated one: 50Hz once, then 60Hz. With 15
                // items the names end at entry 14 and the rest stay empty; with 32 or 40 the array
                // is full.
                EXPECT_EQ(TextOf(g.ptr()->cap[i].frameratecap[r].name),
                          r < ranges ? (r == 0 ? "50Hz" : "60Hz") : "")
                    << i << " " << r;
            }
        }
        // An overlong list must not spill into the encoder's current values.
        ExpectValue(g.ptr()->value,
                    Value("1920x1080", "CBR", 4096, "higher", 25, "H.265", "middle", 50));
    }
}

TEST_F(E2eVideo, TheAllowedValueTextsAreAppendedWithinTheBuffer) {
    // The text buffer is both input and output. In the nearly full case 11 bytes are free: ten
    // take the start of the first tag, up to "quality o", and the last one takes the terminator.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"empty", "", kDefaultCapText},
        {"a text before", "prior;", "prior;" + kDefaultCapText},
        // The text already there fills the buffer but for a few bytes: the tags are cut.
        {"nearly full", std::string(VYK_CAPTEXT_BYTES - 11, 'p'),
         std::string(VYK_CAPTEXT_BYTES - 11, 'p') + kDefaultCapText.substr(0, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Got g;
        // The terminator is copied too, because it marks where the library has to append.
        std::memcpy(g.capText, c.before.c_str(), c.before.size() + 1);
        ASSERT_EQ(Get(1, 1, g), 1);
        EXPECT_EQ(std::string(g.capText), c.after);
        // Counts the whole text, including what was there before the call: "prior;" adds 6 to the
        // length of the tags.
        EXPECT_EQ(g.capTextLen, static_cast<int32_t>(c.after.size()));
    }
    // A buffer without a terminator in it is ended at its last byte.
    Got g;
    // No terminator anywhere, so there is no place to append: the last byte becomes the
    // terminator, no tag is added and the length is one less than the buffer.
    std::memset(g.capText, 'z', sizeof(g.capText));
    ASSERT_EQ(Get(1, 1, g), 1);
    EXPECT_EQ(std::string(g.capText), std::string(VYK_CAPTEXT_BYTES - 1, 'z'));
    EXPECT_EQ(g.capTextLen, VYK_CAPTEXT_BYTES - 1);
}

TEST_F(E2eVideo, HostileRepliesGiveAnErrorOrABoundedRecord) {
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        std::string resolution;  // when the call succeeds
        // Numbers are cut to the field's width: 300 is 0x12C and leaves 0x2C, which is 44. A text
        // that is no number gives 0.
        uint8_t framerate;
        std::string rangeName;  // of cap 0, range 0
        // Zero means that the length is not compared with a fixed value; it must still agree with
        // the text itself.
        size_t capText;         // its length
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5, "", 0, "", 0},
        {"a missing text",
         {.omitElement = "resolution"},
         1,
         kUntouched,
         "",
         25,
         "50Hz",
         kDefaultCapText.size()},
        {"missing ranges",
         {.omitElement = "frameratelist"},
         1,
         kUntouched,
         "1920x1080",
         25,
         "",
         kDefaultCapText.size()},
        {"over-long texts",
         {.longTexts = 600},
         1,
         kUntouched,
         std::string(16, 'L'),
         25,
         std::string(63, 'L'),
         0},
        {"texts beyond the buffer", {.longTexts = 5000}, 0, VYK_ERR_SEND, "", 0, "", 0},
        {"a word for a number", {.numberText = "abc"}, 1, kUntouched, "1920x1080", 0, "50Hz", 0},
        {"a number beyond its byte",
         {.numberText = "300"},
         1,
         kUntouched,
         "1920x1080",
         44,
         "50Hz",
         0},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, "", 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kMainPath, c.faults);
        Got g;
        EXPECT_EQ(Get(1, 1, g), c.result);
        EXPECT_EQ(g.error, c.error);
        if (c.result != 1) {
            // After a failure the length keeps its sentinel, and the remaining columns of the case
            // do not apply.
            EXPECT_EQ(g.infoLen, kUntouched);
            continue;
        }
        EXPECT_EQ(g.infoLen, 35160);
        EXPECT_EQ(TextOf(g.ptr()->value.resolution), c.resolution);
        EXPECT_EQ(g.ptr()->value.framerate, c.framerate);
        EXPECT_EQ(TextOf(g.ptr()->cap[0].frameratecap[0].name), c.rangeName);
        // Strictly smaller, so the terminator lies within the field even for texts of 600
        // characters.
        EXPECT_LT(TextOf(g.ptr()->cap[0].resolutioncap).size(),
                  sizeof(TVideoEncCap::resolutioncap));
        EXPECT_EQ(static_cast<size_t>(g.capTextLen), std::strlen(g.capText));
        if (c.capText > 0) {
            EXPECT_EQ(static_cast<size_t>(g.capTextLen), c.capText);
        }
    }

    // A reply without the encoder's element succeeds with the record cleared and the other
    // outputs untouched.
    camera->Model().SetFaults(kMainPath, {.omitElement = "videoencinfo"});
    Got g;
    // A marker that would show both an appended tag and a cleared buffer.
    std::strcpy(g.capText, "kept");
    EXPECT_EQ(Get(1, 1, g), 1);
    EXPECT_EQ(g.error, kUntouched);
    // The record held '#' before, so zero bytes prove that the call cleared it although there was
    // nothing to read.
    EXPECT_TRUE(AllZero(g.data(), g.size()));
    EXPECT_EQ(g.infoLen, kUntouched);
    EXPECT_EQ(std::string(g.capText), "kept");
    EXPECT_EQ(g.capTextLen, kUntouched);
}
