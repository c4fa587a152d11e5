// The image-settings exports through the loaded library against the simulated camera's two
// channels: what is set on a channel is read back from it and leaves the other alone, a section
// goes back to its defaults, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "image_prefixed.h"
#include "vopkit/vykimage.h"

using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;

namespace {

using SetFn = int (*)(int*, const void*, int, int*);
// A get is told its channel as an argument. A set has no such argument and finds the channel in
// its record, see Write.
template <typename T>
using PlainGetFn = int (*)(int*, int, T*, int, int*);
// The same, with a buffer for the capability text and a variable for its length before the error
// variable.
template <typename T>
using CapGetFn = int (*)(int*, int, T*, int, char*, int*, int*);

// Hides the two get shapes and the channel prefix of the sets, so that a test names only the
// export, the channel and the plain record. Read and Write share handle with the base fixture, and
// Read leaves the capability text and its length in the members below, where the next such call
// overwrites them.
class E2eImage : public e2etest::E2eRecords {
protected:
    // A get of the channel: through the plain shape, or the one with a capability text (into
    // capText and capLen).
    template <typename T>
    int Read(const char* name, bool withCap, int channel, T* out, int* error) {
        // withCap has to match the export, because the name is looked up without any check of its
        // parameters. A name that is not found gives -1, which no test takes for a result, so the
        // test fails instead of calling null.
        if (withCap) {
            const auto fn = Sym<CapGetFn<T>>(name);
            return fn != nullptr ? fn(&handle, channel, out, 0, capText, &capLen, error) : -1;
        }
        const auto fn = Sym<PlainGetFn<T>>(name);
        return fn != nullptr ? fn(&handle, channel, out, 0, error) : -1;
    }

    template <typename T>
    int Write(const char* name, int channel, const T& info, int* error) {
        // The sets expect the channel as one byte in front of the settings. The gets return the
        // settings without it, so records are compared in their plain form.
        const Prefixed<T> record{static_cast<uint8_t>(channel), info};
        const auto fn = Sym<SetFn>(name);
        return fn != nullptr ? fn(&handle, &record, 0, error) : -1;
    }

    // Sets each record on channel 1 and the next on channel 2, and reads both back equal.
    template <typename T>
    void ExpectChannelRoundTrips(const char* set, const char* get, bool withCap,
                                 const std::vector<T>& records) {
        // Needs at least two different records: with equal ones on both channels, a set that went
        // to the wrong channel would pass unnoticed.
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(std::string(set) + " record " + std::to_string(i));
            const T& one = records[i];
            // Wraps around at the end: with three records, round 2 puts records[2] on channel 1
            // and records[0] on channel 2. Over all rounds each record visits both channels.
            const T& two = records[(i + 1) % records.size()];
            int error = kUntouched;
            ASSERT_EQ(Write(set, 1, one, &error), 1)
                << error << " " << camera->Model().LastProblem();
            ASSERT_EQ(Write(set, 2, two, &error), 1)
                << error << " " << camera->Model().LastProblem();
            // Both channels are read only after both were set, so a second set that also changed
            // channel 1 is caught.
            for (const auto& [channel, want] : {std::pair{1, &one}, std::pair{2, &two}}) {
                T got;
                // Bytes the get leaves unwritten keep 0x5A and show up as a difference, unless the
                // record holds that very value there.
                std::memset(&got, 0x5A, sizeof(got));
                ASSERT_EQ(Read(get, withCap, channel, &got, &error), 1) << error;
                EXPECT_EQ(FirstDifference(&got, want, sizeof(T)), "") << "channel " << channel;
            }
            EXPECT_EQ(error, kUntouched);
        }
    }

    // A get for the hostile replies on channel 2; a capability text goes into capGuarded.
    template <typename T>
    e2etest::GetCall Hostile(const char* name, const char* feature, const char* root,
                             bool withCap) {
        // GetCall keeps only a pointer to the path. A deque does not move its elements on
        // push_back, so the pointers of earlier calls stay valid; in a vector they could dangle
        // once it grows.
        paths.push_back(std::string("/zuvapi/image/2/") + feature);
        return {name, paths.back().c_str(), sizeof(T),
                [this, name, withCap](void* r, int* e) {
                    // A plain get can go through Read. One with a capability text calls the export
                    // directly, because Read would put the text into capText, which has no guards.
                    if (!withCap) {
                        return Read(name, false, 2, static_cast<T*>(r), e);
                    }
                    const auto fn = Sym<CapGetFn<T>>(name);
                    return fn(&handle, 2, static_cast<T*>(r), 0,
                              static_cast<char*>(capGuarded.get()), &capLen, e);
                },
                root};
    }

    char capText[VYK_IMAGE_CAPABILITY_BYTES] = {};
    // Preset to a length no text can have, so an unwritten length can be told from an empty text.
    int capLen = -1;
    // Shared by all the gets that Hostile makes, and checked once after the last of them.
    GuardedBytes capGuarded{VYK_IMAGE_CAPABILITY_BYTES};
    std::deque<std::string> paths;  // the fault paths of Hostile, which point into them
};

// Builds a record that is nothing but one text, by copying into its first bytes.
template <typename T>
T Text1(const std::string& text) {
    T t{};
    // At most sizeof(T) - 1 characters are copied, so the last byte stays zero and the text is
    // terminated. "270" fills three bytes and leaves the others zero.
    std::memcpy(reinterpret_cast<char*>(&t), text.data(), std::min(text.size(), sizeof(T) - 1));
    return t;
}

}  // namespace

TEST_F(E2eImage, NumbersAndTextsRoundTripOnEachChannel) {
    // Includes both ends of a byte, 0 and 255. In the first round channel 1 holds 50 to 80 while
    // channel 2 is all zero.
    ExpectChannelRoundTrips<TImageColorInfo>("VYK_SetColor", "VYK_GetColor", false,
                                             {{50, 60, 70, 80}, {0, 0, 0, 0}, {255, 1, 128, 254}});

    // The third record stays empty, so empty texts have to overwrite what an earlier round left on
    // the channel.
    std::vector<TImageFocusInfo> focus(3);
    PutText(focus[0].focusstyle, "manual");
    PutText(focus[0].focusmin, "1m");
    PutText(focus[0].focusmax, std::string(16, 'x'));
    // Markup characters, which must be escaped on the way out and restored on the way back.
    PutText(focus[1].focusstyle, "a&b<c>");
    ExpectChannelRoundTrips("VYK_SetFocus", "VYK_GetFocus", true, focus);

    // The second record is left zeroed here, and likewise for iris, gain, infrared, laser and 2D
    // denoise: it is the different value for the other channel, and it tests that an empty text
    // and zero numbers are really sent.
    std::vector<TImageWhiteBlanceInfo> wb(2);
    PutText(wb[0].whiteblancestyle, "outdoor");
    wb[0].whiteblancered = 255;
    wb[0].whiteblanceblue = 7;
    ExpectChannelRoundTrips("VYK_SetWhiteBlance", "VYK_GetWhiteBlance", true, wb);

    std::vector<TImageIrisInfo> iris(2);
    PutText(iris[0].irismode, "manual");
    iris[0].irissize = 9;
    iris[0].irislevel = 200;
    ExpectChannelRoundTrips("VYK_SetIris", "VYK_GetIris", false, iris);

    // The level goes out as "level" and comes back as "shutterlevel".
    std::vector<TImageShutterInfo> shutter(2);
    PutText(shutter[0].shutermode, "manual");
    PutText(shutter[0].shutermin, "1/50");
    PutText(shutter[0].shutterlevel, "1/10000");
    // Only the level is set in this record, so a value put under the wrong name would leave its
    // own field empty or fill another.
    PutText(shutter[1].shutterlevel, std::string(16, '9'));
    ExpectChannelRoundTrips("VYK_SetShutter", "VYK_GetShutter", true, shutter);

    std::vector<TImageGainInfo> gain(2);
    PutText(gain[0].gainmode, "manual");
    gain[0].gainmax = 100;
    gain[0].gainlevel = 3;
    ExpectChannelRoundTrips("VYK_SetGain", "VYK_GetGain", false, gain);

    std::vector<TImageInfraredInfo> infrared(2);
    PutText(infrared[0].contrlmode, "manual");
    infrared[0].level = 99;
    ExpectChannelRoundTrips("VYK_SetInfrared", "VYK_GetInfrared", true, infrared);

    std::vector<TImageLaserInfo> laser(2);
    PutText(laser[0].controlmode, "manual");
    laser[0].level = 12;
    PutText(laser[0].spotmode, "large");
    ExpectChannelRoundTrips("VYK_SetLaser", "VYK_GetLaser", true, laser);

    // Records of a single text, made by Text1.
    ExpectChannelRoundTrips<TImageCorridorModeInfo>(
        "VYK_SetCorridorMode", "VYK_GetCorridorMode", true,
        {Text1<TImageCorridorModeInfo>("270"), Text1<TImageCorridorModeInfo>("off")});
    ExpectChannelRoundTrips<TImageModeInfo>(
        "VYK_SetImageMode", "VYK_GetImageMode", true,
        {Text1<TImageModeInfo>("soft"), Text1<TImageModeInfo>(std::string(16, 'i'))});

    std::vector<TImageDenoise2DInfo> d2(2);
    PutText(d2[0].mode, "manual");
    d2[0].level = 33;
    ExpectChannelRoundTrips("VYK_Set2DDenoise", "VYK_Get2DDenoise", true, d2);
    // Here the first record is the empty one, so channel 1 starts with empty settings and channel
    // 2 with the filled ones.
    std::vector<TImageDenoise3DInfo> d3(2);
    PutText(d3[1].mode, "off");
    d3[1].level = 255;
    ExpectChannelRoundTrips("VYK_Set3DDenoise", "VYK_Get3DDenoise", true, d3);

    // The camera's own words, not truth values.
    ExpectChannelRoundTrips<TImageLocalEchoInfo>(
        "VYK_SetLocalEcho", "VYK_GetLocalEcho", true,
        {Text1<TImageLocalEchoInfo>("open"), Text1<TImageLocalEchoInfo>("true")});
    // The empty text must come back empty and not as the frequency set the round before.
    ExpectChannelRoundTrips<TImagePowerLineFrequencyInfo>(
        "VYK_SetPowerLineFrequency", "VYK_GetPowerLineFrequency", true,
        {Text1<TImagePowerLineFrequencyInfo>("60hz"), Text1<TImagePowerLineFrequencyInfo>("")});
}

// The text describes what the camera allows and is built from the attributes in its reply: one
// opening tag for each element, with a space before the closing bracket.
TEST_F(E2eImage, ReadsReturnTheCapabilityTextAndItsLength) {
    const struct {
        const char* get;
        std::string text;
    } cases[] = {
        {"VYK_GetShutter",
         "<shutermode opt=\"auto,manual\" ><shutermin opt=\"1/25,1/50,1/100\" >"
         "<shutterlevel min=\"1/25\" max=\"1/100000\" >"},
        {"VYK_GetInfrared", "<contrlmode opt=\"auto,manual,off\" >"},
        {"VYK_GetLaser", "<spotmode opt=\"small,large\" >"},
        {"VYK_GetLocalEcho", "<enable opt=\"open,close\" >"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.get);
        // Leaves no zero byte in the buffer, so the string comparison below also depends on the
        // get writing the terminator.
        std::memset(capText, 'q', sizeof(capText));
        capLen = -1;
        // Only the text matters here, so the settings go into raw bytes. They must be large enough
        // for the largest of the four records.
        unsigned char record[64];
        const auto fn = Sym<CapGetFn<unsigned char>>(c.get);
        ASSERT_NE(fn, nullptr);
        int error = kUntouched;
        ASSERT_EQ(fn(&handle, 1, record, 0, capText, &capLen, &error), 1) << error;
        EXPECT_EQ(std::string(capText), c.text);
        // The terminator is not counted: the local echo text, the last in the table, gives 26.
        EXPECT_EQ(capLen, static_cast<int>(c.text.size()));
    }
}

TEST_F(E2eImage, RestoringASectionTouchesOnlyItsFeatureOnItsChannel) {
    int error = kUntouched;
    const auto def = Sym<SetFn>("VYK_Img_Def");
    ASSERT_NE(def, nullptr);
    const TImageColorInfo color{1, 2, 3, 4};
    TImageGainInfo gain{};
    PutText(gain.gainmode, "manual");
    gain.gainmax = 9;
    // Two features on two channels. Only the colour of channel 1 may change, and the checks look
    // at its neighbours in both directions.
    for (const int channel : {1, 2}) {
        ASSERT_EQ(Write("VYK_SetColor", channel, color, &error), 1);
        ASSERT_EQ(Write("VYK_SetGain", channel, gain, &error), 1);
    }
    // This record carries its own channel, 1, so it goes to the export directly and not through
    // Write.
    const TImageDefInfo restore{1, "color"};
    ASSERT_EQ(def(&handle, &restore, 0, &error), 1) << error;

    TImageColorInfo got{};
    ASSERT_EQ(Read("VYK_GetColor", false, 1, &got, &error), 1);
    // None of these equals the 1 to 4 set before, so a restore that did nothing would be seen at
    // once.
    const TImageColorInfo defaults{50, 50, 50, 50};
    EXPECT_EQ(FirstDifference(&got, &defaults, sizeof(got)), "");
    // The same feature on the other channel keeps what was set.
    ASSERT_EQ(Read("VYK_GetColor", false, 2, &got, &error), 1);
    EXPECT_EQ(FirstDifference(&got, &color, sizeof(got)), "");
    TImageGainInfo gotGain{};
    // Another feature on the restored channel is unchanged too.
    ASSERT_EQ(Read("VYK_GetGain", false, 1, &gotGain, &error), 1);
    EXPECT_EQ(FirstDifference(&gotGain, &gain, sizeof(gain)), "");

    // A name that cannot go into the path is refused before anything is sent.
    camera->ClearJournal();
    // A question mark would end the path and begin a query.
    const TImageDefInfo unsafe{1, "color?x"};
    EXPECT_EQ(def(&handle, &unsafe, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    // The journal was cleared just before, so any entry would be a request of this call.
    EXPECT_TRUE(camera->Journal().empty());
}

// An empty body still counts as success. The record is cleared before anything is read from the
// reply, whereas the text and its length are written only when there is a reply to take them from.
TEST_F(E2eImage, AnEmptyReplyLeavesTheRecordClearAndTheTextAlone) {
    camera->SetReply("/zuvapi/image/1/focus", "");
    TImageFocusInfo focus;
    std::memset(&focus, 'f', sizeof(focus));
    // Known contents in both outputs, so that the checks can tell "left alone" from "set to
    // empty".
    std::strcpy(capText, "kept");
    capLen = 4;
    int error = kUntouched;
    EXPECT_EQ(Read("VYK_GetFocus", true, 1, &focus, &error), 1);
    const TImageFocusInfo zero{};
    EXPECT_EQ(FirstDifference(&focus, &zero, sizeof(focus)), "");
    EXPECT_STREQ(capText, "kept");
    EXPECT_EQ(capLen, 4);
    EXPECT_EQ(error, kUntouched);
}

// The third argument is the element that carries the settings. It is left out of the reply in one
// extra run, where the get must succeed with an all-zero record. It is often the feature name plus
// "info", but not for focus and white balance.
TEST_F(E2eImage, HostileRepliesGiveAnErrorOrABoundedRecord) {
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(),
        {
            Hostile<TImageFocusInfo>("VYK_GetFocus", "focus", "focus", true),
            Hostile<TImageWhiteBlanceInfo>("VYK_GetWhiteBlance", "whiteblance", "whiteblance",
                                           true),
            Hostile<TImageIrisInfo>("VYK_GetIris", "iris", "irisinfo", false),
            Hostile<TImageShutterInfo>("VYK_GetShutter", "shutter", "shutterinfo", true),
            Hostile<TImageGainInfo>("VYK_GetGain", "gain", "gaininfo", false),
            Hostile<TImageInfraredInfo>("VYK_GetInfrared", "infrared", "infraredinfo", true),
            Hostile<TImageLaserInfo>("VYK_GetLaser", "laser", "laserinfo", true),
            Hostile<TImageCorridorModeInfo>("VYK_GetCorridorMode", "corridormode",
                                            "corridormodeinfo", true),
            Hostile<TImageModeInfo>("VYK_GetImageMode", "imagemode", "imagemodeinfo", true),
            Hostile<TImageDenoise2DInfo>("VYK_Get2DDenoise", "noisereduce2d", "noisereduce2dinfo",
                                         true),
            Hostile<TImageDenoise3DInfo>("VYK_Get3DDenoise", "noisereduce3d", "noisereduce3dinfo",
                                         true),
            Hostile<TImageLocalEchoInfo>("VYK_GetLocalEcho", "localecho", "localechoinfo", true),
            Hostile<TImagePowerLineFrequencyInfo>("VYK_GetPowerLineFrequency", "powerlinefrequency",
                                                  "powerlinefrequencyinfo", true),
        });
    EXPECT_TRUE(capGuarded.GuardsKept());
    // Strictly less, as the terminator needs a byte of the buffer as well. This is the length left
    // by the last call that wrote one.
    EXPECT_LT(capLen, VYK_IMAGE_CAPABILITY_BYTES);
}

// The colour holds numbers only: its reply grows beyond the buffer by padding, not by texts.
TEST_F(E2eImage, HostileColourRepliesGiveAnErrorOrABoundedRecord) {
    // A number is cut to its low byte: -7 gives 256 - 7 = 249, and 99999999999, which is
    // 0x174876E7FF, gives 255. A word gives 0. A missing level clears its own field only and the
    // others keep the camera's 50.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        // Padding added to the body in bytes; 0 leaves the reply at its own size.
        size_t oversize;
        int result;
        int error;
        // Compared only where the result is 1.
        TImageColorInfo want;
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 0, 5, {}},
        {"a truncated body", {.truncated = true}, 0, 0, 9, {}},
        {"a body beyond the buffer", {}, 5000, 0, 9, {}},
        {"a word for a number", {.numberText = "abc"}, 0, 1, kUntouched, {0, 0, 0, 0}},
        {"a number beyond 32 bits",
         {.numberText = "99999999999"},
         0,
         1,
         kUntouched,
         {255, 255, 255, 255}},
        {"a negative number", {.numberText = "-7"}, 0, 1, kUntouched, {249, 249, 249, 249}},
        {"a missing level", {.omitElement = "huelevel"}, 0, 1, kUntouched, {50, 50, 50, 0}},
        {"no colorinfo", {.omitElement = "colorinfo"}, 0, 1, kUntouched, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults("/zuvapi/image/2/color", c.faults);
        // Set in every round along with the model's faults, so that the 5000 of one row does not
        // carry over into the next.
        camera->SetFaults({.oversizeBytes = c.oversize});
        GuardedBytes record(sizeof(TImageColorInfo));
        int error = kUntouched;
        EXPECT_EQ(
            Read("VYK_GetColor", false, 2, static_cast<TImageColorInfo*>(record.get()), &error),
            c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(record.GuardsKept());
        // For a failed get only the error code and the guards count, and the contents of the
        // record are left open.
        if (c.result == 1) {
            EXPECT_EQ(FirstDifference(record.data(), &c.want, sizeof(c.want)), "");
        }
    }
}
