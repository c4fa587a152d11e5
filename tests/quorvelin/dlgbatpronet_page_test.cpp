// The batch network page over a hand-filled device map: the entries it refuses before anything
// is sent (IPv4 and IPv6), the subnet running out, and what the answers do to the rows and the
// main device map.
#include <QApplication>

#include <span>

#include "batnet_fixture.h"
#include "ipaddressedit.h"

namespace {

using NetPageTest = BatNetPageTest<CDlgBatProNet>;

struct EntryCase {
    const char* name;
    const char* addr;
    const char* second;  // mask or prefix length
    const char* gateway;
    const char* key;  // nullptr: accepted
    bool warning;
    int focus;  // control that gets the focus, 0 for none
};

const EntryCase kIpv4Cases[] = {
    {"first octet 0", "0.1.2.3", "255.255.255.0", "", "iperror", true, CDlgBatPro::IDC_IPV4_ADDR},
    {"multicast", "224.0.0.5", "255.255.255.0", "", "iperror", true, CDlgBatPro::IDC_IPV4_ADDR},
    {"host part zero", "10.1.2.0", "255.255.255.0", "", "iperror", true, CDlgBatPro::IDC_IPV4_ADDR},
    {"host part ones", "10.1.2.255", "255.255.255.0", "", "iperror", true,
     CDlgBatPro::IDC_IPV4_ADDR},
    {"mask with a gap", "10.1.2.10", "255.0.255.0", "", "ipsubnet", true,
     CDlgBatPro::IDC_IPV4_MASK},
    {"gateway outside the subnet", "10.1.2.10", "255.255.255.0", "10.1.3.1", "ipgateway", false, 0},
    {"accepted", "10.1.2.10", "255.255.255.0", "10.1.2.1", nullptr, false, 0},
};

const EntryCase kIpv6Cases[] = {
    {"not an address", "zz::1", "64", "2001:db8::1", "iperror", true, 0},
    {"empty address", "", "64", "2001:db8::1", "iperror", true, 0},
    {"multicast", "ff02::1", "64", "2001:db8::1", "iperror", true, 0},
    {"empty gateway", "2001:db8::10", "64", "", "gatewayerror", true, 0},
    {"prefix 2", "2001:db8::10", "2", "2001:db8::1", "ipsubnet", true, 0},
    {"prefix 128", "2001:db8::10", "128", "2001:db8::1", "ipsubnet", true, 0},
    {"prefix of four characters", "2001:db8::10", "0064", "2001:db8::1", "ipsubnet", true, 0},
    {"link-local", "fe80::5", "64", "fe80::1", "ipv6error", true, 0},
    {"link-local in upper case", "FE80::5", "64", "fe80::1", "ipv6error", true, 0},
    {"link-local, other form", "febf:0::5", "64", "fe80::1", "ipv6error", true, 0},
    {"accepted", "2001:db8::10", "64", "2001:db8::1", nullptr, false, 0},
};

TEST_F(NetPageTest, EntriesAreCheckedBeforeAnythingIsSent) {
    for (const int ipv6 : {0, 1}) {
        g_bBatchIpv6 = ipv6;
        CDlgBatProNet& page = OpenNet();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        ASSERT_EQ(page.List().GetItemCount(), static_cast<int>(kDevices));
        SetChecked(CDlgBatPro::IDC_ENABLE, false);
        const int ids[3] = {ipv6 ? CDlgBatPro::IDC_IPV6_ADDR : CDlgBatPro::IDC_IPV4_ADDR,
                            ipv6 ? CDlgBatPro::IDC_IPV6_PREFIX : CDlgBatPro::IDC_IPV4_MASK,
                            ipv6 ? CDlgBatPro::IDC_IPV6_GATEWAY : CDlgBatPro::IDC_IPV4_GATEWAY};
        for (const EntryCase& c : ipv6 ? std::span<const EntryCase>(kIpv6Cases)
                                       : std::span<const EntryCase>(kIpv4Cases)) {
            SCOPED_TRACE(c.name);
            CheckRows({0, 1}, ipv6);
            Type(ids[0], QString::fromLatin1(c.addr));
            Type(ids[1], QString::fromLatin1(c.second));
            Type(ids[2], QString::fromLatin1(c.gateway));
            SendExpecting(c.key, c.warning, c.focus, ipv6);
        }
    }
}

TEST_F(NetPageTest, SubnetRunningOutRefusesTheRemainingDevices) {
    CDlgBatProNet& page = OpenNet();
    SetChecked(CDlgBatPro::IDC_ENABLE, false);
    SelectAllRows();
    TypePwd("typed");
    Type(CDlgBatPro::IDC_IPV4_ADDR, "10.9.9.253");
    Type(CDlgBatPro::IDC_IPV4_MASK, "255.255.255.0");
    Send();
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(LastBox(), Bat("ipnotenough"));
    EXPECT_TRUE(LastBoxWarns());
    // .253 and .254 went to the first two rows; the others are left as they were.
    for (int row = 0; row < page.List().GetItemCount(); ++row) {
        EXPECT_EQ(page.OperaText(row), row < 2 ? Bat("sendfail") : QString()) << row;
    }
    EXPECT_FALSE(page.IsSending());
    EXPECT_EQ(page.IsPwdTyped(), 1);
}

TEST_F(NetPageTest, AnswersTakeChangedDevicesOutOfTheMainList) {
    for (TDevItem selfReporting : {HandDevice(2), HandDevice6(2)}) {
        std::snprintf(selfReporting.szProtoVer, sizeof(selfReporting.szProtoVer), "2.0.0.1");
        m_map->AddOrUpdate(selfReporting);
    }
    for (const int ipv6 : {0, 1}) {
        SCOPED_TRACE(ipv6);
        g_bBatchIpv6 = ipv6;
        if (ipv6 != 0) {
            TDevItem back = HandDevice(0);
            m_map->AddOrUpdate(back);
        }
        CDlgBatProNet& page = OpenNet();
        SetChecked(CDlgBatPro::IDC_ENABLE, false);
        CheckRows({0, 1, 2, 3}, ipv6);
        Type(ipv6 ? CDlgBatPro::IDC_IPV6_ADDR : CDlgBatPro::IDC_IPV4_ADDR,
             ipv6 ? "2001:db8::100" : "10.9.9.10");
        Type(ipv6 ? CDlgBatPro::IDC_IPV6_PREFIX : CDlgBatPro::IDC_IPV4_MASK,
             ipv6 ? "64" : "255.255.255.0");
        Type(ipv6 ? CDlgBatPro::IDC_IPV6_GATEWAY : CDlgBatPro::IDC_IPV4_GATEWAY, ipv6 ? "::" : "");
        Send();
        ASSERT_EQ(page.Pending().size(), 4u);
        auto listed = [&](uint32_t n, int family) {
            return m_map->FindRow(HandDevice(n).tMac.abyMac, family) >= 0;
        };

        // Success: out of the main list under the page's family, found again by a search.
        Answer(0, 0);
        EXPECT_EQ(NetCell(0, ipv6), Result(0));
        EXPECT_FALSE(listed(0, ipv6));
        EXPECT_TRUE(listed(0, 1 - ipv6));
        // A device of protocol version 2 reports its new address itself and stays.
        Answer(2, 0);
        EXPECT_EQ(NetCell(2, ipv6), Bat("sucessedSSH"));
        EXPECT_TRUE(listed(2, ipv6));
        // A refusal shows its text; the device stays.
        Answer(1, 16);
        EXPECT_EQ(NetCell(1, ipv6), Result(16));
        EXPECT_TRUE(listed(1, ipv6));
        // A device that was not sent to is not touched.
        Answer(4, 0);
        EXPECT_TRUE(NetCell(4, ipv6).isEmpty());
        EXPECT_TRUE(listed(4, ipv6));
        // The same success again, for a device no longer listed: still success, and the row
        // is not emptied (which would let it be sent a second new address).
        Answer(0, 0);
        EXPECT_EQ(NetCell(0, ipv6), Result(0));
        EXPECT_FALSE(NetSendButton()->isEnabled());
        m_net.reset();
    }
}

}  // namespace
