// The IPv6 network parameter dialog against simulated devices, driven through its controls:
// every refused entry with its message and nothing sent, link-local addresses recognised by
// their value whatever their spelling, a change the device takes and the next search finds,
// DHCP and an unchanged address sent without a probe, and a wrong password shown.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include <cstring>
#include <string>
#include <vector>

#include "netdlg_fixture.h"
#include "support/packed_field.h"

namespace netdlg {
namespace {

using D6 = CDlgNetIpv6Param;

// The cases share one journal, one box list and one probe list, so the checks after the loop cover
// all of them at once: a command sent in any case would break the zero counts there.
TEST_F(NetDlgTest, RefusedIpv6EntriesShowTheirMessageAndSendNothing) {
    struct Case {
        const char* name;
        std::string addr;
        std::string prefix;
        std::string gateway;
        // Key of the expected message, looked up through W().Text. The key "noempty" also decides
        // the expected icon.
        const char* key;
        // Defaults to true so that a row may leave it out; the first row alone sets it to false.
        bool password = true;
    };
    // 11 characters of a valid address plus 117 blanks make 128.
    const std::string longAddr = "2001:db8::1" + std::string(117, ' ');  // 128 bytes
    // Each row spoils one entry and keeps the others acceptable, so the message can come from that
    // entry alone. The prefixes 2 and 128 lie just outside the range whose ends, 3 and 127, a
    // later test sends. Link-local is fe80::/10: febf::1 shares its top ten bits with fe80::1 and
    // must be refused too. The last two rows must stay in this order, because the probe list is
    // compared in order.
    const Case cases[] = {
        {"empty password", "2001:db8::1:77", "64", "2001:db8::1", "noempty", false},
        {"empty address", "", "64", "2001:db8::1", "iperror"},
        {"not an address", "2001:db8::g", "64", "2001:db8::1", "iperror"},
        {"two gaps", "1::2::3", "64", "2001:db8::1", "iperror"},
        {"dotted IPv4 ending", "::ffff:127.3.0.1", "64", "2001:db8::1", "iperror"},
        {"zone", "2001:db8::1:77%3", "64", "2001:db8::1", "iperror"},
        {"unspecified", "::", "64", "2001:db8::1", "iperror"},
        {"multicast", "ff02::1", "64", "2001:db8::1", "iperror"},
        {"longer than its field", longAddr, "64", "2001:db8::1", "iperror"},
        {"empty gateway", "2001:db8::1:77", "64", "", "gatewayerror"},
        {"bad gateway", "2001:db8::1:77", "64", "2001:db8:::1", "gatewayerror"},
        {"prefix 2", "2001:db8::1:77", "2", "2001:db8::1", "ipsubnet"},
        {"prefix 128", "2001:db8::1:77", "128", "2001:db8::1", "ipsubnet"},
        {"prefix of four characters", "2001:db8::1:77", "0064", "2001:db8::1", "ipsubnet"},
        {"prefix not a number", "2001:db8::1:77", "6a", "2001:db8::1", "ipsubnet"},
        {"empty prefix", "2001:db8::1:77", "", "2001:db8::1", "ipsubnet"},
        {"link-local", "fe80::1", "64", "2001:db8::1", "ipv6error"},
        {"link-local in capitals", "FE80::1", "64", "2001:db8::1", "ipv6error"},
        {"link-local written longer", "fe80:0:0:0:0:0:0:9", "64", "2001:db8::1", "ipv6error"},
        {"link-local beyond fe80", "febf::1", "64", "2001:db8::1", "ipv6error"},
        {"address of a listed device", "2001:db8::106", "64", "2001:db8::1", "sameIP"},
        {"address that answers the probe", "2001:db8::1:77", "64", "2001:db8::1", "sameIP"},
    };
    // The other "sameIP" address, 2001:db8::106, is not put here, so its refusal has to come from
    // the device list and not from an answered probe.
    W().answering = {"2001:db8::1:77"};
    W().server->ClearJournal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dlg = W().Open<CDlgNetIpv6Param>(kV6, true);
        ASSERT_NE(dlg, nullptr);
        if (c.password) {
            W().EnterPassword();
        }
        W().SetText(D6::IDC_IPV6, QString::fromStdString(c.addr));
        W().SetText(D6::IDC_PREFIX, QString::fromStdString(c.prefix));
        W().SetText(D6::IDC_GATEWAY6, QString::fromStdString(c.gateway));
        // Boxes pile up over the cases, so each case counts from the number already there.
        const size_t seen = W().boxes.size();
        W().Click(1);
        // A refusal is shown within the click itself, so there is no waiting here, unlike for a
        // device's answer.
        ASSERT_EQ(W().boxes.size(), seen + 1);
        EXPECT_EQ(W().boxes.back().text, W().Text(c.key));
        // Without this, a key missing from the language file could give an empty text on both
        // sides and still compare equal.
        EXPECT_FALSE(W().boxes.back().text.isEmpty());
        // The mask leaves the icon bits and drops the button bits. The password message carries no
        // icon.
        EXPECT_EQ(W().boxes.back().type & compat::MB_ICONMASK,
                  std::string(c.key) == "noempty" ? 0u : compat::MB_ICONWARNING);
        EXPECT_TRUE(dlg->isVisible());
    }
    // Pending events are handled first, so that a command still on its way would be counted.
    QApplication::processEvents();
    EXPECT_EQ(W().CommandsReceived(), 0u);
    EXPECT_EQ(W().server->Device(kV6)->effects.executed[ostrawick::wire::kCmdNetPrm], 0u);
    // The probe comes after the other checks: addresses refused for their form, prefix, gateway or
    // link-local range never reach it. The 1 goes with IPv6 probes; the IPv4 tests expect 0.
    const std::vector<std::pair<std::string, int>> probed = {{"2001:db8::106", 1},
                                                             {"2001:db8::1:77", 1}};
    EXPECT_EQ(W().probes, probed);
}

TEST_F(NetDlgTest, AnIpv6ChangeMovesTheDeviceAndTheNextSearchFindsIt) {
    auto* dlg = W().Open<CDlgNetIpv6Param>(kV6, true);
    ASSERT_NE(dlg, nullptr);
    // The dialog writes the reported address with all eight groups and no "::", so the text must
    // be compared in that form.
    EXPECT_EQ(W().Ctrl<QLineEdit>(D6::IDC_IPV6)->text(), "2001:db8:0:0:0:0:0:105");
    EXPECT_EQ(W().Ctrl<QLineEdit>(D6::IDC_PREFIX)->text(), "64");
    EXPECT_EQ(W().Ctrl<QLineEdit>(D6::IDC_GATEWAY6)->text(), "2001:db8:0:0:0:0:0:1");
    EXPECT_TRUE(W().Ctrl<QRadioButton>(D6::IDC_DHCP_OFF)->isChecked());

    W().EnterPassword();
    W().SetText(D6::IDC_IPV6, "2001:DB8::1:99");
    W().SetText(D6::IDC_PREFIX, "120");
    // The gateway has to move with the prefix. With 120 bits the first 15 bytes must agree:
    // 2001:db8::1:99 and 2001:db8::1:1 differ in the last byte only, while the reported gateway
    // 2001:db8::1 already differs in byte 13.
    W().SetText(D6::IDC_GATEWAY6, "2001:db8::1:1");
    W().Click(1);
    // The "::" stands for four zero groups, bytes 4 to 11; group 1 gives bytes 12 and 13, group 99
    // gives bytes 14 and 15.
    const uint8_t expected[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x99};
    EXPECT_EQ(0, std::memcmp(dlg->Ipv6().abyAddr, expected, 16));
    EXPECT_EQ(dlg->Ipv6().byIpv6Mode, 1);
    // EXPECT_EQ takes its arguments by reference, which a packed field may not allow, so Copy
    // hands it a value.
    EXPECT_EQ(Copy(dlg->Ipv6().dwPrefix), 120u);

    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The probe gets the text as typed, capitals included, not the form the dialog shows.
    const std::vector<std::pair<std::string, int>> probed = {{"2001:DB8::1:99", 1}};
    EXPECT_EQ(W().probes, probed);

    const devsim::DeviceProfile now = W().Now(kV6);
    EXPECT_EQ(0, std::memcmp(now.ipv6.data(), expected, 16));
    EXPECT_EQ(now.ipv6Prefix, 120u);
    EXPECT_EQ(now.ipv6Gateway[13], 1);
    EXPECT_EQ(now.ipv6Gateway[15], 1);
    // Only the IPv6 row left the list.
    EXPECT_EQ(W().Listed(kV6, true), nullptr);
    // The device has a row for each family, and the IPv4 row must survive the change.
    EXPECT_NE(W().Listed(kV6, false), nullptr);

    ASSERT_TRUE(W().Search());
    const TDevItem* found = W().Listed(kV6, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(0, std::memcmp(found->tIpv6.abyAddr, expected, 16));
}

TEST_F(NetDlgTest, Ipv6DhcpAndAnUnchangedAddressAreNotProbed) {
    auto* dlg = W().Open<CDlgNetIpv6Param>(kV6, true);
    ASSERT_NE(dlg, nullptr);
    W().EnterPassword();
    W().Click(D6::IDC_DHCP_ON);
    EXPECT_FALSE(W().Ctrl(D6::IDC_IPV6)->isEnabled());
    // The text is set although the field is disabled. It would be refused as an address, so the
    // success below shows that DHCP skips the address checks.
    W().SetText(D6::IDC_IPV6, "not checked");
    W().Click(1);
    EXPECT_EQ(dlg->Ipv6().byDhcp, 1);
    // The address fields keep what the device reported.
    EXPECT_EQ(0, std::memcmp(dlg->Ipv6().abyAddr, W().profiles[kV6].ipv6.data(), 16));
    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(W().Now(kV6).ipv6Dhcp, 1);

    // The other device, its address unchanged: each accepted prefix length goes out without a
    // probe (no gateway, so the device takes any prefix).
    for (const char* prefix : {"3", "64", "127"}) {
        SCOPED_TRACE(prefix);
        // The DHCP answer is already in the list, so the first round starts from one box.
        const size_t seen = W().boxes.size();
        ASSERT_NE(W().Open<CDlgNetIpv6Param>(kV6Neighbour, true), nullptr);
        W().EnterPassword();
        W().SetText(D6::IDC_PREFIX, prefix);
        // The unspecified address is accepted as "no gateway", whereas an empty gateway field is
        // refused.
        W().SetText(D6::IDC_GATEWAY6, "::");
        W().Click(1);
        ASSERT_TRUE(W().WaitForBox(seen));
        EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
        EXPECT_EQ(W().Now(kV6Neighbour).ipv6Prefix, static_cast<uint32_t>(std::stoi(prefix)));
        // An accepted change takes the row off the list, and the next round needs it back to open
        // the dialog.
        ASSERT_TRUE(W().Search());
    }
    EXPECT_TRUE(W().probes.empty());
}

TEST_F(NetDlgTest, AWrongIpv6PasswordIsAnsweredNine) {
    auto* dlg = W().Open<CDlgNetIpv6Param>(kV6, true);
    ASSERT_NE(dlg, nullptr);
    W().EnterPassword("wrong");
    W().SetText(D6::IDC_IPV6, "2001:db8::1:98");
    W().Click(1);
    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(9)));
    EXPECT_TRUE(dlg->isVisible());
    // The refused change must leave the device's address as it was, and its row must stay so that
    // the user can try again.
    EXPECT_EQ(0, std::memcmp(W().Now(kV6).ipv6.data(), W().profiles[kV6].ipv6.data(), 16));
    EXPECT_NE(W().Listed(kV6, true), nullptr);
}

}  // namespace
}  // namespace netdlg
