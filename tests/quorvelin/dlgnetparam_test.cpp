// The IPv4 network parameter dialog against simulated devices, driven through its controls:
// every refused entry with its message, icon and focus and nothing sent; a change that moves
// the device, which the next search finds at its new address; the probe asked only for a
// changed address; the answers it ignores, shows or ends on; the controls a device's kind
// allows; and the main window's Modify Network button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstring>
#include <string>

#include "netdlg_fixture.h"
#include "support/packed_field.h"
#include "quorvelinapp.h"

namespace netdlg {
namespace {

using D = CDlgNetParam;

// One entry of the dialog changed from what the device reports.
struct Entry {
    // Control whose text is replaced; controls not named keep what the device reported.
    int id;
    // Not owned. The text must outlive the case table, which is why longDomain is declared before
    // it.
    const char* text;
};

TEST_F(NetDlgTest, RefusedEntriesShowTheirMessageAndSendNothing) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        // The order matters: IDC_PLATFORM comes first because the other platform controls stay
        // disabled until it is ticked, and the port needs IDC_LOAD_BALANCE on top of that.
        std::vector<int> clicks;  // controls clicked before OK, in order
        const char* key;
        bool warning;
        // Control expected to have the focus after the refusal, so that the user can correct the
        // entry there.
        int focus;  // 0: the focus is not moved
    };
    // 57 letters and the 8 characters of ".example" make 65.
    const std::string longDomain = std::string(57, 'a') + ".example";  // 65 bytes
    const Case cases[] = {
        {"empty password", {}, {}, "noempty", false, 0},
        {"first octet 0", {{D::IDC_IP, "0.3.0.9"}}, {}, "iperror", true, D::IDC_IP},
        {"multicast", {{D::IDC_IP, "224.3.0.9"}}, {}, "iperror", true, D::IDC_IP},
        {"host part zero",
         {{D::IDC_IP, "10.1.2.0"}, {D::IDC_MASK, "255.255.255.0"}, {D::IDC_GATEWAY, ""}},
         {},
         "iperror",
         true,
         D::IDC_IP},
        {"host part all ones",
         {{D::IDC_IP, "10.1.2.255"}, {D::IDC_MASK, "255.255.255.0"}, {D::IDC_GATEWAY, ""}},
         {},
         "iperror",
         true,
         D::IDC_IP},
        {"mask with a gap", {{D::IDC_MASK, "255.0.255.0"}}, {}, "ipsubnet", true, D::IDC_MASK},
        {"mask of all ones", {{D::IDC_MASK, "255.255.255.255"}}, {}, "iperror", true, D::IDC_IP},
        {"gateway in another subnet", {{D::IDC_GATEWAY, "127.4.0.1"}}, {}, "ipgateway", false, 0},
        {"address of a listed device", {{D::IDC_IP, "127.3.0.2"}}, {}, "sameIP", true, 0},
        {"address that answers the probe", {{D::IDC_IP, "127.3.0.77"}}, {}, "sameIP", true, 0},
        {"blank platform address",
         {{D::IDC_PLAT_IP, ""}},
         {D::IDC_PLATFORM},
         "platerror",
         true,
         D::IDC_PLAT_IP},
        {"platform address 0.0.0.1",
         {{D::IDC_PLAT_IP, "0.0.0.1"}},
         {D::IDC_PLATFORM},
         "platerror",
         true,
         D::IDC_PLAT_IP},
        {"port 0",
         {{D::IDC_PORT, "0"}},
         {D::IDC_PLATFORM, D::IDC_LOAD_BALANCE},
         "regporterror",
         true,
         D::IDC_PORT},
        {"port 65536",
         {{D::IDC_PORT, "65536"}},
         {D::IDC_PLATFORM, D::IDC_LOAD_BALANCE},
         "regporterror",
         true,
         D::IDC_PORT},
        {"port 123456",
         {{D::IDC_PORT, "123456"}},
         {D::IDC_PLATFORM, D::IDC_LOAD_BALANCE},
         "regporterror",
         true,
         D::IDC_PORT},
        {"port not a number",
         {{D::IDC_PORT, "70a"}},
         {D::IDC_PLATFORM, D::IDC_LOAD_BALANCE},
         "regporterror",
         true,
         D::IDC_PORT},
        {"empty port",
         {{D::IDC_PORT, ""}},
         {D::IDC_PLATFORM, D::IDC_LOAD_BALANCE},
         "regporterror",
         true,
         D::IDC_PORT},
        {"domain that is no host name",
         {{D::IDC_PLAT_DOMAIN, "not a host"}},
         {D::IDC_PLATFORM, D::IDC_PLAT_BY_DOMAIN},
         "domianerror",
         true,
         0},
        {"domain longer than its field",
         {{D::IDC_PLAT_DOMAIN, longDomain.c_str()}},
         {D::IDC_PLATFORM, D::IDC_PLAT_BY_DOMAIN},
         "domaintoolong",
         true,
         D::IDC_PLAT_DOMAIN},
    };
    W().answering = {"127.3.0.77"};
    W().server->ClearJournal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dlg = W().Open<CDlgNetParam>(kIpc);
        ASSERT_NE(dlg, nullptr);
        // The password is left empty for the one case that expects its message; any other case
        // would otherwise stop at that check.
        if (std::strcmp(c.key, "noempty") != 0) {
            W().EnterPassword();
        }
        // Switches go first, so that a field is enabled by the time its text is set and can take
        // the focus later.
        for (int id : c.clicks) {
            W().Click(id);
        }
        for (const Entry& e : c.entries) {
            W().SetText(e.id, QString::fromUtf8(e.text));
        }
        const size_t seen = W().boxes.size();
        W().Click(1);
        ASSERT_EQ(W().boxes.size(), seen + 1);
        // A reference into the box list, good until the next box is added; nothing in the rest of
        // the round adds one.
        const compat::MessageBoxCall& box = W().boxes.back();
        EXPECT_EQ(box.text, W().Text(c.key));
        EXPECT_FALSE(box.text.isEmpty());
        // The missing password and the wrong gateway are shown without an icon, the other refusals
        // with a warning.
        EXPECT_EQ(box.type & compat::MB_ICONMASK, c.warning ? compat::MB_ICONWARNING : 0u);
        // A focus of 0 means the case makes no claim about the focus, not that it checks that none
        // was moved.
        if (c.focus != 0) {
            EXPECT_EQ(dlg->focusWidget(), W().Ctrl(c.focus));
        }
        // The dialog stays open and waits; nothing reached any device.
        EXPECT_TRUE(dlg->isVisible());
        // A refusal leaves this flag set although nothing was sent; it is an answer from the
        // device that clears it, as the tests below show.
        EXPECT_TRUE(dlg->IsWaitingForAnswer());
    }
    QApplication::processEvents();
    EXPECT_EQ(W().CommandsReceived(), 0u);
    // Every simulated device is asked, not just kIpc, so a command that went to the wrong one
    // would show too.
    for (size_t dev = 0; dev < kDevCount; ++dev) {
        EXPECT_EQ(W().server->Device(dev)->effects.executed[ostrawick::wire::kCmdNetPrm], 0u);
    }
    // Only the two changed addresses that passed the address checks were probed.
    const std::vector<std::pair<std::string, int>> probed = {{"127.3.0.2", 0}, {"127.3.0.77", 0}};
    // The empty password, the bad masks and the wrong gateway stop before the probe, and the
    // platform cases keep the reported address. The 0 goes with IPv4 probes.
    EXPECT_EQ(W().probes, probed);
}

TEST_F(NetDlgTest, AChangedAddressMovesTheDeviceAndTheNextSearchFindsIt) {
    auto* dlg = W().Open<CDlgNetParam>(kIpc);
    ASSERT_NE(dlg, nullptr);
    // This device asks for a login: the group is shown, with the user name fixed and the password
    // left to enter.
    EXPECT_TRUE(dlg->IsAskLogin());
    EXPECT_TRUE(W().Ctrl(CDlgNetCommon::IDC_GRP_LOGIN)->isVisible());
    EXPECT_EQ(W().Ctrl<QLineEdit>(CDlgNetCommon::IDC_USER)->text(), "admin");
    EXPECT_FALSE(W().Ctrl(CDlgNetCommon::IDC_USER)->isEnabled());
    // What the device reports is shown.
    EXPECT_EQ(W().Ctrl<QLineEdit>(D::IDC_IP)->text(), "127.3.0.1");
    EXPECT_EQ(W().Ctrl<QLineEdit>(D::IDC_MASK)->text(), "255.255.0.0");
    EXPECT_EQ(W().Ctrl<QLineEdit>(D::IDC_GATEWAY)->text(), "127.3.0.254");
    EXPECT_EQ(W().Ctrl<QLineEdit>(D::IDC_PLAT_IP)->text(), "127.9.0.1");
    EXPECT_EQ(W().Ctrl<QLineEdit>(D::IDC_PLAT_DOMAIN)->text(), "reg.example.com");
    EXPECT_EQ(W().Ctrl<QLineEdit>(D::IDC_PORT)->text(), "7000");
    EXPECT_TRUE(W().Ctrl<QRadioButton>(D::IDC_DHCP_OFF)->isChecked());

    W().EnterPassword();
    W().SetText(D::IDC_IP, "127.3.0.200");
    // The platform must be ticked before load balancing, and both before the port can be edited.
    W().Click(D::IDC_PLATFORM);
    W().Click(D::IDC_LOAD_BALANCE);
    W().SetText(D::IDC_PLAT_IP, "127.9.0.2");
    W().SetText(D::IDC_PORT, "7001");
    W().Click(1);

    // The record as it went out.
    const TNetPrmInfo& prm = dlg->NetPrm();
    EXPECT_EQ(Copy(prm.dwFlags), 3u);
    EXPECT_EQ(prm.byNetSel, 1);
    EXPECT_EQ(prm.byDhcp, 0);
    EXPECT_EQ(Copy(prm.dwIp), Ip(127, 3, 0, 200));
    EXPECT_EQ(Copy(prm.dwMask), 0xFFFF0000u);
    EXPECT_EQ(Copy(prm.dwGateway), Ip(127, 3, 0, 254));
    EXPECT_EQ(prm.byPlatAddrType, 0);
    EXPECT_EQ(Copy(prm.dwPlatIp), Ip(127, 9, 0, 2));
    // The domain is sent along even though the platform is given by address, so the device does
    // not lose it.
    EXPECT_STREQ(prm.szPlatDomain, "reg.example.com");
    EXPECT_EQ(Copy(prm.wPlatPort), 7001);
    EXPECT_EQ(prm.byIpv6Mode, 0);
    const auto* raw = reinterpret_cast<const uint8_t*>(&prm);
    EXPECT_EQ(raw[19], 0);
    // The bytes from abyReserved90 to the end of the record must go out as zero, so nothing left
    // over in memory reaches the device. The index in the message names the byte that fails.
    for (size_t i = offsetof(TNetPrmInfo, abyReserved90); i < sizeof(prm); ++i) {
        EXPECT_EQ(raw[i], 0) << i;
    }

    // The argument is the number of boxes already shown: 0 waits for the first, 1 for the second.
    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(W().boxes.back().type & compat::MB_ICONMASK, 0u);
    // The dialog object can still be read after it has closed, so its result and flags are checked
    // here.
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->IsWaitingForAnswer());
    const std::vector<std::pair<std::string, int>> probed = {{"127.3.0.200", 0}};
    EXPECT_EQ(W().probes, probed);

    // The device took the parameters; the list no longer shows it.
    const devsim::DeviceProfile now = W().Now(kIpc);
    EXPECT_EQ(now.ip, Ip(127, 3, 0, 200));
    EXPECT_EQ(now.platIp, Ip(127, 9, 0, 2));
    EXPECT_EQ(now.platPort, 7001);
    EXPECT_EQ(W().Listed(kIpc), nullptr);
    // Exactly one row goes, so no neighbour was dropped with it.
    EXPECT_EQ(W().Rows(), kRows - 1);

    ASSERT_TRUE(W().Search());
    // The device is looked up by its profile index, not by its address, so the same device must
    // come back with the new address.
    const TDevItem* found = W().Listed(kIpc);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->dwIp, Ip(127, 3, 0, 200));
}

TEST_F(NetDlgTest, DhcpAndAnUnchangedAddressAreNotProbed) {
    // DHCP: no address checks, the record carries DHCP and no addresses.
    auto* dlg = W().Open<CDlgNetParam>(kIpc);
    ASSERT_NE(dlg, nullptr);
    W().EnterPassword();
    W().Click(D::IDC_DHCP_ON);
    EXPECT_FALSE(W().Ctrl(D::IDC_IP)->isEnabled());
    // The switch back to a fixed address must stay usable, or DHCP could not be undone.
    EXPECT_TRUE(W().Ctrl(D::IDC_DHCP_OFF)->isEnabled());
    W().SetText(D::IDC_IP, "0.0.0.0");  // would be refused with a fixed address
    W().Click(1);
    EXPECT_EQ(dlg->NetPrm().byDhcp, 1);
    // Unlike the IPv6 record, which keeps the reported addresses, this one carries zeros under
    // DHCP.
    EXPECT_EQ(Copy(dlg->NetPrm().dwIp), 0u);
    EXPECT_EQ(Copy(dlg->NetPrm().dwMask), 0u);
    EXPECT_EQ(Copy(dlg->NetPrm().dwGateway), 0u);
    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(W().Now(kIpc).dhcp, 1);
    // The zeros sent with DHCP must not overwrite the address the simulated device holds.
    EXPECT_EQ(W().Now(kIpc).ip, W().profiles[kIpc].ip);

    // An unchanged address with another gateway: sent without a probe.
    dlg = W().Open<CDlgNetParam>(kNeighbour);
    ASSERT_NE(dlg, nullptr);
    W().EnterPassword();
    W().SetText(D::IDC_GATEWAY, "127.3.0.253");
    W().Click(1);
    // The DHCP answer above was the first box, so this one is the second.
    ASSERT_TRUE(W().WaitForBox(1));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(W().Now(kNeighbour).gateway, Ip(127, 3, 0, 253));
    // Checked once at the end, it covers both the DHCP change and the unchanged address.
    EXPECT_TRUE(W().probes.empty());
}

TEST_F(NetDlgTest, AcceptedPortsGoOut) {
    // Both ends of the accepted range and the reported default; 0 and 65536, just outside, are
    // among the refused entries.
    for (const char* port : {"1", "7000", "65535"}) {
        SCOPED_TRACE(port);
        const size_t seen = W().boxes.size();
        auto* dlg = W().Open<CDlgNetParam>(kNeighbour);
        ASSERT_NE(dlg, nullptr);
        W().EnterPassword();
        W().Click(D::IDC_PLATFORM);
        // Without load balancing the port field stays disabled.
        W().Click(D::IDC_LOAD_BALANCE);
        W().SetText(D::IDC_PORT, port);
        W().Click(1);
        ASSERT_TRUE(W().WaitForBox(seen));
        EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
        // The number is read back from the device, so a port cut short or sent in the wrong byte
        // order would show: 7000 is 0x1B58 and swapped would be 0x581B.
        EXPECT_EQ(W().Now(kNeighbour).platPort, std::stoi(port));
        // The device left the list; a search brings it back for the next round.
        ASSERT_TRUE(W().Search());
    }
}

TEST_F(NetDlgTest, AWrongPasswordIsAnsweredNineAndTheDialogStaysOpen) {
    auto* dlg = W().Open<CDlgNetParam>(kIpc);
    ASSERT_NE(dlg, nullptr);
    W().EnterPassword("not-the-password");
    W().SetText(D::IDC_IP, "127.3.0.201");
    W().Click(1);
    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(9)));
    EXPECT_FALSE(W().boxes.back().text.isEmpty());
    EXPECT_TRUE(dlg->isVisible());
    // An answer of failure ends the waiting too, unlike a refused entry, which sends nothing and
    // leaves the dialog waiting.
    EXPECT_FALSE(dlg->IsWaitingForAnswer());
    // The typed address is kept, and the second attempt below relies on it: it enters a new
    // password and nothing else.
    EXPECT_EQ(W().Ctrl<QLineEdit>(D::IDC_IP)->text(), "127.3.0.201");
    EXPECT_EQ(W().Now(kIpc).ip, W().profiles[kIpc].ip);
    EXPECT_NE(W().Listed(kIpc), nullptr);

    // The right password: OK again sends again.
    W().EnterPassword();
    W().Click(1);
    // The failure was the first box, so the success is the second.
    ASSERT_TRUE(W().WaitForBox(1));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(W().Now(kIpc).ip, Ip(127, 3, 0, 201));
}

TEST_F(NetDlgTest, AnAnswerForAnotherDeviceIsIgnored) {
    devsim::DiscoveryFaults silent;
    // The device gets the command but its answer is dropped, so the dialog is held waiting while
    // an answer for another device is slipped in.
    silent.dropAnswers = true;
    W().server->SetDeviceFaults(kIpc, silent);
    auto* dlg = W().Open<CDlgNetParam>(kIpc);
    ASSERT_NE(dlg, nullptr);
    W().EnterPassword();
    W().SetText(D::IDC_IP, "127.3.0.202");
    // Cleared after opening, so that the wait below counts the commands sent by this click and
    // nothing earlier.
    W().server->ClearJournal();
    W().Click(1);
    // Waits until the commands have arrived, so the foreign answer comes when the dialog really
    // has a request out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return W().CommandsReceived() >= 2; }, kWaitMs));

    // A success for the neighbour's MAC: nothing changes.
    TDevAck other{};
    // The rest of the record is zero, which reads as result 0, a success; the MAC alone sets it
    // apart from the answer the dialog waits for.
    std::memcpy(other.tMac.abyMac, W().profiles[kNeighbour].mac.data(), 6);
    // The message carries a pointer to a local variable, so it must be handled before this
    // function returns; processEvents below sees to anything still queued.
    theApp.BroadcastMsg(static_cast<uint16_t>(WM_DEV_NETPRM_ACK), 0,
                        reinterpret_cast<intptr_t>(&other));
    QApplication::processEvents();
    EXPECT_TRUE(W().boxes.empty());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->IsWaitingForAnswer());
    EXPECT_NE(W().Listed(kIpc), nullptr);
    // The neighbour must stay listed too: a success that is ignored may not remove the row of the
    // device it names either.
    EXPECT_NE(W().Listed(kNeighbour), nullptr);

    // The device answers again: its own answer ends the dialog.
    W().server->ClearDeviceFaults(kIpc);
    W().Click(1);
    // Still the first box, because the foreign answer showed none.
    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(W().Listed(kIpc), nullptr);
}

TEST_F(NetDlgTest, APlainDeviceIsSentAdminWithoutPassword) {
    // Opened just for its height, as a measure for the dialog with the login group.
    auto* ext = W().Open<CDlgNetParam>(kIpc);
    ASSERT_NE(ext, nullptr);
    const int extHeight = ext->height();
    auto* dlg = W().Open<CDlgNetParam>(kPlain);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->IsAskLogin());
    EXPECT_FALSE(W().Ctrl(CDlgNetCommon::IDC_GRP_LOGIN)->isVisible());
    // Without the login group the dialog must shrink, not leave a gap where the group would be.
    EXPECT_LT(dlg->height(), extHeight);
    W().SetText(D::IDC_IP, "127.3.0.203");
    // No password is entered, yet OK is not stopped by the "noempty" message, since that check
    // belongs to devices that ask for a login.
    W().Click(1);
    ASSERT_TRUE(W().WaitForBox(0));
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(GetResultText(0)));
    EXPECT_EQ(W().Now(kPlain).ip, Ip(127, 3, 0, 203));
}

TEST_F(NetDlgTest, AProtocolVersionTwoDeviceStaysListed) {
    auto* dlg = W().Open<CDlgNetParam>(kProto2);
    ASSERT_NE(dlg, nullptr);
    W().EnterPassword();
    W().SetText(D::IDC_IP, "127.3.0.204");
    W().Click(1);
    ASSERT_TRUE(W().WaitForBox(0));
    CLangXml batch;
    batch.Load("BatchPro.xml", 1);
    // The success text for this device comes from the BatchPro.xml language file and not from
    // GetResultText(0), so the test loads the same file to compare.
    EXPECT_EQ(W().boxes.back().text, QString::fromStdString(batch.GetText("sucessedSSH")));
    EXPECT_FALSE(W().boxes.back().text.isEmpty());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(W().Now(kProto2).ip, Ip(127, 3, 0, 204));
    // The change is accepted and the dialog closes as usual, but the row stays where other devices
    // lose theirs.
    EXPECT_NE(W().Listed(kProto2), nullptr);
    EXPECT_EQ(W().Rows(), kRows);
}

TEST_F(NetDlgTest, PlatformControlsFollowTheirSwitchesAndTheDevicesKind) {
    W().Open<CDlgNetParam>(kIpc);
    const int platformIds[] = {D::IDC_LOAD_BALANCE, D::IDC_PLAT_BY_IP,  D::IDC_PLAT_BY_DOMAIN,
                               D::IDC_PLAT_IP,      D::IDC_PLAT_DOMAIN, D::IDC_PORT};
    // Looks the control up at each call, so after the second Open below it asks the recorder's
    // dialog and not the first one.
    auto enabled = [&](int id) { return W().Ctrl(id)->isEnabled(); };
    EXPECT_TRUE(enabled(D::IDC_PLATFORM));
    EXPECT_TRUE(enabled(D::IDC_DHCP_ON));
    for (int id : platformIds) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    // Ticked: the platform by address, the port only with load balancing.
    W().Click(D::IDC_PLATFORM);
    EXPECT_TRUE(enabled(D::IDC_PLAT_IP));
    EXPECT_FALSE(enabled(D::IDC_PLAT_DOMAIN));
    EXPECT_FALSE(enabled(D::IDC_PORT));
    W().Click(D::IDC_PLAT_BY_DOMAIN);
    EXPECT_FALSE(enabled(D::IDC_PLAT_IP));
    EXPECT_TRUE(enabled(D::IDC_PLAT_DOMAIN));
    W().Click(D::IDC_LOAD_BALANCE);
    // Load balancing forces the choice back to the address: the domain was chosen a step earlier,
    // and its button is now disabled.
    EXPECT_TRUE(W().Ctrl<QRadioButton>(D::IDC_PLAT_BY_IP)->isChecked());
    EXPECT_FALSE(enabled(D::IDC_PLAT_BY_DOMAIN));
    EXPECT_FALSE(enabled(D::IDC_PLAT_DOMAIN));
    EXPECT_TRUE(enabled(D::IDC_PLAT_IP));
    EXPECT_TRUE(enabled(D::IDC_PORT));
    W().Click(D::IDC_PLATFORM);
    // Unticking the platform disables the whole group, the port included, although load balancing
    // was left ticked.
    for (int id : platformIds) {
        EXPECT_FALSE(enabled(id)) << id;
    }

    // A recorder offers neither DHCP nor the platform.
    W().Open<CDlgNetParam>(kNvr);
    EXPECT_FALSE(enabled(D::IDC_DHCP_ON));
    EXPECT_FALSE(enabled(D::IDC_PLATFORM));
    // With DHCP not on offer, the fixed address must be the choice shown.
    EXPECT_TRUE(W().Ctrl<QRadioButton>(D::IDC_DHCP_OFF)->isChecked());
}

TEST_F(NetDlgTest, ModifyNetworkOpensTheDialogOfTheSelectedDevicesFamily) {
    // One click on the button: the device, which of its rows is selected, and the dialog expected.
    // kV6 appears with both rows, so the family must follow the selected row and not the device.
    struct Case {
        size_t dev;
        bool ipv6;
        bool expectIpv6Dialog;
    };
    for (const Case& c :
         {Case{kIpc, false, false}, Case{kV6, true, true}, Case{kV6, false, false}}) {
        SCOPED_TRACE(c.dev);
        // The MAC alone does not tell the two rows of kV6 apart, so the family is part of the
        // search.
        const int row = W().window->DeviceMap().FindRow(W().profiles[c.dev].mac.data(), c.ipv6);
        ASSERT_GE(row, 0);
        W().window->DeviceList().SelectRow(row);
        QWidget* button = W().window->Control(CQuorvelinDlg::IDC_NETMODIFY);
        ASSERT_TRUE(button->isEnabled());
        QString opened;
        QString mac;
        // The button opens a modal dialog, so mouseClick does not return until it closes. The
        // timer runs inside the dialog's own event loop, where it can look at the dialog and close
        // it.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A tick before the dialog is up finds no modal widget; the cast then gives null and
            // the next tick tries again.
            if (auto* dlg = dynamic_cast<CDlgNetCommon*>(modal)) {
                opened = dynamic_cast<CDlgNetIpv6Param*>(dlg) != nullptr ? "ipv6" : "ipv4";
                mac = QString::fromStdString(MacToText(dlg->GetDevItem().tMac.abyMac));
                // Ends the modal loop; without it the click below would never return.
                dlg->reject();
            }
        });
        poll.start(10);
        QTest::mouseClick(button, Qt::LeftButton);
        poll.stop();
        // If no dialog came up, opened is still empty and matches neither name.
        EXPECT_EQ(opened, c.expectIpv6Dialog ? "ipv6" : "ipv4");
        EXPECT_EQ(mac, QString::fromStdString(MacToText(W().profiles[c.dev].mac.data())));
    }
    // Leaving a dialog by reject must not show a message in any of the cases.
    EXPECT_TRUE(W().boxes.empty());
}

}  // namespace
}  // namespace netdlg
