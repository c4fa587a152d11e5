// The GBK, UTF-8 and ASCII codecs and the conversions through UTF-16, checked against the
// iconv tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/charset.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::RunTool;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// iconv's output and whether it accepted the whole input.
struct IconvResult {
    // True only for exit status 0, so input that iconv converts in part and then rejects counts as
    // refused.
    bool ok;
    std::string text;
};

// Runs iconv; with omitInvalid it leaves out what it cannot convert ("-c").
IconvResult Iconv(const char* from, const char* to, const std::string& input,
                  bool omitInvalid = false) {
    // Input and output go through files in a directory made for this call, so two runs in one test
    // cannot read each other's text.
    TempDir dir;
    const std::string in = dir.Add("in");
    const std::string out = dir.Add("out");
    WriteFileBytes(in, input);
    std::vector<std::string> argv = {"iconv", "-f", from, "-t", to};
    if (omitInvalid) {
        argv.push_back("-c");
    }
    const int status = RunTool(argv, in, out);
    // A negative status means the tool never ran. This is an EXPECT because a fatal gtest
    // assertion returns without a value, which a function with a result cannot do; the caller then
    // sees ok as false.
    EXPECT_GE(status, 0) << "iconv did not run";
    return {status == 0, ReadFileBytes(out)};
}

// Returns only what a newline ends: "a\n\nb" gives "a" and "", and the unfinished "b" is dropped.
// Empty lines are kept, since EveryGbkPairAgreesWithIconv matches lines to pairs by index.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    return lines;
}

// ---- whole texts ----

TEST(Charset, TextsRoundTripAsTheIconvToolConvertsThem) {
    const std::string texts[] = {
        "Hello, camera 01 ~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./",
        "你好世界",
        "摄像机 IPC-01 在线，信号强度 -67dBm",
        "《测试》：“引号”——省略号…、顿号",
        "αβγ ΩΣ Жжя ¤ § ° ± × ÷",
        "全角：ＡＢＣ１２３￥",
        "a",
        "中",
    };
    for (const std::string& utf8 : texts) {
        SCOPED_TRACE(utf8);
        const IconvResult gbk = Iconv("UTF-8", "CP936", utf8);
        ASSERT_TRUE(gbk.ok);
        // Shows that iconv's own mapping is reversible for this text, so the comparison with the
        // original at the end of the loop is a fair demand on the codecs.
        EXPECT_EQ(Iconv("CP936", "UTF-8", gbk.text).text, utf8);

        std::string text = utf8;
        // Both conversions replace the string in place and return 1 for success, so the second one
        // takes the first one's output as its input.
        ASSERT_EQ(Convert_Utf8ToGbk(text), 1);
        EXPECT_EQ(text, gbk.text);
        ASSERT_EQ(Convert_GbkToUtf8(text), 1);
        EXPECT_EQ(text, utf8);
    }
}

// Bytes that do not start a character of the text's set pass as single bytes and become "?";
// the result is what iconv makes of the text with those bytes replaced, while iconv itself
// refuses the original.
TEST(Charset, BytesOutsideTheSetBecomeQuestionMarks) {
    struct Case {
        bool fromGbk;
        std::string input;
        std::string replaced;
    };
    // The number of question marks depends on how many bytes were taken as one character. FE FE is
    // a well-formed pair without a character and gives one "?", while the E4 BD of the cut
    // sequence pass one at a time and give two. The literal around "cd" is split because a hex
    // escape would otherwise swallow those letters as further digits.
    const Case cases[] = {
        {true, "A\xFF\xC4\xE3", "A?\xC4\xE3"},      // a stray 0xFF
        {true, "\xAA\xA1-\xC4\xE3", "?-\xC4\xE3"},  // a well-formed pair with no character
        {true, "\xFE\xFE", "?"},                    //
        {true, "\xC4\xE3\xC4", "\xC4\xE3?"},        // a lead byte at the end
        {true, "\x81\x7F", "?\x7F"},                // a lead byte before a bad trail byte
        {false,
         "ab\xE4\xBD"
         "cd",
         "ab??cd"},                  // a sequence cut short
        {false, "\xFF你", "?你"},    // bytes no UTF-8 text holds
        {false, "x\xBFy", "x?y"},    // a lone continuation byte
        {false, "end\xC3", "end?"},  // a sequence cut by the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const char* from = c.fromGbk ? "CP936" : "UTF-8";
        const char* to = c.fromGbk ? "UTF-8" : "CP936";
        // Proves that the input really is invalid for the tool; otherwise the case would not test
        // replacement at all.
        EXPECT_FALSE(Iconv(from, to, c.input).ok);
        // The expected text comes from iconv too, run on the hand-replaced input, so only the
        // position and number of the question marks are written by hand.
        const IconvResult expected = Iconv(from, to, c.replaced);
        ASSERT_TRUE(expected.ok);

        std::string text = c.input;
        ASSERT_EQ(c.fromGbk ? Convert_GbkToUtf8(text) : Convert_Utf8ToGbk(text), 1);
        EXPECT_EQ(text, expected.text);
    }
}

// A character that GBK cannot write fails the conversion, which leaves the text as it was and
// says so on standard output.
TEST(Charset, CharactersWithoutGbkFormFailAndLeaveTheText) {
    struct Case {
        std::string utf8;
        bool iconvRefuses;
        const char* message;
    };
    // The -2 is CharconvUtilsConvertFromUnicode's result for a unit that the target set cannot
    // write, as FromUnicodeResults checks directly.
    const char* const kUnencodable =
        "[CHARCONV]CharConvConvertUnicodetoGbk:CharconvUtilsConvertFromUnicode err!-2\n";
    // In the last case C0 80 decodes to a zero unit, so "ab", zero and "cd" make five units, 10
    // bytes. The way back to GBK stops at the zero after two units, 4 bytes, and the shortfall
    // alone makes the conversion fail.
    const Case cases[] = {
        {"a😀b", true, kUnencodable},                // beyond 16 bits: U+FEFF, not in GBK
        {"\xC2\xA0 no-break", true, kUnencodable},  // U+00A0, below the table
        {"\xEF\xBF\xA6", true, kUnencodable},       // U+FFE6, above the table
        {"\xED\xA0\x80", true, kUnencodable},       // a surrogate unit
        // The euro sign has only code page 936's single byte 0x80, no pair.
        {"x€", false, kUnencodable},
        // An overlong zero ends the units early, so not every unit is converted.
        {std::string("ab\xC0\x80"
                     "cd"),
         true,
         "[CHARCONV]CharConvConvertUnicodetoGbk:CharconvUtilsConvertFromUnicode consumed 4 of 10 "
         "bytes!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        if (c.iconvRefuses) {
            EXPECT_FALSE(Iconv("UTF-8", "CP936", c.utf8).ok);
        }
        std::string text = c.utf8;
        // The capture has to be ended by GetCapturedStdout before another one starts. The check in
        // between is an EXPECT, so a wrong result cannot leave the test with the capture still
        // open.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Convert_Utf8ToGbk(text), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(text, c.utf8);
    }
}

TEST(Charset, EmptyTextsSucceedAndZeroBytesFail) {
    std::string empty;
    EXPECT_EQ(Convert_GbkToUtf8(empty), 1);
    EXPECT_EQ(Convert_Utf8ToGbk(empty), 1);
    EXPECT_TRUE(empty.empty());

    // The conversions stop at a zero byte, which would drop the rest.
    const std::string withZero("\xC4\xE3\0\xC4\xE3", 5);
    // The explicit length 5 keeps the zero and the pair behind it in the string; built from the
    // bare literal, it would end after the first pair and the conversion would succeed.
    std::string text = withZero;
    EXPECT_EQ(Convert_GbkToUtf8(text), 0);
    EXPECT_EQ(text, withZero);
    // These bytes are not UTF-8 either, but such bytes only turn into "?", so it is the zero byte
    // that makes this direction fail.
    EXPECT_EQ(Convert_Utf8ToGbk(text), 0);
    EXPECT_EQ(text, withZero);
}

// Every pair of the table, one per line, against iconv, and back from UTF-8 for those that
// have a character. iconv leaves out the pairs without one; they become "?".
TEST(Charset, EveryGbkPairAgreesWithIconv) {
    std::vector<std::string> pairs;
    std::string gbk;
    // Lead bytes 81 to FE are 126 values, and trail bytes 40 to FE without 7F are 190, which gives
    // 126 * 190 = 23940 pairs. No trail byte equals the newline, so every pair stays on its own
    // line.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F) {
                pairs.push_back({static_cast<char>(lead), static_cast<char>(trail)});
                gbk += pairs.back() + "\n";
            }
        }
    }
    ASSERT_EQ(pairs.size(), 23940u);

    // A pair that iconv leaves out still has its newline, so it shows up as an empty line and the
    // indexes stay in step with pairs. Whether iconv accepted the input is not looked at, because
    // pairs without a character are expected here.
    const std::vector<std::string> expected = Lines(Iconv("CP936", "UTF-8", gbk, true).text);
    // The loop below indexes expected and ours by the position in pairs, so the sizes have to
    // match before it runs.
    ASSERT_EQ(expected.size(), pairs.size());
    std::string utf8 = gbk;
    ASSERT_EQ(Convert_GbkToUtf8(utf8), 1);
    const std::vector<std::string> ours = Lines(utf8);
    ASSERT_EQ(ours.size(), pairs.size());

    std::string mappedGbk;
    std::string mappedUtf8;
    size_t mapped = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (expected[i].empty()) {
            EXPECT_EQ(ours[i], "?") << i;
            continue;
        }
        EXPECT_EQ(ours[i], expected[i]) << i;
        mappedGbk += pairs[i] + "\n";
        mappedUtf8 += expected[i] + "\n";
        ++mapped;
    }
    // Guards against a hollow pass: if iconv had dropped nearly everything, the loop would have
    // compared little but question marks.
    EXPECT_GT(mapped, 21000u);
    // One character without a GBK form would fail this whole call. The comparison after it also
    // requires every character to return to the very pair it came from, so two pairs sharing a
    // character would show up here.
    ASSERT_EQ(Convert_Utf8ToGbk(mappedUtf8), 1);
    EXPECT_EQ(mappedUtf8, mappedGbk);
}

// The tables are built on first use; threads that arrive together all see them complete.
TEST(Charset, FirstUseFromManyThreads) {
    std::vector<std::string> results(8, "\xC4\xE3\xBA\xC3");
    // One int per thread: separate elements may be written at the same time without a lock, which
    // would not hold for a vector of bool.
    std::vector<int> codes(results.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop changes it while threads run; the
        // vectors are captured by reference and are not resized meanwhile. Results are only stored
        // here and checked after the joins.
        threads.emplace_back([&, i] { codes[i] = Convert_GbkToUtf8(results[i]); });
    }
    // Every thread must be joined before the results are read, and before the vector goes away,
    // since destroying a joinable std::thread ends the program.
    for (auto& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(codes[i], 1);
        EXPECT_EQ(results[i], "你好");
    }
}

// ---- the steps through UTF-16 ----

TEST(Charset, GbkPairToUtf8AndBackThroughUnits) {
    uint16_t units[4] = {};
    // The count works both ways: going in it is the room in bytes, here 8, and after success it is
    // the number of bytes written, 2 for one unit.
    int bytes = sizeof(units);
    ASSERT_EQ(CharConvConvertGbktoUnicode("\xC4\xE3", &bytes, units), 0);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(units[0], 0x4F60);

    char utf8[8];
    ASSERT_EQ(CharConvConvertUnicodetoUtf8(sizeof(utf8), utf8, bytes, units), 0);
    EXPECT_STREQ(utf8, "\xE4\xBD\xA0");

    uint16_t back[4] = {};
    // The first call left its written count in this variable, so the room has to be set again
    // before it is reused.
    bytes = sizeof(back);
    ASSERT_EQ(CharConvConvertUtf8toUnicode(utf8, &bytes, back), 0);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(back[0], 0x4F60);
    char gbk[8];
    ASSERT_EQ(CharConvConvertUnicodetoGbk(sizeof(gbk), gbk, bytes, back), 0);
    EXPECT_STREQ(gbk, "\xC4\xE3");

    // A value beyond 16 bits is held as U+FEFF.
    bytes = sizeof(back);
    ASSERT_EQ(CharConvConvertUtf8toUnicode("😀", &bytes, back), 0);
    EXPECT_EQ(bytes, 2);
    // One unit comes out, not a surrogate pair, so the original character cannot be recovered from
    // the units.
    EXPECT_EQ(back[0], 0xFEFF);
}

TEST(Charset, ToUnicodeResults) {
    // Sizes here are in bytes, not units: dstBytes is the room, and result is the number of bytes
    // written or a negative code, -1 for unusable arguments and -4 for too little room. The field
    // consumed counts source bytes.
    struct Case {
        const char* name;
        const char* src;
        int srcLength;
        const TCharsetCodec* codec;
        bool nullDst;
        int dstBytes;
        int result;
        int consumed;  // 99 when it stays untouched
        std::vector<uint16_t> units;
    };
    // With 5 bytes of room "abc" gets two units of 2 bytes; the third does not fit, so the result
    // is -4 with 2 source bytes consumed and the first two units kept. A pair cut by the length
    // leaves a lone C4, which passes as a single byte and becomes "?".
    const Case cases[] = {
        {"null source", nullptr, 3, &g_charsetUtf8, false, 8, -1, 99, {}},
        {"null destination", "abc", 3, &g_charsetUtf8, true, 8, -1, 99, {}},
        {"no room", "abc", 3, &g_charsetUtf8, false, 0, -1, 99, {}},
        {"all of it", "abc", 3, &g_charsetUtf8, false, 6, 6, 3, {'a', 'b', 'c'}},
        {"room for two", "abc", 3, &g_charsetUtf8, false, 5, -4, 2, {'a', 'b'}},
        {"room for none", "\xC4\xE3", 2, &g_charsetGbk, false, 1, -4, 0, {}},
        {"stops at zero", "ab\0cd", 5, &g_charsetUtf8, false, 10, 4, 2, {'a', 'b'}},
        {"length ends early", "abcd", 2, &g_charsetUtf8, false, 10, 4, 2, {'a', 'b'}},
        {"pair", "\xC4\xE3z", 3, &g_charsetGbk, false, 10, 4, 3, {0x4F60, 'z'}},
        {"pair cut by length", "\xC4\xE3", 1, &g_charsetGbk, false, 10, 2, 1, {'?'}},
        {"ascii above 127", "a\xC4", 2, &g_charsetAscii, false, 10, 4, 2, {'a', '?'}},
        {"utf-8 three bytes", "\xE4\xBD\xA0", 3, &g_charsetUtf8, false, 10, 2, 3, {0x4F60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill value makes any write past the expected units visible, and 8 units are more
        // than the largest room given, 10 bytes.
        std::vector<uint16_t> dst(8, 0xAAAA);
        int consumed = 99;
        EXPECT_EQ(CharconvUtilsConvertToUnicode(c.src, c.codec, c.nullDst ? nullptr : dst.data(),
                                                c.srcLength, c.dstBytes, &consumed),
                  c.result);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(std::vector<uint16_t>(dst.begin(), dst.begin() + c.units.size()), c.units);
        EXPECT_EQ(dst[c.units.size()], 0xAAAA);  // no terminator, nothing beyond
    }
}

TEST(Charset, FromUnicodeResults) {
    struct Case {
        const char* name;
        std::vector<uint16_t> src;
        int srcBytes;
        const TCharsetCodec* codec;
        bool nullSrc;
        bool nullDst;
        int capacity;
        int result;
        int consumed;  // 99 when it stays untouched
        std::string out;
    };
    // The capacity includes the terminator but the result does not: "a" and a three-byte character
    // need 5 bytes and return 4. With capacity 4 only "a" is written, giving -3 and 2 source bytes
    // consumed. The GBK codec's own encode refuses 'A', so the plain "a" in the GBK cases is
    // written by the conversion, not by the codec.
    const Case cases[] = {
        {"null source", {'a'}, 2, &g_charsetUtf8, true, false, 8, -1, 99, ""},
        {"null destination", {'a'}, 2, &g_charsetUtf8, false, true, 8, -1, 99, ""},
        {"no room", {'a'}, 2, &g_charsetUtf8, false, false, 0, -1, 99, ""},
        {"all of it", {'a', 0x4F60}, 4, &g_charsetUtf8, false, false, 5, 4, 4, "a\xE4\xBD\xA0"},
        {"terminator does not fit", {'a', 0x4F60}, 4, &g_charsetUtf8, false, false, 4, -3, 2, "a"},
        {"gbk pair does not fit", {0x4F60}, 2, &g_charsetGbk, false, false, 2, -3, 0, ""},
        {"ascii for gbk", {'a', 0x4F60}, 4, &g_charsetGbk, false, false, 4, 3, 4, "a\xC4\xE3"},
        {"no gbk form", {'a', 0x00A0, 'b'}, 6, &g_charsetGbk, false, false, 8, -2, 2, "a"},
        {"no ascii form", {0x80}, 2, &g_charsetAscii, false, false, 8, -2, 0, ""},
        {"stops at zero", {'a', 0, 'b'}, 6, &g_charsetUtf8, false, false, 8, 1, 2, "a"},
        {"odd byte left", {'a', 'b'}, 3, &g_charsetUtf8, false, false, 8, 1, 2, "a"},
        {"table ends", {0xA4, 0xFFE5}, 4, &g_charsetGbk, false, false, 8, 4, 4, "\xA1\xE8\xA3\xA4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char dst[8];
        // Filled with a non-zero byte so that the terminator checked below can only come from the
        // conversion.
        std::memset(dst, '#', sizeof(dst));
        int consumed = 99;
        EXPECT_EQ(
            CharconvUtilsConvertFromUnicode(c.nullSrc ? nullptr : c.src.data(), &consumed, c.codec,
                                            c.nullDst ? nullptr : dst, c.srcBytes, c.capacity),
            c.result);
        EXPECT_EQ(consumed, c.consumed);
        // With result -1 nothing has been written, so dst holds no zero byte and reading it as a
        // string would run past its end.
        if (c.result != -1) {
            EXPECT_EQ(std::string(dst), c.out);  // terminated, also after a failure
        }
    }
}

// Failures of the four steps: result 1, a message, and the capacity left as it was.
TEST(Charset, WrapperFailuresSayWhatFailed) {
    uint16_t units[2] = {};
    int bytes = sizeof(units);
    testing::internal::CaptureStdout();
    // Three pairs need 6 bytes as units and there are only 4, so the third one fails with -4.
    EXPECT_EQ(CharConvConvertGbktoUnicode("\xC4\xE3\xC4\xE3\xC4\xE3", &bytes, units), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[CHARCONV]CharConvConvertGbktoUnicode:CharconvUtilsConvertToUnicode err!-4\n");
    EXPECT_EQ(bytes, static_cast<int>(sizeof(units)));

    testing::internal::CaptureStdout();
    EXPECT_EQ(CharConvConvertUtf8toUnicode(nullptr, &bytes, units), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[CHARCONV]CharConvConvertUtf8toUnicode:CharconvUtilsConvertToUnicode err!-1\n");

    const uint16_t chinese[] = {0x4F60, 0x597D};
    char out[4];
    testing::internal::CaptureStdout();
    // The first character takes 3 bytes and the terminator the fourth, so the second character
    // does not fit and the result is -3.
    EXPECT_EQ(CharConvConvertUnicodetoUtf8(sizeof(out), out, sizeof(chinese), chinese), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[CHARCONV]CharConvConvertUnicodetoUtf8:CharconvUtilsConvertFromUnicode err!-3\n");

    testing::internal::CaptureStdout();
    // Three bytes are one whole unit and half of another. The pair and its terminator fit in out,
    // so the inner conversion succeeds, but the wrapper treats the unconsumed byte as a failure.
    EXPECT_EQ(CharConvConvertUnicodetoGbk(sizeof(out), out, 3, chinese), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[CHARCONV]CharConvConvertUnicodetoGbk:CharconvUtilsConvertFromUnicode consumed 2 "
              "of 3 bytes!\n");
}

// ---- the codecs ----

TEST(Charset, CodecDescriptors) {
    // INT32_MAX is 0x7FFFFFFF, the largest value a six-byte sequence can hold, as
    // DecodeMapAndEncode checks.
    EXPECT_EQ(g_charsetUtf8.codeCount, INT32_MAX);
    EXPECT_EQ(g_charsetUtf8.maxBytesPerChar, 6);
    // A decoded UTF-8 value already is the code point, so there is no mapping function; code that
    // uses the codecs through this type must test for null before calling it.
    EXPECT_EQ(g_charsetUtf8.mapToUnicode, nullptr);
    EXPECT_EQ(g_charsetAscii.codeCount, 128);
    EXPECT_EQ(g_charsetAscii.maxBytesPerChar, 1);
    EXPECT_EQ(g_charsetGbk.codeCount, 23940);
    EXPECT_EQ(g_charsetGbk.maxBytesPerChar, 2);
}

TEST(Charset, CharacterLengths) {
    struct Case {
        const TCharsetCodec* codec;
        const char* bytes;
        int remaining;
        int length;
    };
    // Length 0 means that no character starts here or that it runs past the remaining bytes. The
    // GBK codec gives 0 for "AB" because it knows only pairs; single bytes are left to the
    // conversion. The ASCII codec gives 1 even for FF, which is turned into "?" later by
    // mapToUnicode, and 0 for a zero byte.
    const Case cases[] = {
        {&g_charsetGbk, "\x81\x40", 2, 2},
        {&g_charsetGbk, "\xFE\xFE", 2, 2},
        {&g_charsetGbk, "\xC4\x80", 2, 2},
        {&g_charsetGbk, "\x81\x7F", 2, 0},
        {&g_charsetGbk, "\x81\xFF", 2, 0},
        {&g_charsetGbk, "\x81\x3F", 2, 0},
        {&g_charsetGbk, "\x80\x40", 2, 0},
        {&g_charsetGbk, "\xFF\x40", 2, 0},
        {&g_charsetGbk, "AB", 2, 0},
        {&g_charsetGbk, "\xC4\xE3", 1, 0},
        {&g_charsetUtf8, "A", 1, 1},
        {&g_charsetUtf8, "\xC3\xA9", 2, 2},
        {&g_charsetUtf8, "\xE4\xBD\xA0", 3, 3},
        {&g_charsetUtf8, "\xF0\x9F\x98\x80", 4, 4},
        {&g_charsetUtf8, "\xF8\x88\x80\x80\x80", 5, 5},
        {&g_charsetUtf8, "\xFC\x84\x80\x80\x80\x80", 6, 6},
        {&g_charsetUtf8, "\x80", 1, 0},
        {&g_charsetUtf8, "\xFE", 1, 0},
        {&g_charsetUtf8, "\xFF", 1, 0},
        {&g_charsetUtf8, "\xE4\xBD\xA0", 2, 0},
        {&g_charsetUtf8, "\xE4\x41\xA0", 3, 0},
        {&g_charsetUtf8, "\xE4\xBD\xC0", 3, 0},
        {&g_charsetAscii, "A", 1, 1},
        {&g_charsetAscii, "\xFF", 1, 1},
        {&g_charsetAscii, "", 1, 0},
        {&g_charsetAscii, "A", 0, 0},
    };
    for (const Case& c : cases) {
        // Printed through gtest so that bytes that do not form readable text appear as escapes in
        // a failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(c.codec->charLength(reinterpret_cast<const uint8_t*>(c.bytes), c.remaining),
                  c.length);
    }
}

TEST(Charset, DecodeMapAndEncode) {
    struct Decoded {
        const TCharsetCodec* codec;
        const char* bytes;
        uint32_t code;
    };
    // A GBK pair decodes to its place in the table, not to a code point: (lead - 0x81) * 190 +
    // trail - 0x40, less one for trails above the skipped 7F. So 81 80 gives 64 - 1 = 63, and FE
    // FE gives 125 * 190 + 189 = 23939.
    const Decoded decoded[] = {
        {&g_charsetGbk, "\x81\x40", 0},
        {&g_charsetGbk, "\x81\x7E", 62},
        {&g_charsetGbk, "\x81\x80", 63},
        {&g_charsetGbk, "\x81\xFE", 189},
        {&g_charsetGbk, "\x82\x40", 190},
        {&g_charsetGbk, "\xFE\xFE", 23939},
        {&g_charsetUtf8, "\xF0\x9F\x98\x80", 0x1F600},
        {&g_charsetUtf8, "\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF},
        {&g_charsetUtf8, "\xC3\xA9", 0xE9},
        {&g_charsetAscii, "\xC4", 0xC4},
    };
    for (const Decoded& d : decoded) {
        SCOPED_TRACE(d.code);
        EXPECT_EQ(d.codec->decode(reinterpret_cast<const uint8_t*>(d.bytes)), d.code);
    }

    EXPECT_EQ(g_charsetAscii.mapToUnicode('A'), 'A');
    EXPECT_EQ(g_charsetAscii.mapToUnicode(0x80), '?');
    // The two steps belong together: decode yields the table index and mapToUnicode looks it up,
    // so a raw pair value must not be passed to the mapping.
    EXPECT_EQ(g_charsetGbk.mapToUnicode(
                  g_charsetGbk.decode(reinterpret_cast<const uint8_t*>("\xC4\xE3"))),
              0x4F60);
    EXPECT_EQ(g_charsetGbk.mapToUnicode(23940), '?');

    struct Encoded {
        const TCharsetCodec* codec;
        uint16_t unit;
        std::string bytes;  // empty when the set cannot write the unit
    };
    // The units sit on the edges: 0x7FF is the last with two UTF-8 bytes and 0x800 the first with
    // three. For GBK, 0xA3 and 0xFFE6 lie just outside the range it can write, while 0xE000 lies
    // inside it and still has no pair.
    const Encoded encoded[] = {
        {&g_charsetUtf8, 0x41, "A"},
        {&g_charsetUtf8, 0x7FF, "\xDF\xBF"},
        {&g_charsetUtf8, 0x800, "\xE0\xA0\x80"},
        {&g_charsetUtf8, 0xFFFF, "\xEF\xBF\xBF"},
        {&g_charsetAscii, 0x7F, "\x7F"},
        {&g_charsetAscii, 0x80, ""},
        {&g_charsetGbk, 'A', ""},
        {&g_charsetGbk, 0xA3, ""},
        {&g_charsetGbk, 0xA4, "\xA1\xE8"},
        {&g_charsetGbk, 0x4F60, "\xC4\xE3"},
        {&g_charsetGbk, 0xFFE5, "\xA3\xA4"},
        {&g_charsetGbk, 0xFFE6, ""},
        {&g_charsetGbk, 0xE000, ""},
    };
    for (const Encoded& e : encoded) {
        SCOPED_TRACE(e.unit);
        // Six bytes cover the largest maxBytesPerChar of the three codecs.
        uint8_t out[6] = {};
        const int n = e.codec->encode(e.unit, out);
        // A result of zero or less counts as no bytes; a negative one passed on as a length would
        // become a huge unsigned value.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n > 0 ? n : 0), e.bytes);
    }
}

}  // namespace
