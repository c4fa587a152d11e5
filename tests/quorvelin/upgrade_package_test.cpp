// What the upgrade page decides from a package file and builds for a device: the header and the
// per-device fit, the version check, the file type, the upgrade folder's contents, and the
// bytes of the upgrade command's record.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ftp_upgrade_info.h"
#include "support/temp_dir.h"
#include "upgrade_folder.h"
#include "upgrade_package.h"

namespace fs = std::filesystem;

namespace {

// A package file's first bytes: 4 bytes not read, then the header text and what follows it.
std::string Package(const std::string& header, const std::string& after = std::string(1, '\0')) {
    // The default for after is a single NUL, which ends the header text; a caller that passes an
    // empty string gets data that stops right after the header, with no end mark. The explicit
    // length keeps the number of skipped bytes at 4.
    return std::string("\x12\x34\x56\x78", 4) + header + after;
}

// Fields not set here stay zero. The copy is bounded by the size of the field, so an id that is
// too long is cut, and one that fills the field leaves no room for a NUL.
TDevItem Device(const char* upgradeId, uint8_t upgFlag = 1) {
    TDevItem item{};
    std::memcpy(item.szUpgradeId, upgradeId, strnlen(upgradeId, sizeof(item.szUpgradeId)));
    item.byUpgFlag = upgFlag;
    return item;
}

// Opening for output truncates, so a second call for the same path replaces the old content. The
// stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the code under test opens it.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, which still fails a comparison with the
// expected content.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(UpgradePackage, HeaderFitsTheDevicesItIsBuiltFor) {
    // With neither a separator nor a NUL, nothing in this text marks where the header ends. It
    // must still respect the size bound checked below and match a device id of 14 L's.
    const std::string longId(100, 'L');
    struct Case {
        const char* name;
        // A std::string, because heads can contain NUL bytes and a const char* would stop at the
        // first one; the garbage case gives its length of 10 for the same reason.
        std::string head;
        const char* deviceId;
        bool fits;
    } const cases[] = {
        {"same id", Package("IPC-A1-HW0001&8.1.0.0&x"), "IPC-A1-HW0001", true},
        {"other id", Package("IPC-A1-HW0001&8.1.0.0"), "IPC-B2-HW0002", false},
        {"id that only starts alike", Package("IPC-A1&8.1.0.0"), "IPC-A1-HW0001", false},
        {"for every device", Package("888&8.1.0.0"), "IPC-B2-HW0002", true},
        {"first 14 characters decide", Package("ABCDEFGHIJKLMNxyz&1"), "ABCDEFGHIJKLMN", true},
        {"header without fields", Package("IPC-A1-HW0001"), "IPC-A1-HW0001", true},
        {"empty header", Package(""), "", false},
        {"truncated before the header", std::string("\x12\x34", 2), "", false},
        {"header without its end", Package(longId, ""), "LLLLLLLLLLLLLL", true},
        {"garbage", std::string("\xff\xfe\x00\x01\x80\x81&\x90\x00", 10), "IPC-A1-HW0001", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string header = PackageHeaderOf(c.head);
        // Holds for malformed heads as well: a header is at most the part of the head that follows
        // the skipped bytes.
        EXPECT_LE(header.size(), kPackageHeadBytes - kPackageHeaderOffset);
        // The temporary TDevItem lives until the end of the full expression, so its id is still
        // valid while PackageFitsId reads it.
        EXPECT_EQ(PackageFitsId(header, Device(c.deviceId).szUpgradeId), c.fits);
    }
}

TEST(UpgradePackage, HeaderIsReadFromTheFileOrNotAtAll) {
    testsupport::TempDir dir;
    const fs::path file = fs::path(dir.Path()) / "pkg.bin";
    // The x's come after the NUL that ends the header, so none of them may appear in the result.
    WriteFile(file, Package("888&8.1.0.0") + std::string(1000, 'x'));
    EXPECT_EQ(ReadPackageHeader(file.string()), "888&8.1.0.0");
    // Two bytes are fewer than the four skipped before the header. The file can be read, so the
    // result is an empty header, not the nullopt that a missing file gives.
    WriteFile(file, "ab");
    EXPECT_EQ(ReadPackageHeader(file.string()), "");
    EXPECT_EQ(ReadPackageHeader((fs::path(dir.Path()) / "missing.bin").string()), std::nullopt);
}

TEST(UpgradePackage, PackageMustNotBeOlderThanTheFirmware) {
    struct Case {
        const char* header;
        const char* device;
        bool passes;
    } const cases[] = {
        {"id&8.1.0.0", "7.9.9.9", true},
        {"id&8.0.0.1", "8.0.1.0", false},
        {"id&8.0.1.0", "8.0.1.0", true},
        {"id&8.0.1.10", "8.0.1.9", true},     // numbers, not texts
        {"id&1.2&7.2.0.0", "7.1.5.0", true},  // field 2 does not start with 8: field 3
        {"id&1.2&7.0.0.0", "7.1.5.0", false},
        {"id&9.9.9.9", "10.0.0.0", false},  // no field 3: field 2 it is
        {"id&&6.0.0.0", "5.0.0.0", true},
        {"id&8.x.1.0", "8.0.0.0", true},  // unreadable parts are 0
        {"", "9.9.9.9", true},            // an empty header passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " vs " + c.device);
        EXPECT_EQ(PackageNotOlder(c.header, c.device), c.passes);
    }
}

// The match is case-sensitive, and 0 stands for a type that is not known. In "fw.bin.txt" the last
// extension is txt, so the earlier .bin does not count. The codes are what the record carries: the
// record test below uses 5 for fw.pkg.
TEST(UpgradePackage, FileTypeComesFromTheLastExtension) {
    struct Case {
        const char* name;
        uint8_t code;
    } const cases[] = {
        {"fw.bin", 1}, {"fw.release", 2}, {"fw.tar", 3}, {"fw.img", 5}, {"fw.pkg", 5},
        {"fw.bz2", 6}, {"fw.tar.gz", 7},  {"fw.BIN", 0}, {"fw", 0},     {"fw.bin.txt", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackageFileType(c.name), c.code) << c.name;
    }
}

// The flag must be exactly 1; both 0 and 2 keep a device out. The exemption needs the model prefix
// and the upgrade id together, so either of them alone still leaves the device in the check.
TEST(UpgradePackage, OnlyFlaggedDevicesTakePartInTheCheck) {
    EXPECT_TRUE(SupportsPackageCheck(Device("IPC-A1-HW0001"), "IPC-A1"));
    EXPECT_FALSE(SupportsPackageCheck(Device("IPC-A1-HW0001", 0), "IPC-A1"));
    EXPECT_FALSE(SupportsPackageCheck(Device("IPC-A1-HW0001", 2), "IPC-A1"));
    // The suffix makes the model longer than the constant, so the exemption has to match by prefix
    // and not by equality.
    const std::string model = std::string(kNoCheckModelPrefix) + "-X";
    EXPECT_FALSE(SupportsPackageCheck(Device(kNoCheckUpgradeId), model));
    EXPECT_TRUE(SupportsPackageCheck(Device("IPC-A1-HW0001"), model));
    EXPECT_TRUE(SupportsPackageCheck(Device(kNoCheckUpgradeId), "IPC-A1"));
}

// The upgrade folder is not created here, so a test that needs it beforehand must make it, and the
// first call in the next test shows that FillUpgradeFolder creates it.
class UpgradeFolderTest : public ::testing::Test {
protected:
    fs::path Folder() const { return fs::path(m_dir.Path()) / "VTL Update Files"; }
    fs::path Outside(const char* name) const { return fs::path(m_dir.Path()) / name; }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives entries in no specified order, so the names are sorted before
        // they are compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir m_dir;
};

TEST_F(UpgradeFolderTest, HoldsExactlyTheChosenPackagesAndKeepsSubFolders) {
    std::string error;
    WriteFile(Outside("a.bin"), "package a");
    WriteFile(Outside("b.tar"), "package b");
    ASSERT_TRUE(FillUpgradeFolder(Folder().string(), {Outside("a.bin").string()}, &error))
        << error;  // the folder is made
    fs::create_directory(Folder() / "keep");
    WriteFile(Folder() / "old.pkg", "left from an earlier batch");
    // The second batch finds three things in the folder: a.bin, which is chosen again, old.pkg,
    // which is not chosen and must go, and a sub-folder, which must survive.
    ASSERT_TRUE(FillUpgradeFolder(Folder().string(),
                                  {Outside("a.bin").string(), Outside("b.tar").string()}, &error))
        << error;
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a.bin", "b.tar", "keep"}));
    EXPECT_EQ(ReadFile(Folder() / "b.tar"), "package b");
}

// Here a chosen package is source and target at once. Emptying the folder before copying would
// destroy it, so it has to be recognised and left in place while stale.pkg is removed.
TEST_F(UpgradeFolderTest, PackageChosenFromInsideTheFolderStays) {
    std::string error;
    fs::create_directories(Folder());
    WriteFile(Folder() / "in.pkg", "package inside");
    WriteFile(Folder() / "stale.pkg", "stale");
    WriteFile(Outside("out.bin"), "package outside");
    // The extra "." makes the path differ as text from the folder entry while naming the same
    // file; comparing the strings would miss the match.
    const std::string spelledOtherwise = (Folder() / "." / "in.pkg").string();
    ASSERT_TRUE(FillUpgradeFolder(Folder().string(),
                                  {spelledOtherwise, Outside("out.bin").string()}, &error))
        << error;
    EXPECT_EQ(Listed(), (std::vector<std::string>{"in.pkg", "out.bin"}));
    EXPECT_EQ(ReadFile(Folder() / "in.pkg"), "package inside");
}

TEST_F(UpgradeFolderTest, FailureIsReported) {
    std::string error;
    // A package that is not there.
    EXPECT_FALSE(FillUpgradeFolder(Folder().string(), {Outside("gone.bin").string()}, &error));
    EXPECT_NE(error.find("gone.bin"), std::string::npos) << error;
    // A folder that cannot be made: a file stands in its place.
    WriteFile(Outside("a.bin"), "package a");
    const fs::path blocked = Outside("blocked");
    WriteFile(blocked, "a file");
    // Without this the text left by the first failure would satisfy the last check even if the
    // second call reported nothing.
    error.clear();
    EXPECT_FALSE(FillUpgradeFolder(blocked.string(), {Outside("a.bin").string()}, &error));
    EXPECT_FALSE(error.empty());
}

// The record's bytes for an IPv4 and an IPv6 device, built from the same source.
TEST(FtpUpgradeInfo, BytesForEachAddressFamily) {
    TFtpInfoSource source;
    source.fileType = 5;
    source.localIpv4 = 0x7f000001;
    source.portIpv4 = 54321;
    source.localIpv6 = "2001:db8::1:2";
    source.portIpv6 = 54322;
    source.password = "vetro";
    source.fileName = "fw.pkg";

    TDevItem v4{};
    TFtpUpgradeInfo info{};
    ASSERT_TRUE(MakeFtpUpgradeInfo(v4, source, &info));
    // Starting from zeros, the comparison also covers every byte behind the texts and in fields
    // that are not filled for this address family.
    std::vector<uint8_t> expected(sizeof(TFtpUpgradeInfo), 0);
    // The file type 5 is at offset 1, the address at 2 to 5 and the port at 6 and 7, high byte
    // first: 54321 is 0xd431.
    const uint8_t head[] = {0, 5, 127, 0, 0, 1, 0xd4, 0x31};
    std::memcpy(expected.data(), head, sizeof(head));
    std::memcpy(expected.data() + 8, "admin", 5);
    std::memcpy(expected.data() + 72, "vetro", 5);
    const char path[] = "/VTL Update Files/fw.pkg";
    // The NUL is left out of the copy because the buffer is already zero there.
    std::memcpy(expected.data() + 136, path, sizeof(path) - 1);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&info),
                                   reinterpret_cast<uint8_t*>(&info) + sizeof(info)),
              expected);

    TDevItem v6{};
    v6.tIpv6.byIpv6Mode = 1;
    v6.tIpv6.abyAddr[15] = 9;
    source.ipv6 = true;
    // The record still holds the IPv4 result, so this call must also clear the old address and
    // port, which the expected zeros at 2 to 7 check.
    ASSERT_TRUE(MakeFtpUpgradeInfo(v6, source, &info));
    std::fill(expected.begin() + 2, expected.begin() + 8, 0);
    expected[396] = 1;
    // 2001:db8::1:2 written out in network order; the port follows at 413, where 54322 is 0xd432.
    const uint8_t addr[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2};
    std::memcpy(expected.data() + 397, addr, sizeof(addr));
    expected[413] = 0xd4;
    expected[414] = 0x32;
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&info),
                                   reinterpret_cast<uint8_t*>(&info) + sizeof(info)),
              expected);
}

TEST(FtpUpgradeInfo, WhatDoesNotFitIsRefusedNotCut) {
    TFtpInfoSource source;
    source.password = "vetro";
    TFtpUpgradeInfo info{};
    const std::string folder = "/VTL Update Files/";
    // The folder part has 18 characters, so the name gets 241 and the path 259. The path field
    // runs from offset 136 to 396, 260 bytes, which leaves one for the NUL.
    source.fileName = std::string(259 - folder.size(), 'n');  // 259 characters and the NUL
    EXPECT_TRUE(MakeFtpUpgradeInfo(TDevItem{}, source, &info));
    source.fileName += 'n';
    EXPECT_FALSE(MakeFtpUpgradeInfo(TDevItem{}, source, &info));
    // The successful call above filled the record, so this shows that a refusal leaves it all zero
    // instead of holding old or partly written data.
    const TFtpUpgradeInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
    source.fileName = "fw.bin";
    // The password field runs from offset 72 to 136, so 64 characters would fill it without a NUL.
    // The file name is short again, which leaves the password as the one reason to refuse.
    source.password = std::string(64, 'p');
    EXPECT_FALSE(MakeFtpUpgradeInfo(TDevItem{}, source, &info));
    TDevItem v6{};
    v6.tIpv6.byIpv6Mode = 1;
    v6.tIpv6.abyAddr[0] = 0x20;
    // Put back to a fitting value so that the refusal below comes from the address text alone.
    source.password = "vetro";
    source.ipv6 = true;
    source.localIpv6 = "not an address";
    EXPECT_FALSE(MakeFtpUpgradeInfo(v6, source, &info));
}

}  // namespace
