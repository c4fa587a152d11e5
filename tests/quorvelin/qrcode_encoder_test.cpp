// The QR Code encoder: how chosen texts are cut into mode segments, the version choice at the
// group boundaries, the format and version information; then against two independent peers:
// python3-qrcode must make the same symbol bit for bit for single-mode texts, and zbarimg must
// read every drawn symbol back to its text. Both peers are installed by scripts/setup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qrcode_encoder.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kZbarImg[] = "/usr/bin/zbarimg";

constexpr int N = CQrCodeEncoder::kModeNumeric;
constexpr int A = CQrCodeEncoder::kModeAlphanumeric;
constexpr int B = CQrCodeEncoder::kModeByte;
constexpr int K = CQrCodeEncoder::kModeKanji;

// The encoder is a large record; the tests keep it off their own stack.
std::unique_ptr<CQrCodeEncoder> Encode(const std::string& text) {
    auto encoder = std::make_unique<CQrCodeEncoder>();
    // An empty text passes length 0, which EncodeText takes as "run to the NUL". The terminator
    // that std::string keeps behind its data makes that an empty text again, and it is refused.
    if (CQrCodeEncoder::EncodeText(text.data(), static_cast<int>(text.size()), encoder.get()) !=
        1) {
        return nullptr;
    }
    return encoder;
}

// Lists the segments in text order as mode and length. Lengths count bytes of the source text, not
// characters, so two Kanji show as {K, 4}.
std::vector<std::pair<int, int>> Segments(const CQrCodeEncoder& encoder) {
    std::vector<std::pair<int, int>> segments;
    for (int i = 0; i < encoder.SegmentCount(); ++i) {
        segments.emplace_back(encoder.SegmentMode(i), encoder.SegmentLength(i));
    }
    return segments;
}

// Appends whole pieces until the length is reached, then cuts the excess. The piece must not be
// empty, or the loop would not end for a length above 0.
std::string Repeat(const std::string& piece, size_t length) {
    std::string text;
    while (text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

std::string Digits(size_t length) {
    return Repeat("3141592653589793238462643383279502884197", length);
}

// A recovery address as the password recovery dialog makes it.
const std::string kRecoveryAddress =
    "https://recovery.example.com/restorepwdphone.jsp?sn="
    "0F3A9C55E21B7D4086AB19F0C3E7D25A4B6C8E0F1A2B3C4D5E6F708192A3B4C5&pid=DS2CD2143G0I";

// ----- Segments -----

struct SegmentCase {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> segments;  // mode, bytes of the text
};

TEST(QrCodeSegments, MergingRulesCutChosenTexts) {
    // With the count fields of versions 1 to 9, a new segment costs 4 mode bits plus 10 count bits
    // for digits, 9 for alphanumeric and 8 for bytes. In "abcdefgh1ABCDEFGH" the last nine
    // characters take 13 + 50 = 63 bits on their own against 72 as bytes, so they stay apart. In
    // "abC12" the digits would need 14 + 7 = 21 bits against 16 as bytes, so they join. The Shift
    // JIS literal is split before its digits because a \x escape swallows every hexadecimal digit
    // that follows.
    const SegmentCase cases[] = {
        {"digits", "0123456789", {{N, 10}}},
        {"alphanumeric", "HELLO WORLD $%*+-./:", {{A, 20}}},
        {"lower case round a space: one byte segment", "hello world", {{B, 11}}},
        {"alphanumeric before digits joins the byte segment in front", "abC123", {{B, 3}, {N, 3}}},
        {"alphanumeric after digits joins the byte segment behind", "123Cab", {{N, 3}, {B, 3}}},
        {"a digit inside letters: one alphanumeric segment", "ABC1DEF", {{A, 7}}},
        {"joining the bytes in front costs more: alphanumeric",
         "abcdefgh1ABCDEFGH",
         {{B, 8}, {A, 9}}},
        {"a short segment between byte segments joins both", "ab.cd", {{B, 5}}},
        {"the front join then merges into bytes", "abC12", {{B, 5}}},
        {"Shift JIS pairs", "\x88\x9F\x88\xA0", {{K, 4}}},
        {"Shift JIS pair, then digits",
         "\x88\x9F"
         "0123456789",
         {{K, 2}, {N, 10}}},
        {"a lead byte at the end is a byte", "0123456789\x88", {{N, 10}, {B, 1}}},
        {"trail byte 0x7F is no Kanji", "0123456789\x81\x7F", {{N, 10}, {B, 2}}},
        {"lead byte 0xF0 is no Kanji", "0123456789\xF0\x40", {{N, 10}, {B, 2}}},
        {"0xEBC0 is past the Kanji range", "0123456789\xEB\xC0", {{N, 10}, {B, 2}}},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoder = Encode(c.text);
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(Segments(*encoder), c.segments);
    }
}

// The 64 hexadecimal digits of a recovery address travel in numeric or alphanumeric segments,
// its lower-case letters in byte segments.
TEST(QrCodeSegments, RecoveryAddressKeepsItsDigitsOutOfByteMode) {
    auto encoder = Encode(kRecoveryAddress);
    ASSERT_NE(encoder, nullptr);
    // Skips the three characters of "sn=" to land on the first digit of the code.
    const size_t digitsStart = kRecoveryAddress.find("sn=") + 3;
    std::vector<int> modeOfByte;
    // Spreads the segments out to one mode per byte, so that each character can be looked up by
    // its place in the address.
    for (auto [mode, length] : Segments(*encoder)) {
        modeOfByte.insert(modeOfByte.end(), length, mode);
    }
    // The segment lengths must add up to the whole text; this also keeps the indexing below in
    // range.
    ASSERT_EQ(modeOfByte.size(), kRecoveryAddress.size());
    for (size_t i = 0; i < kRecoveryAddress.size(); ++i) {
        SCOPED_TRACE(i);
        // At 5.5 bits a character in alphanumeric mode, the 64 digits take 352 bits instead of 512
        // as bytes. Punctuation, capitals and the digits of the serial are left unchecked, since
        // they may join a neighbouring segment.
        if (i >= digitsStart && i < digitsStart + 64) {
            EXPECT_NE(modeOfByte[i], B);
        } else if (kRecoveryAddress[i] >= 'a' && kRecoveryAddress[i] <= 'z') {
            EXPECT_EQ(modeOfByte[i], B);
        }
    }
}

// ----- Version choice and limits -----

struct VersionCase {
    const char* name;
    std::string text;
    int version;  // 0: the text must be refused
};

TEST(QrCodeVersion, ChoiceAcrossGroupBoundariesAndLimits) {
    // The boundaries follow from the data capacity at level H. Version 9 holds 800 bits: 235
    // digits need 4 + 10 + 784 = 798, and 236 need 801. For bytes, 98 need 4 + 8 + 784 = 796 and
    // 99 need 804. Version 26 holds 4768 bits, and 1425 digits take 4 + 12 + 4750 = 4766. Version
    // 40 holds 1276 codewords, one fewer than 1274 bytes need. The 2957 digits would fit there
    // with 9875 of 10208 bits; the limit on the text length refuses them.
    const VersionCase cases[] = {
        {"short text, raised to 7", "abc", 7},
        {"235 digits fill version 9", Digits(235), 9},
        {"236 digits need version 10", Digits(236), 10},
        {"98 bytes fill version 9", Repeat("q", 98), 9},
        {"99 bytes need version 10 with the wider count", Repeat("q", 99), 10},
        {"1425 digits fill version 26", Digits(1425), 26},
        {"1426 digits need version 27", Digits(1426), 27},
        {"1273 bytes fill version 40", Repeat("q", 1273), 40},
        {"1274 bytes need 1277 data codewords", Repeat("q", 1274), 0},
        {"2956 digits fit version 40", Digits(2956), 40},
        {"2957 digits are too long a text", Digits(2957), 0},
        {"empty", "", 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoder = Encode(c.text);
        // A refused text has no encoder to look at, so the checks below must be skipped.
        if (c.version == 0) {
            EXPECT_EQ(encoder, nullptr);
            continue;
        }
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->Version(), c.version);
        // Each version adds 4 modules a side: version 7 gives 45 and version 40 gives 177.
        EXPECT_EQ(encoder->Size(), 4 * c.version + 17);
        // Level 3 is H in the encoder's numbering. Level and mask are the same for each accepted
        // text here, whatever its length or version.
        EXPECT_EQ(encoder->Level(), 3);
        EXPECT_EQ(encoder->Mask(), 0);
    }
}

TEST(QrCodeVersion, LengthZeroOrLessRunsToTheNul) {
    auto byLength = Encode("HELLO");
    ASSERT_NE(byLength, nullptr);
    for (int length : {0, -1}) {
        SCOPED_TRACE(length);
        auto byNul = std::make_unique<CQrCodeEncoder>();
        // Were the bytes behind the NUL read as well, the lower-case "ignored" would change both
        // the segments and the bit count.
        ASSERT_EQ(CQrCodeEncoder::EncodeText("HELLO\0ignored", length, byNul.get()), 1);
        EXPECT_EQ(Segments(*byNul), Segments(*byLength));
        EXPECT_EQ(byNul->DataBitCount(), byLength->DataBitCount());
    }
    // A text without a NUL in reach is refused, not read past its longest allowed length.
    const std::string unterminated = Digits(CQrCodeEncoder::kMaxDataBytes + 1);
    auto encoder = std::make_unique<CQrCodeEncoder>();
    // The string's own NUL comes only after kMaxDataBytes + 1 digits, one digit beyond what a text
    // may have.
    EXPECT_EQ(CQrCodeEncoder::EncodeText(unterminated.data(), 0, encoder.get()), 0);
    EXPECT_EQ(CQrCodeEncoder::EncodeText("", 0, encoder.get()), 0);
    // A null text or a null result is answered with 0, even when the length is positive.
    EXPECT_EQ(CQrCodeEncoder::EncodeText(nullptr, 3, encoder.get()), 0);
    EXPECT_EQ(CQrCodeEncoder::EncodeText("abc", 3, nullptr), 0);
}

// ----- Format and version information -----

// Reads `count` modules into an integer, bit i from position(i).
template <typename Position>
int ReadBits(const CQrCodeEncoder& encoder, int count, Position position) {
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        auto [x, y] = position(i);
        bits |= (encoder.IsDark(x, y) ? 1 : 0) << i;
    }
    return bits;
}

TEST(QrCodeInformation, FormatAndVersionBitsSitInBothCopies) {
    // Level H with mask 000, and versions 7 and 40, as the standard's tables give them.
    EXPECT_EQ(CQrCodeEncoder::FormatBits(3, 0), 0x1689);
    // The upper 6 of the 18 version bits are the version itself: 0x07C94 >> 12 is 7, and 0x28C69
    // >> 12 is 40. The two cases are the lowest version this encoder makes and the highest there
    // is.
    const struct {
        std::string text;
        int version;
        int versionBits;
    } cases[] = {{"abc", 7, 0x07C94}, {Digits(2956), 40, 0x28C69}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(CQrCodeEncoder::VersionBits(c.version), c.versionBits);
        auto encoder = Encode(c.text);
        ASSERT_NE(encoder, nullptr);
        ASSERT_EQ(encoder->Version(), c.version);
        const int n = encoder->Size();
        // Bits 0 to 7 run down column 8 and bits 8 to 14 run left along row 8. Both runs step over
        // index 6, which belongs to the timing patterns: bit 5 is at (8, 5), bit 6 at (8, 7), bit
        // 8 at (7, 8) and bit 9 at (5, 8).
        auto aroundTopLeft = [](int i) {
            return i < 6    ? std::pair(8, i)
                   : i < 8  ? std::pair(8, i + 1)
                   : i == 8 ? std::pair(7, 8)
                            : std::pair(14 - i, 8);
        };
        // Bits 0 to 7 run left from the right edge in row 8; bits 8 to 14 run down column 8 to the
        // bottom edge. With n = 45 the second run covers rows 38 to 44.
        auto splitCopy = [n](int i) {
            return i < 8 ? std::pair(n - 1 - i, 8) : std::pair(8, n - 15 + i);
        };
        EXPECT_EQ(ReadBits(*encoder, 15, aroundTopLeft), 0x1689);
        EXPECT_EQ(ReadBits(*encoder, 15, splitCopy), 0x1689);
        // The module just above the lower run is no format bit; it is dark in every QR symbol.
        EXPECT_TRUE(encoder->IsDark(8, n - 8));
        // A block of 3 columns by 6 rows directly left of the top right finder pattern and its
        // separator. With n = 45, bit 0 is at (34, 0), bit 4 at (35, 1) and bit 17 at (36, 5). The
        // bottom left copy swaps column and row.
        auto topRight = [n](int i) { return std::pair(n - 11 + i % 3, i / 3); };
        auto bottomLeft = [n](int i) { return std::pair(i / 3, n - 11 + i % 3); };
        EXPECT_EQ(ReadBits(*encoder, 18, topRight), c.versionBits);
        EXPECT_EQ(ReadBits(*encoder, 18, bottomLeft), c.versionBits);
    }
}

// ----- Peers -----

class QrCodePeers : public ::testing::Test {
protected:
    // A missing peer fails the test instead of skipping it, so a machine without the tools cannot
    // pass unnoticed. A fatal failure here also keeps the test body from running.
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        ASSERT_EQ(access(kPython, X_OK), 0) << kPython << " is missing: run scripts/setup";
        ASSERT_EQ(Run({kPython, "-c", "import qrcode"}, "", nullptr), 0)
            << "python3-qrcode is missing: run scripts/setup";
        ASSERT_EQ(access(kZbarImg, X_OK), 0) << kZbarImg << " is missing (zbar-tools): "
                                             << "run scripts/setup";
    }

    // Runs a tool with `input` on its standard input; its standard output into *output.
    int Run(const std::vector<std::string>& argv, const std::string& input, std::string* output) {
        const std::string in = m_dir.Add("in");
        const std::string out = m_dir.Add("out");
        testsupport::WriteFileBytes(in, input);
        const int rc = testsupport::RunTool(argv, in, out);
        // A null output means that only the return code matters, as in the import check of SetUp.
        if (output != nullptr) {
            *output = testsupport::ReadFileBytes(out);
        }
        return rc;
    }

    // The symbol as rows of 0 and 1, the form qrcode_grid.py prints.
    static std::string Grid(const CQrCodeEncoder& encoder) {
        std::string grid;
        for (int y = 0; y < encoder.Size(); ++y) {
            for (int x = 0; x < encoder.Size(); ++x) {
                grid += encoder.IsDark(x, y) ? '1' : '0';
            }
            grid += '\n';
        }
        return grid;
    }

    // Draws the symbol as a grey-scale picture: 4 pixels a module, a quiet zone of 4 modules.
    std::string Draw(const CQrCodeEncoder& encoder) {
        constexpr int kScale = 4;
        constexpr int kQuiet = 4;
        // Version 7 gives (45 + 8) * 4 = 212 pixels a side, version 40 gives 740.
        const int side = (encoder.Size() + 2 * kQuiet) * kScale;
        // Starting from white leaves the quiet zone done; only dark modules are painted.
        std::string pixels(static_cast<size_t>(side) * side, '\xFF');
        for (int py = 0; py < side; ++py) {
            for (int px = 0; px < side; ++px) {
                // Pixels 0 to 15 map to modules -4 to -1, the quiet zone, and pixel 16 to module
                // 0. Dividing before subtracting keeps the division on non-negative numbers, where
                // it rounds down.
                const int x = px / kScale - kQuiet;
                const int y = py / kScale - kQuiet;
                // The range checks come first so that IsDark is asked only about modules inside
                // the symbol.
                if (x >= 0 && y >= 0 && x < encoder.Size() && y < encoder.Size() &&
                    encoder.IsDark(x, y)) {
                    pixels[static_cast<size_t>(py) * side + px] = '\0';
                }
            }
        }
        const std::string path = m_dir.Add("symbol.pgm");
        std::ostringstream header;
        // Binary PGM with one byte a pixel; the pixels must follow directly after the newline
        // behind 255.
        header << "P5\n" << side << ' ' << side << "\n255\n";
        testsupport::WriteFileBytes(path, header.str() + pixels);
        return path;
    }

    testsupport::TempDir m_dir;
};

struct SingleModeCase {
    const char* mode;  // as qrcode_grid.py names it
    int segmentMode;
    std::string text;
};

TEST_F(QrCodePeers, SingleModeSymbolsEqualPythonQrcodeBitForBit) {
    // In "caf\xE9 \xFC" the byte E9 could lead a Kanji pair, but the space after it is no trail
    // byte, so the text stays in byte mode.
    const SingleModeCase cases[] = {
        {"numeric", N, "01234567890123456789"},
        {"alphanumeric", A, "HELLO WORLD $%*+-./:"},
        {"byte", B, "hello, world!"},
        {"byte", B, "caf\xE9 \xFC"},
        {"numeric", N, Digits(700)},
        {"alphanumeric", A, Repeat("THE QUICK BROWN FOX $%*+-./:", 1000)},
        {"byte", B, Repeat("lorem ipsum dolor sit amet, ", 600)},
        {"numeric", N, Digits(2956)},
        {"byte", B, Repeat("q", 1273)},
    };
    for (const SingleModeCase& c : cases) {
        auto encoder = Encode(c.text);
        ASSERT_NE(encoder, nullptr);
        SCOPED_TRACE(std::string(c.mode) + " version " + std::to_string(encoder->Version()));
        // The grids can only match when the whole text is one segment in the mode the peer is
        // given, so a different cut is reported here and not as a puzzling difference in modules.
        ASSERT_EQ(
            Segments(*encoder),
            (std::vector<std::pair<int, int>>{{c.segmentMode, static_cast<int>(c.text.size())}}));
        std::string peer;
        // The peer is given the version because this encoder raises short texts to 7.
        ASSERT_EQ(Run({kPython, QRCODE_GRID_SCRIPT, c.mode, std::to_string(encoder->Version())},
                      c.text, &peer),
                  0);
        EXPECT_EQ(Grid(*encoder), peer);
    }
}

struct DecodeCase {
    const char* name;
    std::string text;
    int version;        // 0: any
    std::string shown;  // what zbarimg prints, when not the text itself
};

TEST_F(QrCodePeers, ZbarimgReadsEverySymbolBack) {
    // For Kanji, zbarimg prints UTF-8, so each two-byte Shift JIS pair comes back as three bytes:
    // 88 9F as E4 BA 9C.
    const DecodeCase cases[] = {
        {"numeric", "0123456789", 7, {}},
        {"alphanumeric", "HELLO WORLD $%*+-./:", 7, {}},
        {"byte", "hello, world!", 7, {}},
        {"Kanji", "\x88\x9F\x88\xA0\x93\xFA\x96\x7B", 7,
         "\xE4\xBA\x9C\xE5\x94\x96"
         "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"Kanji and digits",
         "\x88\x9F"
         "0123456789",
         7,
         "\xE4\xBA\x9C"
         "0123456789"},
        {"joined to the bytes in front", "abC123", 7, {}},
        {"joined to the bytes behind", "123Cab", 7, {}},
        {"digit inside letters", "ABC1DEF", 7, {}},
        {"alphanumeric beside bytes", "abcdefgh1ABCDEFGH", 7, {}},
        {"merged into bytes", "ab.cd", 7, {}},
        {"version 10", Digits(236), 10, {}},
        {"version 27", Digits(1426), 27, {}},
        {"version 40, digits", Digits(2956), 40, {}},
        {"version 40, bytes", Repeat("lorem ipsum dolor sit amet, ", 1273), 40, {}},
        {"recovery address", kRecoveryAddress, 0, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoder = Encode(c.text);
        ASSERT_NE(encoder, nullptr);
        if (c.version != 0) {
            EXPECT_EQ(encoder->Version(), c.version);
        }
        std::string decoded;
        ASSERT_EQ(Run({kZbarImg, "--quiet", "--nodbus", Draw(*encoder)}, "", &decoded), 0);
        // Comparing the whole output, with the symbol type in front and one newline behind, also
        // catches a second symbol read from the same picture.
        EXPECT_EQ(decoded, "QR-Code:" + (c.shown.empty() ? c.text : c.shown) + "\n");
    }
}

}  // namespace
