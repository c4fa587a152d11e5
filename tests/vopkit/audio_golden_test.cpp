// The exact requests of the audio encoder and decoder exports, written by hand from the request
// forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykaudio.h"
#include "vopkit/vykerror.h"

using goldentest::Put;
using logintest::kUntouched;

namespace {

// Runs tables of calls against a simulated camera: each row has a name, a call and the exact
// request it must send, and ExpectEachSent takes the result and error that hold for the whole
// table. An empty request in a row means that the call must send nothing. Enc builds an encoder
// record and EncLines the text that belongs to it, so their fixed values have to change together.
// The base fixture supplies the login and the text round each feature element.
class AudioGolden : public goldentest::GoldenTest {};

// The first number is the audio source and the second the encoder or decoder id. The set calls
// take both from the record, so a record with audiosource 2 and id 1 goes to the path with 2 and
// 1.
constexpr char kEnc1[] = "//zuvapi//audio//1//enc//1";
constexpr char kEnc2[] = "//zuvapi//audio//2//enc//1";
constexpr char kDec1[] = "//zuvapi//audio//1//dec//1";
constexpr char kDec2[] = "//zuvapi//audio//2//dec//1";
// The input choice has one path without a source number.
constexpr char kSourceList[] = "//zuvapi//audio//enc//sourcelist";

// The encoder id, type and sample rate are the same for all tests; only the values that vary are
// parameters.
TAudioEncParam Enc(uint8_t source, uint8_t volume, uint8_t aec, const std::string& inputmode) {
    TAudioEncParam p{};
    p.audiosource = source;
    p.encoderid = 1;
    p.volume = volume;
    p.aec = aec;
    Put(p.type, "AAC");
    Put(p.inputmode, inputmode);
    Put(p.samprate, "16000");
    return p;
}

// The order here is the order on the wire, with type between volume and aec. Texts are compared as
// sent, so the caller passes them already escaped.
std::vector<std::string> EncLines(const std::string& volume, const std::string& aec,
                                  const std::string& inputmode) {
    return {"<volume>" + volume + "</volume>", "<type>AAC</type>", "<aec>" + aec + "</aec>",
            "<inputmode>" + inputmode + "</inputmode>", "<samprate>16000</samprate>"};
}

}  // namespace

// The queries have no feature element: the empty second argument of Post stands for a document
// with the login part alone.
TEST_F(AudioGolden, GetsAskWithTheLoginDocumentOnTheChannelsPath) {
    LoggedIn();
    TAudioEncInfo enc{};
    TAudioDecInfo dec{};
    int32_t len = 0;
    char capText[VYK_CAPTEXT_BYTES] = {};
    int32_t capTextLen = 0;
    ExpectEachSent(
        {
            {"encoder",
             [&](int* e) {
                 // Both encoder queries share this buffer, so each row starts it as an empty
                 // string and not with what an earlier row left.
                 capText[0] = '\0';
                 return VYK_GetAudioEnc(&handle, 2, 1, &enc, &len, capText, &capTextLen, e);
             },
             Post(kEnc2, "")},
            // Only the low eight bits of each number go into the path.
            {"encoder low bits",
             [&](int* e) {
                 capText[0] = '\0';
                 // 0x101 is 257 and 0x201 is 513; both leave 1 in the low byte, so the path is
                 // kEnc1. In the decoder row below, 0x302 leaves 2 and 0x101 leaves 1, which gives
                 // kDec2.
                 return VYK_GetAudioEnc(&handle, 0x101, 0x201, &enc, &len, capText, &capTextLen, e);
             },
             Post(kEnc1, "")},
            {"decoder", [&](int* e) { return VYK_GetAudioDec(&handle, 1, 1, &dec, &len, e); },
             Post(kDec1, "")},
            {"decoder low bits",
             [&](int* e) { return VYK_GetAudioDec(&handle, 0x302, 0x101, &dec, &len, e); },
             Post(kDec2, "")},
        },
        1, kUntouched);

    // Without a record to fill there is no point in asking: the call fails before anything is
    // sent.
    ExpectEachSent(
        {
            {"null encoder record",
             [&](int* e) {
                 return VYK_GetAudioEnc(&handle, 1, 1, nullptr, &len, capText, &capTextLen, e);
             },
             ""},
            {"null decoder record",
             [&](int* e) { return VYK_GetAudioDec(&handle, 1, 1, nullptr, &len, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(AudioGolden, SetsSendTheirChildrenInWireOrder) {
    LoggedIn();
    // The three records cover both ends of the volume byte, 0 and 255, a text that needs escaping,
    // and an aec of 2, which must come out as true just like 1.
    const TAudioEncParam quiet = Enc(1, 0, 0, "micin");
    const TAudioEncParam loud = Enc(2, 255, 1, "a&b");
    const TAudioEncParam anyAec = Enc(1, 7, 2, "linein");
    TAudioDecParam dec{};
    dec.audiosource = 2;
    dec.decoderid = 1;
    dec.volume = 80;
    dec.mixerrec = 1;
    // These two fields are filled only to show that they stay out of the request; the output mode
    // comes from audoutputmode.
    dec.outputmodeflag = 1;
    Put(dec.outputmodeattr, "not sent");
    Put(dec.audoutputmode, "speaker");
    ExpectEachSent(
        {
            {"encoder, type before aec",
             [&](int* e) { return VYK_SetAudioEnc(&handle, &quiet, 0, e); },
             Feature(kEnc1, "audioencinfo", EncLines("0", "false", "micin"))},
            {"encoder, escaped text", [&](int* e) { return VYK_SetAudioEnc(&handle, &loud, 0, e); },
             Feature(kEnc2, "audioencinfo", EncLines("255", "true", "a&amp;b"))},
            {"encoder, any non-zero aec",
             [&](int* e) { return VYK_SetAudioEnc(&handle, &anyAec, 0, e); },
             Feature(kEnc1, "audioencinfo", EncLines("7", "true", "linein"))},
            {"decoder, three children only",
             [&](int* e) { return VYK_SetAudioDec(&handle, &dec, 0, e); },
             Feature(kDec2, "audiodecinfo",
                     {"<volume>80</volume>", "<mixerrec>true</mixerrec>",
                      "<audoutputmode>speaker</audoutputmode>"})},
        },
        1, kUntouched);

    // The null check comes before any path is made, since the path itself is read from the record.
    ExpectEachSent(
        {
            {"encoder", [&](int* e) { return VYK_SetAudioEnc(&handle, nullptr, 0, e); }, ""},
            {"input", [&](int* e) { return VYK_SetAudioEncExt(&handle, nullptr, 0, e); }, ""},
            {"decoder", [&](int* e) { return VYK_SetAudioDec(&handle, nullptr, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

// The match is a search for the lower-case word anywhere in the text: "my-linein-2" counts,
// "LineIn" does not, and whatever does not match, even an empty text, means the microphone.
TEST_F(AudioGolden, TheInputChoiceIsLineInOnlyForLowerCaseLinein) {
    LoggedIn();
    const struct {
        const char* inputmode;
        const char* sent;
    } cases[] = {
        {"linein", "LINE-IN"}, {"my-linein-2", "LINE-IN"}, {"LineIn", "MIC-IN"},
        {"", "MIC-IN"},        {"micin", "MIC-IN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputmode);
        const TAudioEncParam param = Enc(1, 9, 1, c.inputmode);
        // Volume, aec and the other fields of the record do not show up here; only the chosen name
        // is sent. The tab before the name is its extra level inside select.
        ExpectEachSent(
            {{"input", [&](int* e) { return VYK_SetAudioEncExt(&handle, &param, 0, e); },
              Feature(kSourceList, "audiosourelistinfo",
                      {"<select>", "\t<name>" + std::string(c.sent) + "</name>", "</select>"})}},
            1, kUntouched);
    }
}
