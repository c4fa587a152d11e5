// The device fixture reader, the generator and the records a device reports.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "devsim/device_fixture.h"
#include "devsim/device_profile.h"
#include "ostrawick/address_text.h"

namespace {

using devsim::DeviceProfile;

// The sample file is read once and its three devices are checked by position, so their order in
// devices.ini matters: lobby first, then yard, then gate. Adding, removing or moving a device
// there breaks the count or the indexes used here and in the record test.
TEST(DeviceFixture, ReadsTheSampleFile) {
    std::string error;
    // The path is joined from two adjacent string literals, so the macro has to expand to a quoted
    // string.
    const auto devices = devsim::ReadDeviceFixture(DEVSIM_FIXTURE_DIR "/devices.ini", &error);
    // The ASSERT forms end the test here, because the lines below dereference the optional and
    // index into the vector.
    ASSERT_TRUE(devices.has_value()) << error;
    ASSERT_EQ(devices->size(), 3u);

    const DeviceProfile& lobby = (*devices)[0];
    EXPECT_EQ(lobby.label, "lobby");
    EXPECT_EQ(MacToText(lobby.mac.data()), "00-1A-2B-3C-4D-01");
    // Addresses are held as host-order numbers with the first octet highest: 0x7F00000B is
    // 127.0.0.11.
    EXPECT_EQ(lobby.ip, 0x7F00000Bu);
    EXPECT_EQ(lobby.mask, 0xFFFFFF00u);
    EXPECT_EQ(lobby.gateway, 0x7F000001u);
    EXPECT_EQ(lobby.model, "VYK-IPC2120");
    EXPECT_EQ(lobby.version, "7.1.3.1");
    EXPECT_EQ(lobby.serial, "SN00000011");
    EXPECT_TRUE(lobby.activated);
    EXPECT_EQ(lobby.password, "Lobby-pass-1");
    EXPECT_EQ(lobby.mail, "lobby@example.com");
    // A recovery key is written as 64 hexadecimal digits, which is 32 bytes, so index 15 is the
    // end of its first half and not its last byte.
    EXPECT_EQ(lobby.recoveryKey[0], 0x00);
    EXPECT_EQ(lobby.recoveryKey[15], 0xFF);
    EXPECT_EQ(lobby.securityCode, "482913");
    EXPECT_TRUE(lobby.abilityValid);
    EXPECT_EQ(lobby.ability, DEV_ABILITY_REBOOT | DEV_ABILITY_UPGRADE);
    EXPECT_EQ(lobby.extMark, DEV_EXT_MARK);
    EXPECT_EQ(lobby.upgradeId, "HW0001");
    EXPECT_EQ(lobby.upgradeTimeSec, 600u);
    EXPECT_EQ(lobby.runTimeSec, 3600u);
    EXPECT_FALSE(lobby.hasIpv6);

    const DeviceProfile& yard = (*devices)[1];
    // This device has no model text and is described by its numeric type code instead; the record
    // test relies on that.
    EXPECT_TRUE(yard.model.empty());
    EXPECT_EQ(yard.typeCode, 0x00020003u);
    EXPECT_FALSE(yard.activated);
    EXPECT_EQ(yard.ability, DEV_ABILITY_UPGRADE);

    const DeviceProfile& gate = (*devices)[2];
    EXPECT_TRUE(gate.hasIpv6);
    uint8_t expected[16];
    // inet_pton writes the 16 bytes in network order, the same layout the profile keeps, so a
    // plain memcmp is enough.
    inet_pton(AF_INET6, "2001:db8::13", expected);
    EXPECT_EQ(std::memcmp(gate.ipv6.data(), expected, 16), 0);
    EXPECT_EQ(gate.ipv6Prefix, 64u);
    EXPECT_EQ(gate.extMark, 0);
    EXPECT_FALSE(gate.abilityValid);
}

// Each text carries one fault and has to yield exactly the expected message, line number included.
// A fault in a single value is mostly reported at its own line, while one that concerns the device
// as a whole, such as a missing or repeated mac or a gateway outside the subnet, is reported at
// its section header.
TEST(DeviceFixture, RefusesFaultsNamingTheLine) {
    const std::string head = "[d]\nmac = 00-11-22-33-44-55\n";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {head + "ip = 192.168.1.64\n",
         "line 1: ip 192.168.1.64 refused: simulated devices live on loopback (127.0.0.0/8), "
         "last octet 1 to 254"},
        {head + "ip = 127.0.0.255\n",
         "line 1: ip 127.0.0.255 refused: simulated devices live on loopback (127.0.0.0/8), "
         "last octet 1 to 254"},
        {"[d]\nmac = 00-11-22-33-44\nip = 127.0.0.2\n",
         "line 2: mac 00-11-22-33-44 is not six "
         "hexadecimal bytes"},
        {head, "line 1: device [d] needs mac and ip"},
        {head + "ip = 127.0.0.2\n[e]\nmac = 00-11-22-33-44-55\nip = 127.0.0.3\n",
         "line 4: mac 00-11-22-33-44-55 is listed twice"},
        {head + "ip = 127.0.0.2\n[e]\nmac = 00-11-22-33-44-56\nip = 127.0.0.2\n",
         "line 4: ip 127.0.0.2 is listed twice"},
        {head + "ip = 127.0.0.2\nrecovery_key = 0011\n",
         "line 4: recovery_key is 64 hexadecimal digits"},
        {head + "ip = 127.0.0.2\ncolour = red\n", "line 4: unknown key colour"},
        {head + "ip = 127.0.0.2\nserial = 123456789012\n", "line 4: serial longer than 11 bytes"},
        {head + "ip = 127.0.0.2\nmask = 255.0.255.0\n",
         "line 1: mask 255.0.255.0 is not a subnet mask"},
        {head + "ip = 127.0.0.2\nmask = 255.255.255.0\ngateway = 127.0.1.1\n",
         "line 1: gateway 127.0.1.1 does not suit ip and mask"},
        {head + "ip = 127.0.0.2\nactivated = maybe\n", "line 4: activated is yes or no"},
        {head + "ip = 127.0.0.2\nmodel_kind = 0\n", "line 4: model_kind is 1 to 255"},
        {"mac = 00-11-22-33-44-55\n", "line 1: a key outside of a [device] section"},
        {"# devices\n[d\n", "line 2: a section header is written [name]"},
        {"[ ]\n", "line 1: a section header is written [name]"},
        {head + "ip 127.0.0.2\n", "line 3: expected key = value"},
        {"# nothing\n", "the fixture lists no device"},
        {head + "ip = 127.0.0.2\nfault_no_answer = often\n",
         "line 4: fault_no_answer is yes or no"},
        {head + "ip = 127.0.0.2\nfault_cut_after = -5\n",
         "line 4: fault_cut_after -5 is not a number up to 18446744073709551615"},
        {head + "ip = 127.0.0.2\nfault_gremlins = yes\n", "line 4: unknown key fault_gremlins"},
    };
    for (const auto& c : cases) {
        // A fresh string for every case keeps a message left by the previous one from satisfying
        // the comparison.
        std::string error;
        EXPECT_FALSE(devsim::ParseDeviceFixture(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(DeviceFixture, ReadsADevicesOwnFaultKnobs) {
    std::string error;
    const auto devices = devsim::ParseDeviceFixture(
        "[plain]\nmac = 00-11-22-33-44-55\nip = 127.0.0.2\n"
        "[faulty]\nmac = 00-11-22-33-44-56\nip = 127.0.0.3\n"
        "fault_no_answer = yes\nfault_wrong_password = yes\nfault_fetch_refused = yes\n"
        "fault_never_returns = yes\nfault_answer_code = 11\nfault_result = 2\n"
        "fault_cut_after = 0x10000\n",
        &error);
    ASSERT_TRUE(devices.has_value()) << error;
    // A device without fault keys has no fault set at all, which differs from having one with
    // every knob off.
    EXPECT_FALSE((*devices)[0].faults.has_value());
    ASSERT_TRUE((*devices)[1].faults.has_value());
    // The reference points into the vector, so devices has to outlive it.
    const devsim::DiscoveryFaults& f = *(*devices)[1].faults;
    EXPECT_TRUE(f.ignorePackageCommand);
    EXPECT_TRUE(f.wrongPassword);
    EXPECT_TRUE(f.fetch.wrongFtpPassword);
    EXPECT_TRUE(f.neverReturns);
    EXPECT_EQ(f.packageAnswerCode, 11u);
    EXPECT_EQ(f.resultValue, 2u);
    // Numbers may be written in hexadecimal with a 0x prefix; 0x10000 is 65536.
    EXPECT_EQ(f.fetch.cutAfterBytes, 0x10000u);
    // A knob the section does not mention keeps its default, even when others are set.
    EXPECT_FALSE(f.holdReboot);
}

TEST(DeviceFixture, TextsThatFillTheirFieldHaveNoTerminator) {
    std::string error;
    const std::string name(99, 'n');
    const auto devices = devsim::ParseDeviceFixture(
        "[d]\nmac = 00-11-22-33-44-55\nip = 127.0.0.2\nserial = 12345678901\nname = " + name + "\n",
        &error);
    ASSERT_TRUE(devices.has_value()) << error;
    const TDevItem item = devsim::MakeDevItem(devices->front(), 5, false);
    // The length is given explicitly because a full field has no zero byte to stop at; reading it
    // as a C string would run on into the next field.
    EXPECT_EQ(std::string(item.szDevName, 99), name);
    EXPECT_EQ(std::string(item.szSerial, 11), "12345678901");
    EXPECT_EQ(item.szModel[0], '\0');  // the byte after the serial is not the serial's
    EXPECT_EQ(FieldText(item.szDevKey), "00-11-22-33-44-55:ipv4");
}

TEST(DeviceRecord, CarriesTheDeviceAndItsIpv6Record) {
    std::string error;
    const auto devices = devsim::ReadDeviceFixture(DEVSIM_FIXTURE_DIR "/devices.ini", &error);
    ASSERT_TRUE(devices.has_value()) << error;
    const DeviceProfile& gate = (*devices)[2];

    // The second argument ends up as the run time, and the third chooses between the IPv4 and the
    // IPv6 record of the same device. The key's suffix tells the two apart although the MAC is the
    // same.
    const TDevItem v4 = devsim::MakeDevItem(gate, 7300, false);
    EXPECT_EQ(std::memcmp(v4.tMac.abyMac, gate.mac.data(), 6), 0);
    // The unary plus makes a temporary value, so the macro binds its reference to that and not to
    // the record's field. It also promotes byte fields to int, which makes a failure print a
    // number and not a character.
    EXPECT_EQ(+v4.dwIp, 0x7F00000Du);
    EXPECT_EQ(+v4.dwRunTime, 7300u);
    EXPECT_EQ(+v4.byModelKind, 1);
    EXPECT_EQ(FieldText(v4.szModel), "NVR-3208");
    EXPECT_EQ(FieldText(v4.szProtoVer), "2.0.0.0");
    EXPECT_EQ(+v4.wActState, DEV_ACT_ACTIVATED);
    EXPECT_EQ(+v4.tIpv6.byIpv6Mode, 0);
    EXPECT_EQ(FieldText(v4.szDevKey), "00-1A-2B-3C-4D-03:ipv4");
    EXPECT_EQ(+v4.dwPwdSaved, 0);
    EXPECT_EQ(v4.szPwd[0], '\0');  // the password never goes into a record

    const TDevItem v6 = devsim::MakeDevItem(gate, 7300, true);
    EXPECT_EQ(+v6.tIpv6.byIpv6Mode, 1);
    EXPECT_EQ(std::memcmp(v6.tIpv6.abyAddr, gate.ipv6.data(), 16), 0);
    EXPECT_EQ(v6.tIpv6.abyLinkLocal[0], 0xFE);
    EXPECT_EQ(v6.tIpv6.abyLinkLocal[1], 0x80);
    EXPECT_EQ(FieldText(v6.szDevKey), "00-1A-2B-3C-4D-03:ipv6");

    // A model kind above 128 (a device dragged with its own tag) comes with the model text only.
    DeviceProfile kind = gate;
    kind.modelKind = 200;
    // The copy still has the model text of gate here, so 200 goes through; once the text is
    // cleared below, the same kind is reported as 0.
    EXPECT_EQ(+devsim::MakeDevItem(kind, 0, false).byModelKind, 200);
    kind.model.clear();
    EXPECT_EQ(+devsim::MakeDevItem(kind, 0, false).byModelKind, 0);

    const TDevItem yard = devsim::MakeDevItem((*devices)[1], 0, false);
    EXPECT_EQ(+yard.byModelKind, 0);
    EXPECT_EQ(+yard.dwDevType, 0x00020003u);
    EXPECT_EQ(+yard.wActState, DEV_ACT_NOT_ACTIVATED);
    EXPECT_EQ(+yard.dwAbilityValid, 1u);
    EXPECT_EQ(+yard.wExtMark, DEV_EXT_MARK);
}

TEST(DeviceGenerator, MakesDistinctLoopbackDevices) {
    devsim::GenerateOptions options;
    // 600 devices need more than two blocks of 254 usable last octets, so the run crosses block
    // boundaries twice.
    options.count = 600;
    options.ipv6Every = 100;
    const auto devices = devsim::GenerateDevices(options);
    ASSERT_EQ(devices.size(), 600u);
    // Sets drop duplicates, so a size equal to the device count proves that no value repeats.
    std::set<devsim::MacAddress> macs;
    std::set<uint32_t> ips;
    size_t inactive = 0;
    size_t withIpv6 = 0;
    for (const DeviceProfile& d : devices) {
        macs.insert(d.mac);
        ips.insert(d.ip);
        EXPECT_TRUE(devsim::IsLoopbackIpv4(d.ip));
        EXPECT_NE(d.ip & 0xFF, 0u);
        EXPECT_NE(d.ip & 0xFF, 0xFFu);
        EXPECT_TRUE(devsim::IsValidGatewayFor(d.ip, d.mask, d.gateway));
        inactive += d.activated ? 0 : 1;
        withIpv6 += d.hasIpv6 ? 1 : 0;
        // A password is present exactly when the device is activated.
        EXPECT_EQ(d.password.empty(), !d.activated);
    }
    EXPECT_EQ(macs.size(), 600u);
    EXPECT_EQ(ips.size(), 600u);
    // One device in ten is left inactive, index 9 being one of them, and one in 100 has IPv6: 600
    // / 10 = 60 and 600 / 100 = 6.
    EXPECT_EQ(inactive, 60u);
    EXPECT_EQ(withIpv6, 6u);
    EXPECT_EQ(devices[9].activated, false);
    EXPECT_EQ(devices[4].extMark, 0);
    EXPECT_EQ(devices[3].extMark, DEV_EXT_MARK);
    EXPECT_EQ(devices[254].ip, 0x7F010101u);  // 127.1.0.255 and 127.1.1.0 skipped
}

}  // namespace
