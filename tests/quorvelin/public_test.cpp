// Shared helpers: address checks, IPv6 and MAC text forms, display type and class, folder
// clean-up and the local adapter walk.
#include "public.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

// Builds the address as a number with the first octet on top, so Ip(192, 168, 1, 10) is
// 0xC0A8010A. An argument above 255 would spill into the octet before it.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

}  // namespace

// Reads the globals as they were initialised, so it holds only as long as nothing that runs
// earlier in the same process changes them.
TEST(Public, UpgradeCountersStartAtZeroFiveFive) {
    EXPECT_EQ(0, g_nUpgradeFailCount);
    EXPECT_EQ(5, g_nUpgradeRoundMax);
    EXPECT_EQ(5, g_nUpgradeRoundLeft);
}

TEST(Public, IsValidIpv4) {
    struct Case {
        uint32_t ip;
        int ok;
    };
    const Case cases[] = {
        {Ip(0, 0, 0, 0), 1},         {Ip(0, 0, 0, 1), 0},         {Ip(0, 1, 2, 3), 0},
        {Ip(1, 0, 0, 0), 1},         {Ip(223, 255, 255, 255), 1}, {Ip(127, 0, 0, 1), 1},
        {Ip(224, 0, 0, 0), 0},       {Ip(224, 0, 0, 1), 0},       {Ip(224, 0, 0, 255), 0},
        {Ip(224, 0, 1, 1), 1},       {Ip(224, 1, 0, 0), 1},       {Ip(225, 0, 0, 0), 1},
        {Ip(239, 255, 255, 255), 1}, {Ip(240, 0, 0, 0), 0},       {Ip(255, 255, 255, 255), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, IsValidIpv4(c.ip)) << std::hex << c.ip;
    }
}

TEST(Public, IsValidNetMask) {
    struct Case {
        uint32_t mask;
        int ok;
    };
    const Case cases[] = {
        {Ip(255, 255, 255, 252), 1}, {Ip(255, 255, 255, 254), 0}, {Ip(255, 255, 255, 255), 0},
        {Ip(192, 0, 0, 0), 1},       {Ip(128, 0, 0, 0), 0},       {0, 0},
        {Ip(255, 0, 255, 0), 0},     {Ip(255, 255, 255, 0), 1},   {Ip(255, 255, 128, 0), 1},
        {Ip(255, 255, 255, 1), 0},   {Ip(127, 255, 255, 0), 0},   {Ip(0, 0, 0, 255), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, IsValidNetMask(c.mask)) << std::hex << c.mask;
    }
}

TEST(Public, IsValidGateway) {
    const uint32_t ip = Ip(192, 168, 1, 10);
    const uint32_t mask = Ip(255, 255, 255, 0);
    struct Case {
        uint32_t gw;
        int ok;
    };
    const Case cases[] = {
        {0, 1},
        {Ip(192, 168, 1, 1), 1},
        {Ip(192, 168, 1, 254), 1},
        {Ip(192, 168, 1, 10), 1},
        {Ip(192, 168, 1, 0), 0},
        {Ip(192, 168, 1, 255), 0},
        {Ip(192, 168, 2, 1), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, IsValidGateway(mask, ip, c.gw)) << std::hex << c.gw;
    }
    // Wider subnet: the host part spans the last two octets.
    EXPECT_EQ(1, IsValidGateway(Ip(255, 255, 0, 0), Ip(10, 1, 2, 3), Ip(10, 1, 0, 255)));
    EXPECT_EQ(0, IsValidGateway(Ip(255, 255, 0, 0), Ip(10, 1, 2, 3), Ip(10, 1, 255, 255)));
}

TEST(Public, IsValidUrl) {
    struct Case {
        const char* text;
        int ok;
    };
    // The neighbouring cases mark the limits: a port of five digits passes and one of six does
    // not, and five path parts pass but a sixth does not. Capital letters, dotted numbers, names
    // without a dot and leading blanks are refused. The scheme may be empty before "://", but an
    // unknown one is not accepted.
    const Case cases[] = {
        {"example.com", 1},
        {"www.example.com", 1},
        {"my-host_1.example.org", 1},
        {"http://example.com", 1},
        {"https://a.b.example.com:8080/x/y1", 1},
        {"rtsp://cam.local:554", 1},
        {"://example.com", 1},
        {"example.com:65535", 1},
        {"example.com/a/b/c/d/e", 1},
        {"example.com/a/b/c/d/e/f", 0},
        {"example.com:123456", 0},
        {"192.168.1.1", 0},
        {"example.Com", 0},
        {"localhost", 0},
        {"", 0},
        {"gopher://example.com", 0},
        {"example.com/A", 0},
        {" example.com", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, IsValidUrl(c.text)) << c.text;
    }
}

TEST(Public, IsValidIpv6Text) {
    struct Case {
        const char* text;
        int ok;
    };
    // This check takes more than ParseIpv6 does: a zone after the percent sign and a dotted IPv4
    // ending pass here, and the parser refuses both. Text accepted here may therefore still fail
    // to parse. Without "::" exactly eight groups are needed.
    const Case cases[] = {
        {"fe80::1", 1},
        {"2001:db8::1", 1},
        {"1:2:3:4:5:6:7:8", 1},
        {"fe80::1%3", 1},
        {"fe80::1%eth0", 1},
        {"::", 1},
        {"::1", 1},
        {"1::", 1},
        {"FFFF:abcd::", 1},
        // White space around the address is part of the accepted form.
        {" fe80::1", 1},
        {"fe80::1 ", 1},
        {"\t2001:db8::1\t", 1},
        // Dotted IPv4 endings are accepted with real octets and refused with false ones.
        {"::ffff:192.168.1.1", 1},
        {"::ffff:255.250.255.1", 1},
        {"::ffff:256.1.1.1", 0},
        {"::ffff:1x2x3x4", 0},
        {"::ffff:ddd.ddd.ddd.ddd", 0},
        {"", 0},
        {"fe80::1%", 0},
        {"1:2:3:4:5:6:7:8:9", 0},
        {"1::2::3", 0},
        {"12345::1", 0},
        {"g::1", 0},
        {"fe80:: 1", 0},
        {"1:2:3:4:5:6:7", 0},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing blanks or tabs visible in a failure message.
        EXPECT_EQ(c.ok, IsValidIpv6Text(c.text)) << "[" << c.text << "]";
    }
}

TEST(Public, ParseIpv6Accepted) {
    struct Case {
        const char* text;
        uint32_t words[4];
    };
    // Each word holds two groups, the earlier one in the upper half. For 1:2:3::6:7:8 the gap
    // stands for two zero groups, so the third group shares its word with a zero (0x00030000) and
    // a zero comes before the sixth (0x00000006).
    const Case cases[] = {
        {"::", {0, 0, 0, 0}},
        {"::1", {0, 0, 0, 1}},
        {"1::", {0x00010000, 0, 0, 0}},
        {"2001 : db8 :: 1", {0x20010db8, 0, 0, 1}},
        {" 2001:DB8:0:0:0:0:0:1\n", {0x20010db8, 0, 0, 1}},
        {"1:2:3:4:5:6:7:8", {0x00010002, 0x00030004, 0x00050006, 0x00070008}},
        {"fe80::a:b", {0xfe800000, 0, 0, 0x000a000b}},
        {"1:2:3::6:7:8", {0x00010002, 0x00030000, 0x00000006, 0x00070008}},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}},
    };
    for (const Case& c : cases) {
        // Starts from nonzero values, so a zero word in the result must really have been written
        // by the parser.
        uint32_t words[4] = {9, 9, 9, 9};
        ASSERT_EQ(1, ParseIpv6(words, c.text)) << c.text;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.words[i], words[i]) << c.text << " word " << i;
        }
    }
}

TEST(Public, ParseIpv6RefusedLeavesOutputUntouched) {
    // Three characters and 253 blanks make 256, one more than is read; the text of 255 at the end
    // of the test is the longest accepted. The string must outlive the list below, which holds a
    // pointer into it.
    const std::string longText = "1::" + std::string(253, ' ');
    const char* cases[] = {
        "1::2::3",
        "12345::1",
        "1:2:3:4:5:6:7:8:9",
        "fe80::1%3",
        "::ffff:192.168.1.1",
        "1:2:3:4:5:6",
        "g::1",
        "",
        "1:::2",
        "1:2:3:4:5:6:7:8:9:10:11",
        longText.c_str(),
    };
    for (const char* text : cases) {
        // Four different patterns, so that a partial write before the refusal would be noticed in
        // whichever word it hit.
        uint32_t words[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        EXPECT_EQ(0, ParseIpv6(words, text)) << "[" << text << "]";
        EXPECT_EQ(0x11111111u, words[0]);
        EXPECT_EQ(0x22222222u, words[1]);
        EXPECT_EQ(0x33333333u, words[2]);
        EXPECT_EQ(0x44444444u, words[3]);
    }
    // A text of 255 characters is still read.
    const std::string edge = "1::" + std::string(252, ' ');
    uint32_t words[4] = {};
    EXPECT_EQ(1, ParseIpv6(words, edge.c_str()));
    EXPECT_EQ(0x00010000u, words[0]);
}

TEST(Public, MacTexts) {
    uint8_t mac[6] = {};
    EXPECT_EQ(1, TextToMac("00-1A-2B-3C-4D-5E", mac));
    const uint8_t expected[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(0, std::memcmp(expected, mac, 6));
    EXPECT_EQ("00-1A-2B-3C-4D-5E", MacToText(mac));
    EXPECT_EQ(1, TextToMac("ff-ab-0c-d0-00-09", mac));
    EXPECT_EQ("FF-AB-0C-D0-00-09", MacToText(mac));
    // The low byte of each field is kept.
    EXPECT_EQ(1, TextToMac("1FF-2-3-4-5-6", mac));
    // The field 1FF is read as 0x1FF and cut to 0xFF instead of being refused. The same text shows
    // that fields of a single digit are accepted.
    EXPECT_EQ(0xFF, mac[0]);
    // Refused are five fields instead of six, an empty text, colons as separators and a field that
    // is not hexadecimal. What mac holds after a refusal is not checked.
    for (const char* bad : {"00-1A-2B-3C-4D", "", "00:1A:2B:3C:4D:5E", "zz-1A-2B-3C-4D-5E"}) {
        EXPECT_EQ(0, TextToMac(bad, mac)) << bad;
    }
}

TEST(Public, BytesToHex32) {
    uint8_t key[32];
    for (int i = 0; i < 32; ++i) {
        // Gives 01, 09, 11, 19, 21 and so on in hexadecimal, which are the first ten digits
        // expected below. Values under 0x10 show that the leading zero is kept. The largest is 31
        // * 8 + 1 = 249, so nothing overflows the byte.
        key[i] = static_cast<uint8_t>(i * 8 + 1);
    }
    key[31] = 0xFE;
    const std::string hex = BytesToHex32(key);
    ASSERT_EQ(64u, hex.size());
    EXPECT_EQ("0109111921", hex.substr(0, 10));
    EXPECT_EQ("FE", hex.substr(62));
}

TEST(Public, ModelTableStages) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // The upper half of the code names the family and the second stage goes by the lower half.
    // 0x01010001 finds no entry 0001 in its family and falls through to the name for 0001;
    // 0x01FF0001 ends at the same name before its combined text is reached.
    const Case cases[] = {
        {0x01010008, "QNV-1108"},           // family subdivided by the lower half
        {0x01020000, "QDV-0804"},           // undivided family, lower half ignored
        {0x0102FFFF, "QDV-0804"},           //
        {0x01010001, "QB-2120"},            // lower half not in the family: second stage
        {0x00000004, "QT-2120"},            // second stage alone
        {0x77770012, "QDB-2110"},           //
        {0x01FF0000, "QNV-1104/QNV-1108"},  // combined family text
        {0x01FF0001, "QB-2120"},            // second stage comes before the combined text
        {0x01010777, ""},                   // nothing names it
        {0x00000000, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, FindModelName(c.code)) << std::hex << c.code;
    }
}

TEST(Public, DisplayType) {
    TDevItem item{};
    item.dwDevType = 0x01030002;
    EXPECT_EQ("QDC-2140", GetDevTypeName(item, "Unknown"));
    item.dwDevType = 0x0000FFFF;
    EXPECT_EQ("Unknown", GetDevTypeName(item, "Unknown"));
    // From here the model text is used. The device type still holds the unknown 0x0000FFFF, so the
    // names expected below can only come from szModel.
    item.byModelKind = 1;
    std::memcpy(item.szModel, "QX-9000 Pro", 12);
    EXPECT_EQ("QX-9000 Pro", GetDevTypeName(item, "Unknown"));
    // The 17 bytes are the 16 characters and the terminator. This text is not shown as it stands
    // but replaced by a display name, unlike the one before it.
    std::memcpy(item.szModel, "SKU-B2120-OEM-v2", 17);
    EXPECT_EQ("QB-2120", GetDevTypeName(item, "Unknown"));
    // A model text filling its field is read to the field's end.
    std::memset(item.szModel, 'M', sizeof(item.szModel));
    // The field holds 33 characters with no terminator after them, so the read must be bounded by
    // the size of the field and not by a zero byte.
    EXPECT_EQ(std::string(33, 'M'), GetDevTypeName(item, "Unknown"));
}

TEST(Public, DeviceClassTestsRunInOrder) {
    struct Case {
        const char* type;
        int cls;
    };
    // Class 1 is the result when no test fits. Some tests look only at the beginning, as QNV alone
    // gives 2, while QTH-0384 has to match completely and gives 1 with one more character. The
    // tests are case-sensitive, so qnv-1104 gives 1.
    const Case cases[] = {
        {"QNV-1104", 2},   {"QDV-0804", 2}, {"QNV", 2},          {"QN", 1},        {"QDC-2120", 8},
        {"QPTZ-2233", 16}, {"QPT", 1},      {"QIPC-FSH360", 32}, {"QIPC-FS", 1},   {"QFE-360A", 32},
        {"QFE-360B", 32},  {"QFE-360", 1},  {"QTH-0384", 128},   {"QTH-0384X", 1}, {"QDB-2110", 64},
        {"QDB-3120", 64},  {"QB-2120", 1},  {"2101-QC", 1},      {"2201-PLT", 4},  {"2x01", 4},
        {"2x02", 1},       {"3516-PLT", 4}, {"3519", 4},         {"3517", 1},      {"QPL-100", 4},
        {"QPL-600", 4},    {"QPL-700", 1},  {"qnv-1104", 1},     {"", 1},          {"Unknown", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cls, GetDevClass(c.type)) << c.type;
    }
}

TEST(Public, DeleteFilesInFolderKeepsSubFolders) {
    testsupport::TempDir dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.Path();
    std::ofstream(root / "a.bin") << "x";
    std::ofstream(root / ".hidden") << "x";
    std::ofstream(root / "ro.txt") << "x";
    // Deleting a file needs write permission on its folder and not on the file, so a read-only
    // file has to go as well.
    fs::permissions(root / "ro.txt", fs::perms::owner_read);
    fs::create_directory(root / "sub");
    std::ofstream(root / "sub" / "keep.txt") << "x";
    // A link to a folder counts as an entry to delete and not as a folder to keep. Only the link
    // may go: keep.txt is checked afterwards through the real folder, so following the link would
    // be noticed.
    fs::create_directory_symlink(root / "sub", root / "link");
    EXPECT_EQ(1, DeleteFilesInFolder(root.string()));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root)) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(std::vector<std::string>{"sub"}, left);
    EXPECT_TRUE(fs::exists(root / "sub" / "keep.txt"));
    // A folder that does not exist also gives 1, so the return value does not tell whether
    // anything was deleted.
    EXPECT_EQ(1, DeleteFilesInFolder((root / "missing").string()));
}

TEST(Public, LocalAdapterWalk) {
    struct Case {
        std::vector<TAdapterIpv4> adapters;
        uint32_t ip;
        uint32_t mask;
    };
    const uint32_t keep = 0xDEADBEEF;
    // An adapter qualifies when both its address and its mask are nonzero, and the first such one
    // ends the walk. In the second case "a" is passed over, "b" is taken and "c" no longer
    // matters. An empty list leaves both outputs as they were.
    const Case cases[] = {
        {{}, keep, keep},
        {{{"a", 0, 0}, {"b", Ip(10, 0, 0, 2), Ip(255, 0, 0, 0)}, {"c", Ip(10, 0, 0, 3), 1}},
         Ip(10, 0, 0, 2),
         Ip(255, 0, 0, 0)},
        // Neither qualifies: the last adapter's values remain.
        {{{"a", Ip(10, 0, 0, 9), 0}, {"b", 0, Ip(255, 255, 0, 0)}}, 0, Ip(255, 255, 0, 0)},
    };
    for (const Case& c : cases) {
        uint32_t ip = keep;
        uint32_t mask = keep;
        EXPECT_EQ(1, GetLocalAdapterIpv4(c.adapters, &ip, &mask));
        EXPECT_EQ(c.ip, ip);
        EXPECT_EQ(c.mask, mask);
    }
    // The machine's own table is only read; loopback never appears in it.
    std::vector<TAdapterIpv4> own;
    ASSERT_TRUE(ReadLocalAdapters(&own));
    for (const TAdapterIpv4& a : own) {
        // The addresses are numbers with the first octet on top, so the shift leaves that octet,
        // and 0x7F is the 127 of loopback.
        EXPECT_NE(0x7Fu, a.ip >> 24) << a.name;
    }
    uint32_t ip = keep;
    uint32_t mask = keep;
    // Which values come back depends on the machine, so only the return value is checked.
    EXPECT_EQ(1, GetLocalAdapterIpv4(&ip, &mask));
}

// Cross-check of the IPv6 forms with Python's ipaddress module: random byte forms are printed by
// Ipv6ToText and parsed back by ParseIpv6; Python reads the same texts and prints the exploded
// form of a set of shortened texts.
TEST(Public, Ipv6FormsAgreeWithPython) {
    testsupport::TempDir dir;
    // The seed is fixed and the sequence of std::mt19937 is set by the C++ standard, so a failure
    // comes back with the same addresses on the next run.
    std::mt19937 rng(20261217);
    std::vector<std::string> texts;
    std::vector<std::array<uint8_t, 16>> addrs;
    for (int n = 0; n < 200; ++n) {
        std::array<uint8_t, 16> a{};
        // A byte is zero about once in three times, which makes both bytes of a group zero in
        // roughly one group out of nine. Uniform bytes would almost never produce the zero runs
        // that are shortened to "::".
        for (auto& b : a) {
            // Many zero bytes so zero groups and runs are common.
            b = (rng() % 3 == 0) ? 0 : static_cast<uint8_t>(rng());
        }
        addrs.push_back(a);
        char text[IPV6_TEXT_SIZE];
        Ipv6ToText(a.data(), text);
        texts.push_back(text);
    }
    const std::vector<std::string> shortened = {
        "::", "::1", "1::", "2001:db8::1", "fe80::a:b:c", "1:0:0:2::3", "0:0:1::", "a:b:c:d:e:f::",
    };
    std::string input;
    // The order of the lines matters: the random texts come first and the shortened ones after
    // them, and the output rows are matched to them by position alone.
    for (const auto& t : texts) {
        input += t + "\n";
    }
    for (const auto& t : shortened) {
        input += t + "\n";
    }
    const std::string inPath = dir.Add("in.txt");
    const std::string outPath = dir.Add("out.txt");
    testsupport::WriteFileBytes(inPath, input);
    // Each output line has two fields without blanks, the 32 hexadecimal digits of the address and
    // its full text form, so the reading loop can take them in pairs. An address that Python
    // refuses raises an exception, and the exit code is then no longer 0.
    const std::string script =
        "import sys, ipaddress\n"
        "for line in sys.stdin:\n"
        "    a = ipaddress.IPv6Address(line.strip())\n"
        "    print(a.packed.hex(), a.exploded)\n";
    const int rc = testsupport::RunTool({"python3", "-c", script}, inPath, outPath);
    if (rc == -1) {
        GTEST_SKIP() << "python3 not available";
    }
    ASSERT_EQ(0, rc);
    std::istringstream out(testsupport::ReadFileBytes(outPath));
    std::vector<std::pair<std::string, std::string>> rows;
    std::string hex, exploded;
    while (out >> hex >> exploded) {
        rows.emplace_back(hex, exploded);
    }
    // With a line missing, the rows would no longer belong to the texts at the same index, so the
    // comparison stops here.
    ASSERT_EQ(texts.size() + shortened.size(), rows.size());
    auto wordsOfHex = [](const std::string& h, uint32_t w[4]) {
        for (int i = 0; i < 4; ++i) {
            // Takes eight digits for each word, the most significant word first, in the order
            // ParseIpv6 uses. The digits 20010db8 at the start become 0x20010db8 in w[0].
            w[i] = static_cast<uint32_t>(std::stoul(h.substr(8 * i, 8), nullptr, 16));
        }
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string ours;
        for (uint8_t b : addrs[i]) {
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", b);
            ours += two;
        }
        // Python's reading of our text must give back the bytes it was made from, which checks
        // Ipv6ToText on its own. ParseIpv6 is then checked against Python's value, so matching
        // errors in the two functions cannot cancel out.
        EXPECT_EQ(rows[i].first, ours) << texts[i];
        uint32_t expected[4];
        wordsOfHex(rows[i].first, expected);
        uint32_t words[4] = {};
        ASSERT_EQ(1, ParseIpv6(words, texts[i].c_str())) << texts[i];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(expected[k], words[k]) << texts[i];
        }
        EXPECT_EQ(1, IsValidIpv6Text(texts[i])) << texts[i];
    }
    for (size_t i = 0; i < shortened.size(); ++i) {
        // The rows for the shortened texts begin after those of the random ones.
        const auto& row = rows[texts.size() + i];
        uint32_t expected[4];
        wordsOfHex(row.first, expected);
        uint32_t words[4] = {};
        ASSERT_EQ(1, ParseIpv6(words, shortened[i].c_str())) << shortened[i];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(expected[k], words[k]) << shortened[i];
        }
        EXPECT_EQ(1, IsValidIpv6Text(shortened[i])) << shortened[i];
        // The full form printed by Python, eight groups of four digits, must be accepted by the
        // text check as well.
        EXPECT_EQ(1, IsValidIpv6Text(row.second)) << row.second;
    }
}
