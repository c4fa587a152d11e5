// Decisions of the main window's commands that need no window: the greyed items of the device
// context menu by device class, the web page address, the user manual's name and the bytes of a
// device drag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devlist_drag.h"
#include "mainwnd_rules.h"
#include "public.h"
#include "shell_open.h"

namespace {

constexpr int kNet = ID_DEVMENU_NETPARAM;
constexpr int kReboot = ID_DEVMENU_REBOOT;
constexpr int kLogin = ID_DEVMENU_LOGIN;
constexpr int kUpgrade = ID_DEVMENU_UPGRADE;
constexpr int kActive = ID_DEVMENU_ACTIVE;

// The zeroed record has no reported abilities, no IPv6 mode and empty texts, so each test sets
// just the fields its rule reads.
TDevItem Device(uint16_t extMark, uint16_t actState = DEV_ACT_ACTIVATED) {
    TDevItem item;
    std::memset(&item, 0, sizeof(item));
    item.wExtMark = extMark;
    item.wActState = actState;
    return item;
}

TEST(MainCmdRules, ContextMenuGreysByDeviceClass) {
    struct Case {
        const char* type;
        uint16_t extMark;
        // Compared as a vector, so order counts: the items stand in the order network, reboot,
        // login, upgrade, activate.
        std::vector<int> greyed;
    } cases[] = {
        // Platform models, tested before every class: "2101-QC" is a camera by name, yet the
        // platform test holds for it.
        {"QPL-100", DEV_EXT_MARK, {kReboot, kUpgrade, kActive}},
        {"2101-QC", DEV_EXT_MARK, {kReboot, kUpgrade, kActive}},
        {"3516-X", 0, {kReboot, kUpgrade, kActive}},
        {"QPTZ-2120", DEV_EXT_MARK, {kNet, kReboot, kUpgrade, kActive}},
        {"QIPC-FSH-360", DEV_EXT_MARK, {kActive}},
        {"QFE-360A", 0, {kActive}},
        {"QTH-0384", DEV_EXT_MARK, {kUpgrade, kActive}},
        {"QDB-2110", DEV_EXT_MARK, {kNet, kReboot, kUpgrade, kActive}},
        // Cameras, recorders and domes: only a device without the extended mark cannot be
        // activated from here.
        {"QB-2120", DEV_EXT_MARK, {}},
        {"QB-2120", 0, {kActive}},
        {"QNV-3208", DEV_EXT_MARK, {}},
        {"QDC-2120", 0, {kActive}},
        {"Unknown device", DEV_EXT_MARK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The model reaches the rule only through the type argument; the record's own texts stay
        // empty.
        EXPECT_EQ(DevMenuGreyedItems(Device(c.extMark), c.type), c.greyed);
    }
}

TEST(MainCmdRules, ContextMenuGreysByAbilitiesAndForAnOfflineDevice) {
    struct Case {
        const char* name;
        // Zero means the ability bits say nothing: ability 0 greys no item in the first case, but
        // greys both reboot and upgrade in "neither", where this is 1.
        uint32_t abilityValid;
        uint8_t ability;
        uint16_t actState;
        const char* type;
        std::vector<int> greyed;
    } cases[] = {
        {"abilities not reported", 0, 0, DEV_ACT_ACTIVATED, "QB-2120", {}},
        {"no reboot", 1, DEV_ABILITY_UPGRADE, DEV_ACT_ACTIVATED, "QB-2120", {kReboot}},
        {"no upgrade", 1, DEV_ABILITY_REBOOT, DEV_ACT_ACTIVATED, "QB-2120", {kUpgrade}},
        {"neither", 1, 0, DEV_ACT_ACTIVATED, "QB-2120", {kReboot, kUpgrade}},
        {"both", 1, DEV_ABILITY_REBOOT | DEV_ABILITY_UPGRADE, DEV_ACT_ACTIVATED, "QB-2120", {}},
        {"thermal without reboot",
         1,
         0,
         DEV_ACT_ACTIVATED,
         "QTH-0384",
         {kReboot, kUpgrade, kActive}},
        {"not activated", 0, 0, DEV_ACT_NOT_ACTIVATED, "QB-2120", {}},
        {"offline", 0, 0, DEV_ACT_OFFLINE, "QB-2120", {kNet, kReboot, kLogin, kUpgrade, kActive}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the extended mark set, the activate item is not greyed for want of it; it appears
        // only through the thermal class and the offline state. The thermal case also shows both
        // rules adding up: upgrade from the class, reboot from the missing ability.
        TDevItem item = Device(DEV_EXT_MARK, c.actState);
        item.dwAbilityValid = c.abilityValid;
        item.byAbility = c.ability;
        EXPECT_EQ(DevMenuGreyedItems(item, c.type), c.greyed);
    }
}

TEST(MainCmdRules, WebAddressOfADevice) {
    // The bytes not listed are zero. The address is written with all eight groups, without "::"
    // and without leading zeros, so 0x0DB8 becomes "db8".
    uint8_t v6[16] = {0x20, 0x01, 0x0D, 0xB8};
    v6[15] = 0x05;
    struct Case {
        // The first number decides, compared as a number: 12 counts as newer than 7, though as
        // text "12" would sort before "7".
        const char* version;
        bool ipv6;
        const char* address;
    } cases[] = {
        {"7.2.0.1", false, "127.5.0.1/index.htm?_=4242"},
        {"12.0.0.0", false, "127.5.0.1/index.htm?_=4242"},
        {"6.9.1.0", false, "127.5.0.1"},
        {"7.1", false, "127.5.0.1"},  // not four numbers: the old web page
        {"V7.1.2.3", false, "127.5.0.1"},
        {"", false, "127.5.0.1"},
        {" 7. 1.2.3build", false, "127.5.0.1/index.htm?_=4242"},  // read as "%d.%d.%d.%d" reads it
        {"7.2.0.1", true, "[2001:db8:0:0:0:0:0:5]/index.htm?_=4242"},
        {"6.0.0.0", true, "[2001:db8:0:0:0:0:0:5]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TDevItem item = Device(DEV_EXT_MARK);
        item.dwIp = 0x7F050001;
        // Copying one byte less than the field leaves the last zero from Device() in place, so the
        // text stays terminated.
        std::strncpy(item.szVersion, c.version, sizeof(item.szVersion) - 1);
        if (c.ipv6) {
            // dwIp stays set as well, so these cases also show that the IPv6 address wins when a
            // record has both.
            item.tIpv6.byIpv6Mode = 1;
            std::memcpy(item.tIpv6.abyAddr, v6, 16);
        }
        EXPECT_EQ(DevWebAddress(item, 4242), c.address);
    }
    // An IPv6 mode without an address is an IPv4 device.
    TDevItem item = Device(DEV_EXT_MARK);
    item.dwIp = 0x7F050001;
    item.tIpv6.byIpv6Mode = 1;
    // The version is empty here, hence the bare address without the index page.
    EXPECT_EQ(DevWebAddress(item, 1), "127.5.0.1");
}

TEST(MainCmdRules, UserManualByLanguage) {
    const struct {
        // 0 and 2 share the Chinese manual and 10 has the Russian one; the other values tried, 9
        // right beside 10 among them, get the English one.
        int langType;
        const char* name;
    } cases[] = {{0, "User_Manual_cn.pdf"}, {2, "User_Manual_cn.pdf"}, {1, "User_Manual_en.pdf"},
                 {3, "User_Manual_en.pdf"}, {9, "User_Manual_en.pdf"}, {10, "User_Manual_ru.pdf"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(UserManualName(c.langType), c.name) << c.langType;
    }
}

TEST(MainCmdRules, ShellOpenHandsTheTargetToXdgOpenAsOneArgument) {
    std::vector<std::vector<std::string>> calls;
    // The runner outlives this statement and holds a reference to calls, so it must be put back
    // before the test ends. The checks up to that point are EXPECT, which do not leave the test
    // early.
    const ShellCommandRunner before = SetShellCommandRunner([&](const auto& args) {
        calls.push_back(args);
        return true;
    });
    // The blanks and the semicolon must arrive inside one argument, with no shell to split the
    // name or run its second half.
    EXPECT_TRUE(ShellOpen("/opt/q/User Manual; rm -rf ~.pdf"));
    EXPECT_FALSE(ShellOpen(""));
    EXPECT_FALSE(ShellOpen("--help"));  // would be read as an option
    SetShellCommandRunner(before);
    // One call in all shows that the empty target and the option were refused before the runner
    // was reached. It is an ASSERT because calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", "/opt/q/User Manual; rm -rf ~.pdf"}));
}

// One record as the drag format lays it out.
std::string Record(const std::string& name, const std::string& ip, const std::string& type,
                   const std::string& tag) {
    // Fields start at 0, 256, 320 and 352, and what a text does not fill stays zero. Each replace
    // swaps equal lengths, so the size stays 640; a text longer than its field would run into the
    // next one, so callers pass only texts that fit.
    std::string record(640, '\0');
    record.replace(0, name.size(), name);
    record.replace(256, ip.size(), ip);
    record.replace(320, type.size(), type);
    record.replace(352, tag.size(), tag);
    return record;
}

TEST(MainCmdRules, DragBlockHoldsTheCountAndOneRecordPerRow) {
    // The last two values choose the tag: "2800" needs the flag set and a kind above 128. So 1
    // with 129 gives "2800", while 1 with 128 and 0 with 1 give "PU". The blanks and the tab after
    // "Lobby" must be trimmed.
    const std::vector<TDevDragRow> rows = {
        {"Lobby \t ", "127.5.0.1", "QB-2120", 0, 1},
        {"", "2001:db8::5", "", 1, 129},  // columns not shown give empty texts
        {"Yard", "127.5.0.3", "QTH-0384", 1, 128},
    };
    const std::vector<uint8_t> block = BuildDevDragData(rows);
    ASSERT_EQ(block.size(), 4u + 3 * 640);
    // The length 4 is given because the count, 3 as a little-endian 32-bit number, contains zero
    // bytes at which a plain literal would end.
    const std::string expected =
        std::string("\x03\x00\x00\x00", 4) + Record("Lobby", "127.5.0.1", "QB-2120", "PU") +
        Record("", "2001:db8::5", "", "2800") + Record("Yard", "127.5.0.3", "QTH-0384", "PU");
    EXPECT_EQ(std::string(block.begin(), block.end()), expected);
    // No rows still give a block: the four bytes of a zero count.
    EXPECT_EQ(BuildDevDragData({}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(MainCmdRules, DragTextsAreCutToTheirFieldOnACharacterBoundary) {
    // 31 bytes fit the type field before its terminator; the last character would straddle it.
    const std::string type = std::string(29, 'T') + "\xE9\x97\xA8";  // 29 + a 3-byte character
    // Longer than its 256-byte field, as the 70-character address is for its 64 bytes; 255 and 63
    // characters remain, each followed by a zero.
    const std::string name(300, 'n');
    const std::vector<TDevDragRow> rows = {{name, std::string(70, '1'), type, 0, 0}};
    const std::vector<uint8_t> block = BuildDevDragData(rows);
    ASSERT_EQ(block.size(), 644u);
    const char* record = reinterpret_cast<const char*>(block.data()) + 4;
    // Each comparison spans the whole field, terminator included, so a text running over into its
    // neighbour would show.
    EXPECT_EQ(std::string(record, 256), std::string(255, 'n') + '\0');
    EXPECT_EQ(std::string(record + 256, 64), std::string(63, '1') + '\0');
    // The character is dropped whole: 29 letters and three zeros, not two stray bytes of it before
    // the terminator.
    EXPECT_EQ(std::string(record + 320, 32), std::string(29, 'T') + std::string(3, '\0'));
}

}  // namespace
