// MD5 and Base64 against the md5sum, openssl and base64 tools on the same bytes.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/md5.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::RunTool;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Malloced = std::unique_ptr<T, FreeDeleter>;

// Bytes of every value, repeatable from one run to the next.
std::string Bytes(size_t n, uint32_t seed = 1) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<char>(seed >> 16);
    }
    return out;
}

// Runs a tool on input and returns what it printed; fails the test when the tool fails.
class Tools {
public:
    std::string Run(const std::vector<std::string>& argv, const std::string& input) {
        const std::string in = m_dir.Add("in");
        const std::string out = m_dir.Add("out");
        WriteFileBytes(in, input);
        EXPECT_EQ(RunTool(argv, in, out), 0) << argv[0];
        return ReadFileBytes(out);
    }
    // The 32 digits at the start of md5sum's and of "openssl dgst -md5 -r"'s output.
    std::string Md5sum(const std::string& input) { return Run({"md5sum"}, input).substr(0, 32); }
    std::string OpensslMd5(const std::string& input) {
        return Run({"openssl", "dgst", "-md5", "-r"}, input).substr(0, 32);
    }
    std::string Base64(const std::string& input) { return Run({"base64", "-w", "0"}, input); }
    std::string Base64Decode(const std::string& text) { return Run({"base64", "-d"}, text); }

private:
    TempDir m_dir;
};

std::string HexBuffer(const std::string& data) {
    char out[33];
    EXPECT_EQ(Md5_HexBuffer(out, data.data(), static_cast<int>(data.size())), out);
    return out;
}

// Lengths around the 64-byte block and its 56-byte padding limit, and larger inputs.
const std::vector<std::string> kDigestInputs = {
    "",           "a",          "abc",        "message digest", "admin,123456,8f3a1c",
    Bytes(55),    Bytes(56),    Bytes(57),    Bytes(63),        Bytes(64),
    Bytes(65),    Bytes(119),   Bytes(120),   Bytes(128),       std::string("\0\0\x01", 3),
    Bytes(21844), Bytes(21845), Bytes(21846), Bytes(200000)};

TEST(Md5, DigestsAgreeWithMd5sumAndOpenssl) {
    Tools tools;
    for (const std::string& input : kDigestInputs) {
        SCOPED_TRACE(input.size());
        const std::string expected = tools.Md5sum(input);
        ASSERT_EQ(expected.size(), 32u);
        EXPECT_EQ(tools.OpensslMd5(input), expected);
        EXPECT_EQ(HexBuffer(input), expected);

        Malloced<char> allocated(
            Md5_HexBuffer(nullptr, input.data(), static_cast<int>(input.size())));
        ASSERT_NE(allocated, nullptr);
        EXPECT_EQ(std::string(allocated.get()), expected);

        if (input.find('\0') == std::string::npos) {
            char out[34];
            Md5_HexString(input.c_str(), out);
            EXPECT_EQ(std::string(out), expected);
        }
    }
}

TEST(Md5, EmptyTextIsTheDigestOfZeroBytes) {
    char out[34];
    std::memset(out, 'x', sizeof(out));
    Md5_HexString("", out);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(out[33], 'x');  // 32 digits and the terminator, nothing beyond
    EXPECT_STREQ(HexBuffer("").c_str(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, RefusesBadArguments) {
    char out[33] = "unchanged";
    EXPECT_EQ(Md5_HexBuffer(out, "abc", -1), nullptr);
    EXPECT_EQ(Md5_HexBuffer(out, nullptr, 3), nullptr);
    EXPECT_STREQ(out, "unchanged");
    // No bytes at all need no data.
    EXPECT_EQ(Md5_HexBuffer(out, nullptr, 0), out);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
}

std::string Encode(const std::string& data) {
    const size_t size = 4 * ((data.size() + 2) / 3) + 1;
    std::vector<char> out(size + 8, '#');
    Base64_Encode(out.data(), reinterpret_cast<const uint8_t*>(data.data()),
                  static_cast<int>(data.size()));
    EXPECT_EQ(out[size - 1], '\0');  // the terminator takes the last byte
    EXPECT_EQ(out[size], '#');       // and nothing is written after it
    return std::string(out.data());
}

// Lengths of each remainder modulo 3, around text lengths of 21844 characters (whose three
// quarters, 65532 + 3, still fit 16 bits) and around the longest text a 16-bit length holds.
const std::vector<size_t> kBase64Lengths = {0,     1,     2,     3,     4,     5,
                                            6,     16383, 16384, 16385, 16386, 21844,
                                            21845, 21846, 49149, 49150, 49151, 49152};

TEST(Base64, EncodingAgreesWithBase64Tool) {
    Tools tools;
    for (size_t n : kBase64Lengths) {
        SCOPED_TRACE(n);
        const std::string data = Bytes(n, static_cast<uint32_t>(n));
        const std::string text = Encode(data);
        EXPECT_EQ(text, tools.Base64(data));
        EXPECT_EQ(text.size(), 4 * ((n + 2) / 3));
    }
    EXPECT_EQ(Encode("M"), "TQ==");
    EXPECT_EQ(Encode("Ma"), "TWE=");
    EXPECT_EQ(Encode("Man"), "TWFu");
    EXPECT_EQ(Encode(Bytes(256)).find('\n'), std::string::npos);
}

TEST(Base64, DecodingAgreesWithBase64Tool) {
    Tools tools;
    for (size_t n : kBase64Lengths) {
        const std::string text = tools.Base64(Bytes(n, static_cast<uint32_t>(n) + 7));
        if (text.size() > 0xFFFF) {
            continue;  // beyond a 16-bit text length
        }
        SCOPED_TRACE(text.size());
        const std::string expected = tools.Base64Decode(text);
        ASSERT_EQ(expected.size(), n);
        Malloced<uint8_t> decoded(Base64_Decode(static_cast<uint16_t>(text.size()), text.c_str()));
        ASSERT_NE(decoded, nullptr);
        // The buffer holds three bytes per group; those no "=" group produced stay 0.
        const size_t size = text.size() * 3 / 4;
        ASSERT_GE(size, n);
        EXPECT_GE(malloc_usable_size(decoded.get()), size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.get()), n), expected);
        for (size_t i = n; i < size; ++i) {
            EXPECT_EQ(decoded.get()[i], 0) << i;
        }
    }
}

TEST(Base64, FillCharactersLeaveZeroBytes) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"QQ==", {'A', 0, 0}},        {"QUI=", {'A', 'B', 0}},
        {"QUJD", {'A', 'B', 'C'}},    {"QUJDQQ==", {'A', 'B', 'C', 'A', 0, 0}},
        {"////", {0xFF, 0xFF, 0xFF}}, {"++++", {0xFB, 0xEF, 0xBE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Malloced<uint8_t> decoded(
            Base64_Decode(static_cast<uint16_t>(std::strlen(c.text)), c.text));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(decoded.get(), decoded.get() + c.bytes.size()), c.bytes);
    }
    // Only the given length is read.
    Malloced<uint8_t> prefix(Base64_Decode(4, "QUJD!!!!"));
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix.get()[2], 'C');
    // An empty text gives an empty, valid buffer.
    Malloced<uint8_t> empty(Base64_Decode(0, ""));
    EXPECT_NE(empty, nullptr);
}

TEST(Base64, DecodingRefusesForeignCharactersAndMisplacedFills) {
    const std::string cases[] = {
        "QUJ-",                   // the URL alphabet's characters
        "QUJ_",                   //
        "QU\nD",                  // line breaks
        "QU D",                   // blanks
        "QUJDQUJ\r",              //
        std::string("QUJ\0", 4),  // a zero byte within the length
        "QUJ\xC4",                // bytes above 127
        "=QUJ",                   // "=" at the start of a group
        "Q=JD",                   //
        "QQ=A",                   // "=" followed by a character
        "QQ==QUJD",               // "=" before the last group
        "QUI=QUJD",               //
        "QUJ",                    // lengths that are not whole groups
        "QUJDQ",                  //
        "QUJDQUI",                //
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        Malloced<uint8_t> decoded(Base64_Decode(static_cast<uint16_t>(text.size()), text.data()));
        EXPECT_EQ(decoded, nullptr);
    }
    EXPECT_EQ(Base64_Decode(4, nullptr), nullptr);
}

}  // namespace
