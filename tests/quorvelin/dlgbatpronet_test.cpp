// The network page of the batch window end to end against twenty simulated devices on loopback,
// IPv4 and IPv6: what it lists, consecutive free addresses handed out in row order (addresses of
// other devices and answering addresses passed over), each row's sending result and then the
// answer, the simulated devices at their new addresses, a wrong password and a device that
// never answers; and a UI thread that stays free while the pings are held.
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "batnet_fleet_fixture.h"
#include "ipaddressedit.h"

namespace {

uint32_t Ip4(const char* text) {
    uint32_t ip = 0;
    EXPECT_TRUE(devsim::ParseIpv4(text, &ip)) << text;
    return ip;
}

devsim::Ipv6Address Ip6(const char* text) {
    devsim::Ipv6Address addr{};
    EXPECT_EQ(inet_pton(AF_INET6, text, addr.data()), 1) << text;
    return addr;
}

using BatNetTest = BatNetFleetTest;

TEST_F(BatNetTest, Ipv4DevicesGetConsecutiveFreeAddresses) {
    OpenMainWithFleet();
    const size_t wrongPassword = 5;
    const size_t silent = 6;
    SetWrongPassword(wrongPassword);
    SetSilent(silent);
    theApp.WriteInt(CDlgBatPro::kAckTimeoutEntry, 60000);
    uint64_t now = 1000;

    auto& page = OpenTab<CDlgBatProNet>(BATTAB_NET);
    page.SetClock([&] { return now; });
    // The IPv4 records of the activated devices, of every class the page offers.
    std::set<size_t> expected;
    for (size_t i = 0; i < kFleet; ++i) {
        if (i % 10 != 9) {
            expected.insert(i);
        }
    }
    EXPECT_EQ(Listed(0), expected);
    EXPECT_TRUE(Listed(1).empty());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(page.Control(CDlgBatPro::IDC_ENABLE))->isChecked());

    // From 127.1.0.18: .18 to .20 belong to devices 17 to 19 (19 is listed only in the main
    // window), .22 answers the ping.
    m_probe->Answer("127.1.0.22");
    const std::initializer_list<size_t> sent = {0, 1, 2, 3, wrongPassword, silent};
    CheckDevices(sent);
    TypePwd(devsim::kGeneratedPassword);
    Type(CDlgBatPro::IDC_IPV4_ADDR, "127.1.0.18");
    Type(CDlgBatPro::IDC_IPV4_MASK, "255.255.0.0");
    Type(CDlgBatPro::IDC_IPV4_GATEWAY, "127.1.0.254");
    ClickSend(page);
    ASSERT_TRUE(AllAnswered({0, 1, 2, 3, wrongPassword}));
    EXPECT_EQ(TabCell(silent), Bat("cmdsend"));

    const struct {
        size_t device;
        const char* addr;
    } moves[] = {{0, "127.1.0.21"}, {1, "127.1.0.23"}, {2, "127.1.0.24"}, {3, "127.1.0.25"}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.device);
        EXPECT_EQ(TabCell(m.device), Result(0));
        const devsim::DeviceSnapshot s = *server_->Device(m.device);
        EXPECT_EQ(s.settings.ip, Ip4(m.addr));
        EXPECT_EQ(s.settings.mask, 0xFFFF0000u);
        EXPECT_EQ(s.settings.gateway, Ip4("127.1.0.254"));
        const TNetPrmInfo& prm = s.effects.lastNetPrm;
        EXPECT_EQ(+prm.dwFlags, 1u);
        EXPECT_EQ(+prm.byNetSel, +profiles_[m.device].netSel);
        EXPECT_EQ(+prm.byDhcp, 0);
        EXPECT_EQ(+prm.byIpv6Mode, 0);
        // Answered 0: out of the main list until a search finds it at its new address.
        EXPECT_EQ(dlg_->DeviceMap().FindRow(profiles_[m.device].mac.data(), 0), -1);
    }
    // The wrong password is refused; the next address went to it all the same.
    EXPECT_EQ(TabCell(wrongPassword), Result(9));
    EXPECT_EQ(server_->Device(wrongPassword)->settings.ip, profiles_[wrongPassword].ip);
    EXPECT_EQ(server_->Device(silent)->settings.ip, profiles_[silent].ip);
    for (const std::string& asked : m_probe->Asked()) {
        EXPECT_EQ(asked.rfind("127.", 0), 0u) << asked;
    }

    // The silent device ends as a time-out.
    now += 60000;
    page.CheckAckTimeouts();
    EXPECT_EQ(TabCell(silent), Result(13));

    // A search finds the moved devices at their new addresses, and their rows show "doned".
    dlg_->OnTimer(CQuorvelinDlg::kTimerTimedSearch);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(std::begin(moves), std::end(moves),
                               [&](const auto& m) { return TabCell(m.device) == Bat("doned"); });
        },
        kWaitMs));
    for (const auto& m : moves) {
        const TDevItem* listed = dlg_->DeviceMap().FindDevice(profiles_[m.device].mac.data(), 0);
        ASSERT_NE(listed, nullptr) << m.device;
        EXPECT_EQ(listed->dwIp, Ip4(m.addr)) << m.device;
    }
}

TEST_F(BatNetTest, Ipv6DevicesGetConsecutiveFreeAddresses) {
    OpenMainWithFleet();
    const size_t wrongPassword = 12;
    SetWrongPassword(wrongPassword);
    g_bBatchIpv6 = 1;

    auto& page = OpenTab<CDlgBatProNet>(BATTAB_NET);
    EXPECT_EQ(Listed(1), (std::set<size_t>{0, 4, 8, 12, 16}));
    EXPECT_TRUE(Listed(0).empty());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_IPV6_ADDR)->isVisible());
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_IPV4_ADDR)->isVisible());

    // Device 16 has 2001:db8::7f01:11; ...:10 answers the ping.
    m_probe->Answer("2001:db8:0:0:0:0:7f01:10");
    CheckDevices({0, 4, 8, wrongPassword}, 1);
    TypePwd(devsim::kGeneratedPassword);
    Type(CDlgBatPro::IDC_IPV6_ADDR, "2001:db8::7f01:10");
    Type(CDlgBatPro::IDC_IPV6_PREFIX, "64");
    Type(CDlgBatPro::IDC_IPV6_GATEWAY, "2001:db8::1");
    ClickSend(page);
    ASSERT_TRUE(AllAnswered({0, 4, 8, wrongPassword}, 1));

    const struct {
        size_t device;
        const char* addr;
    } moves[] = {{0, "2001:db8::7f01:12"}, {4, "2001:db8::7f01:13"}, {8, "2001:db8::7f01:14"}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.device);
        EXPECT_EQ(TabCell(m.device, 1), Result(0));
        const devsim::DeviceSnapshot s = *server_->Device(m.device);
        EXPECT_EQ(s.settings.ipv6, Ip6(m.addr));
        EXPECT_EQ(s.settings.ipv6Prefix, 64u);
        EXPECT_EQ(s.settings.ipv6Gateway, Ip6("2001:db8::1"));
        EXPECT_EQ(+s.effects.lastNetPrm.byIpv6Mode, 1);
        EXPECT_EQ(+s.effects.lastNetPrm.dwIp, 0u);
        // The IPv6 record leaves the main list; the IPv4 record stays.
        EXPECT_EQ(dlg_->DeviceMap().FindRow(profiles_[m.device].mac.data(), 1), -1);
        EXPECT_GE(dlg_->DeviceMap().FindRow(profiles_[m.device].mac.data(), 0), 0);
    }
    EXPECT_EQ(TabCell(wrongPassword, 1), Result(9));
    EXPECT_EQ(server_->Device(wrongPassword)->settings.ipv6, profiles_[wrongPassword].ipv6);
}

TEST_F(BatNetTest, PingsNeverHoldTheWindow) {
    OpenMainWithFleet();
    auto& page = OpenTab<CDlgBatProNet>(BATTAB_NET);
    m_probe->Hold();
    CheckDevices({0, 1, 2});
    TypePwd(devsim::kGeneratedPassword);
    Type(CDlgBatPro::IDC_IPV4_ADDR, "127.1.0.100");
    Type(CDlgBatPro::IDC_IPV4_MASK, "255.255.0.0");
    ClickSend(page);

    // The pings of all three candidates run at once, and all are held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_probe->Waiting() == 3; }, kWaitMs));
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, kWaitMs));
    EXPECT_TRUE(page.IsSending());
    EXPECT_FALSE(qobject_cast<QPushButton*>(page.Control(CDlgBatPro::IDC_SEND))->isEnabled());
    for (const size_t i : {0u, 1u, 2u}) {
        EXPECT_TRUE(TabCell(i).isEmpty()) << i;
    }
    ::ClickSelectAll(page);  // some checked: clears them all
    EXPECT_EQ(qobject_cast<QCheckBox*>(page.Control(CDlgBatPro::IDC_CHECKALL))->checkState(),
              Qt::Unchecked);
    CheckDevices({0, 1, 2});

    m_probe->Release();
    ASSERT_TRUE(AllAnswered({0, 1, 2}));
    EXPECT_EQ(server_->Device(0)->settings.ip, Ip4("127.1.0.100"));
    EXPECT_EQ(server_->Device(2)->settings.ip, Ip4("127.1.0.102"));

    // Closed while pings are held: nothing is sent when they end.
    m_probe->Hold();
    for (const size_t i : {0u, 1u, 2u}) {
        page.List().SetCheck(Row(i), false);
    }
    CheckDevices({3});
    Type(CDlgBatPro::IDC_IPV4_ADDR, "127.1.0.110");
    TypePwd(devsim::kGeneratedPassword);
    ClickSend(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_probe->Waiting() >= 1; }, kWaitMs));
    EXPECT_TRUE(m_wnd->close());
    m_wnd.reset();
    m_tab = nullptr;
    m_probe->Release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(server_->Device(3)->settings.ip, profiles_[3].ip);
}

}  // namespace
