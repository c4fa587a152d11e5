// The audio encoder and decoder exports through the loaded library against the simulated
// camera: values set are read back per channel, the input choice reaches the camera, and hostile
// replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e_guarded.h"
#include "vopkit/vykaudio.h"
#include "vopkit/vykerror.h"

using e2etest::AllZero;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetEncFn = int (*)(int*, int, int, TAudioEncInfo*, int32_t*, char*, int32_t*, int32_t*);
using SetEncFn = int (*)(int*, const TAudioEncParam*, int, int32_t*);
using GetDecFn = int (*)(int*, int, int, TAudioDecInfo*, int32_t*, int32_t*);
using SetDecFn = int (*)(int*, const TAudioDecParam*, int, int32_t*);

constexpr char kEncPath[] = "/zuvapi/audio/1/enc/1";
constexpr char kDecPath[] = "/zuvapi/audio/1/dec/1";

const std::string kDefaultCapText =
    "<type opt=\"G711A,G711U,AAC\" ><inputmode opt=\"linein,micin\" >";

// A record between guard bytes that no call may touch, with the get's other outputs.
template <typename T>
using Guarded = e2etest::GuardedGet<T, VYK_CAPTEXT_BYTES>;

class E2eAudio : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        getEnc = Sym<GetEncFn>("VYK_GetAudioEnc");
        setEnc = Sym<SetEncFn>("VYK_SetAudioEnc");
        setEncExt = Sym<SetEncFn>("VYK_SetAudioEncExt");
        getDec = Sym<GetDecFn>("VYK_GetAudioDec");
        setDec = Sym<SetDecFn>("VYK_SetAudioDec");
    }
    // Gets go through these two wrappers so that the guard bytes are checked after each call. The
    // check is a non-fatal one because fatal assertions need a function returning void, and the
    // caller still wants the result. The encoder id is fixed at 1.
    int GetEnc(int source, Guarded<TAudioEncInfo>& g) {
        const int result =
            getEnc(&handle, source, 1, g.ptr(), &g.infoLen, g.capText, &g.capTextLen, &g.error);
        EXPECT_TRUE(g.GuardsKept());
        return result;
    }
    int GetDec(int source, Guarded<TAudioDecInfo>& g) {
        const int result = getDec(&handle, source, 1, g.ptr(), &g.infoLen, &g.error);
        EXPECT_TRUE(g.GuardsKept());
        return result;
    }

    GetEncFn getEnc = nullptr;
    SetEncFn setEnc = nullptr;
    SetEncFn setEncExt = nullptr;
    GetDecFn getDec = nullptr;
    SetDecFn setDec = nullptr;
};

}  // namespace

TEST_F(E2eAudio, EncoderValuesSetAreReadBackPerChannel) {
    Guarded<TAudioEncInfo> g;
    ASSERT_EQ(GetEnc(1, g), 1);
    EXPECT_EQ(g.error, kUntouched);
    // The reported length does not follow the texts: the hostile replies with over-long texts or
    // odd numbers expect the same 53.
    EXPECT_EQ(g.infoLen, 53);
    EXPECT_EQ(g.info().volume, 50);
    EXPECT_EQ(g.info().aec, 0);
    EXPECT_EQ(TextOf(g.info().type), "G711A");
    EXPECT_EQ(TextOf(g.info().inputmode), "linein");
    EXPECT_EQ(TextOf(g.info().samprate), "8000");
    EXPECT_EQ(std::string(g.capText), kDefaultCapText);
    EXPECT_EQ(g.capTextLen, static_cast<int32_t>(kDefaultCapText.size()));

    // The volumes include both ends of the byte, 0 and 255. The third row returns to source 1 with
    // markup characters in the type and an input mode of 16 characters, and must replace what the
    // first row stored.
    const struct {
        uint8_t source, volume, aec;
        const char* type;
        const char* inputmode;
        const char* samprate;
    } cases[] = {
        {1, 0, 1, "AAC", "micin", "16000"},
        {2, 255, 0, "G711U", "linein", "48000"},
        {1, 100, 1, "a&b<c>\"", "0123456789abcdef", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The channel that is not being set is read before and after, so a set that lands on the
        // wrong source or on both is noticed.
        const int other = c.source == 1 ? 2 : 1;
        Guarded<TAudioEncInfo> before;
        ASSERT_EQ(GetEnc(other, before), 1);

        TAudioEncParam p{};
        p.audiosource = c.source;
        p.encoderid = 1;
        p.volume = c.volume;
        p.aec = c.aec;
        PutText(p.type, c.type);
        PutText(p.inputmode, c.inputmode);
        PutText(p.samprate, c.samprate);
        int32_t error = kUntouched;
        ASSERT_EQ(setEnc(&handle, &p, 0, &error), 1) << camera->Model().LastProblem();

        Guarded<TAudioEncInfo> got;
        ASSERT_EQ(GetEnc(c.source, got), 1);
        EXPECT_EQ(got.info().volume, c.volume);
        EXPECT_EQ(got.info().aec, c.aec);
        EXPECT_EQ(TextOf(got.info().type), c.type);
        EXPECT_EQ(TextOf(got.info().inputmode), c.inputmode);
        EXPECT_EQ(TextOf(got.info().samprate), c.samprate);

        Guarded<TAudioEncInfo> after;
        ASSERT_EQ(GetEnc(other, after), 1);
        // The whole record is compared as bytes, so what lies behind the text terminators counts
        // as well.
        EXPECT_EQ(std::memcmp(after.data(), before.data(), sizeof(TAudioEncInfo)), 0);
    }
}

TEST_F(E2eAudio, TheInputChoiceReachesTheCamera) {
    const struct {
        const char* inputmode;
        const char* name;
    } cases[] = {{"micin", "MIC-IN"}, {"linein", "LINE-IN"}, {"LINEIN", "MIC-IN"}};
    // The match is case-sensitive: "LINEIN" is not taken for "linein" and ends up as MIC-IN. It
    // comes right after the row that leaves LINE-IN in the camera, so a set that did nothing would
    // fail. The result is read from the model directly, not through a get.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputmode);
        TAudioEncParam p{};
        PutText(p.inputmode, c.inputmode);
        int32_t error = kUntouched;
        ASSERT_EQ(setEncExt(&handle, &p, 0, &error), 1) << camera->Model().LastProblem();
        EXPECT_EQ(camera->Model().Value("audiosourelistinfo", "select/name"), c.name);
    }
}

TEST_F(E2eAudio, DecoderValuesSetAreReadBackAndTheOutputModeAttributesRead) {
    Guarded<TAudioDecInfo> g;
    ASSERT_EQ(GetDec(1, g), 1);
    EXPECT_EQ(g.infoLen, 84);
    EXPECT_EQ(g.info().volume, 60);
    EXPECT_EQ(g.info().mixerrec, 0);
    EXPECT_EQ(g.info().outputmodeflag, 1);
    EXPECT_EQ(TextOf(g.info().outputmodeattr), "lineout,speaker");
    EXPECT_EQ(TextOf(g.info().audoutputmode), "lineout");

    for (const uint8_t source : {1, 2}) {
        SCOPED_TRACE(source);
        TAudioDecParam p{};
        p.audiosource = source;
        p.decoderid = 1;
        p.volume = static_cast<uint8_t>(source * 100);
        p.mixerrec = 1;
        // This text must not reach the camera: the get after the set still returns the camera's
        // own "lineout,speaker".
        PutText(p.outputmodeattr, "not sent");
        PutText(p.audoutputmode, source == 1 ? "speaker" : "");
        int32_t error = kUntouched;
        ASSERT_EQ(setDec(&handle, &p, 0, &error), 1) << camera->Model().LastProblem();
        Guarded<TAudioDecInfo> got;
        ASSERT_EQ(GetDec(source, got), 1);
        EXPECT_EQ(got.info().volume, p.volume);
        EXPECT_EQ(got.info().mixerrec, 1);
        EXPECT_EQ(TextOf(got.info().audoutputmode), TextOf(p.audoutputmode));
        EXPECT_EQ(TextOf(got.info().outputmodeattr), "lineout,speaker");
    }

    using devsim::ModelEntries;
    // The two outputs go by the position of the attributes, not by their names. The flag is 1 when
    // the first value contains "true" in lower case, so "untrue" counts and "TRUE" does not. The
    // second value is copied as text and cut to 63 characters, whatever the flag says.
    const struct {
        const char* name;
        ModelEntries attributes;
        uint8_t flag;
        std::string attr;
    } cases[] = {
        {"one attribute only", {{"audoutputmode/@enable", "true"}}, 1, ""},
        {"true within a text", {{"audoutputmode/@a", "untrue"}, {"audoutputmode/@b", "x"}}, 1, "x"},
        {"upper case", {{"audoutputmode/@a", "TRUE"}, {"audoutputmode/@b", "y"}}, 0, "y"},
        {"no attributes", {}, 0, ""},
        {"a long second attribute",
         {{"audoutputmode/@a", "true"}, {"audoutputmode/@b", std::string(100, 'v')}},
         1,
         std::string(63, 'v')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The attributes go in ahead of the element's text, in table order, since their order
        // decides which one becomes the flag. The section replaces the one the loop above had
        // filled, and it has no volume entry.
        ModelEntries section = c.attributes;
        section.push_back({"audoutputmode", "lineout"});
        camera->Model().SetSection("audiodec/1/1", section);
        Guarded<TAudioDecInfo> got;
        ASSERT_EQ(GetDec(1, got), 1);
        EXPECT_EQ(got.info().outputmodeflag, c.flag);
        EXPECT_EQ(TextOf(got.info().outputmodeattr), c.attr);
        EXPECT_EQ(TextOf(got.info().audoutputmode), "lineout");
        // Source 1 was set to volume 100 earlier, so 0 shows that a value absent from the reply
        // reads as zero and nothing older is kept.
        EXPECT_EQ(got.info().volume, 0);
    }
}

TEST_F(E2eAudio, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // One table serves both gets. The status 5 comes back as the error code itself. Texts of 600
    // characters are cut to their fields, while 5000 make the whole call fail. The number 300 is
    // reduced to its low byte, 300 - 256 = 44, and a word reads as 0.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        std::string text;  // encoder type and decoder output mode, when the call succeeds
        uint8_t volume;
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5, "", 0},
        {"over-long texts", {.longTexts = 600}, 1, kUntouched, std::string(16, 'L'), 50},
        {"texts beyond the buffer", {.longTexts = 5000}, 0, VYK_ERR_SEND, "", 0},
        {"a word for a number", {.numberText = "abc"}, 1, kUntouched, "", 0},
        {"a number beyond its byte", {.numberText = "300"}, 1, kUntouched, "", 44},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kEncPath, c.faults);
        camera->Model().SetFaults(kDecPath, c.faults);
        Guarded<TAudioEncInfo> enc;
        EXPECT_EQ(GetEnc(1, enc), c.result);
        EXPECT_EQ(enc.error, c.error);
        Guarded<TAudioDecInfo> dec;
        EXPECT_EQ(GetDec(1, dec), c.result);
        EXPECT_EQ(dec.error, c.error);
        if (c.result != 1) {
            // A failed get reports no length, so the marker must still be there.
            EXPECT_EQ(enc.infoLen, kUntouched);
            EXPECT_EQ(dec.infoLen, kUntouched);
            continue;
        }
        EXPECT_EQ(enc.infoLen, 53);
        EXPECT_EQ(dec.infoLen, 84);
        EXPECT_EQ(enc.info().volume, c.volume);
        if (!c.text.empty()) {
            EXPECT_EQ(TextOf(enc.info().type), c.text);
            EXPECT_EQ(TextOf(dec.info().audoutputmode), c.text);
            EXPECT_EQ(TextOf(dec.info().outputmodeattr), std::string(63, 'L'));
        }
        // Each fault changes the capability text, so no fixed value is expected; the reported
        // length only has to agree with where the terminator stands.
        EXPECT_EQ(static_cast<size_t>(enc.capTextLen), std::strlen(enc.capText));
    }

    // Replies without the channel's element succeed with the records cleared and the other
    // outputs untouched.
    camera->Model().SetFaults(kEncPath, {.omitElement = "audioencinfo"});
    camera->Model().SetFaults(kDecPath, {.omitElement = "audiodecinfo"});
    Guarded<TAudioEncInfo> enc;
    // A known text is put in beforehand so that the check below can tell an untouched buffer from
    // one the get has cleared.
    std::strcpy(enc.capText, "kept");
    EXPECT_EQ(GetEnc(1, enc), 1);
    EXPECT_TRUE(AllZero(enc.data(), enc.size()));
    EXPECT_EQ(enc.infoLen, kUntouched);
    EXPECT_EQ(std::string(enc.capText), "kept");
    EXPECT_EQ(enc.capTextLen, kUntouched);
    Guarded<TAudioDecInfo> dec;
    EXPECT_EQ(GetDec(1, dec), 1);
    EXPECT_TRUE(AllZero(dec.data(), dec.size()));
    EXPECT_EQ(dec.infoLen, kUntouched);
    EXPECT_EQ(dec.error, kUntouched);
}
