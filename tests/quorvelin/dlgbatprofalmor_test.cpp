// The registration server page: the entries it refuses before anything is sent and the texts of
// its answers (over a hand-filled device map), and end to end in the batch window against
// twenty simulated devices, whose registration records must arrive byte for byte.
#include <QApplication>

#include <cstring>
#include <string>

#include "batnet_fixture.h"
#include "batnet_fleet_fixture.h"

namespace {

using FalmorPageTest = BatNetPageTest<CDlgBatProFalmor>;

// One row of the table of entries. The three strings are typed in as they stand, and the last
// three fields are what the send must lead to.
struct EntryCase {
    const char* name;
    const char* password;
    std::string addr;
    const char* port;
    const char* key;  // nullptr: accepted
    bool warning;
    int focus;  // control that gets the focus, 0 for none
};

TEST_F(FalmorPageTest, EntriesAreCheckedBeforeAnythingIsSent) {
    // Saved passwords make no difference: this page always sends the typed one.
    for (const uint32_t n : {0u, 1u}) {
        TDevItem saved = HandDevice(n);
        saved.dwPwdSaved = 1;
        std::snprintf(saved.szPwd, sizeof(saved.szPwd), "Saved-pwd-1");
        m_map->AddOrUpdate(saved);
    }
    // The limits are tried from both sides: port 65535 passes while 0 and 65536 are refused, and
    // an address of 63 bytes passes while 64 are refused. "065535" has a value in range but is
    // refused for its six digits. An empty port gives the same message as a bad one, but only the
    // bad one moves the focus. The accepted case stands last, so every refusal is tried before
    // anything has gone out.
    const EntryCase cases[] = {
        {"empty password", "", "reg.example.com", "7000", "pwdempty", false, 0},
        {"empty address", "Pwd-1", "", "7000", "platerror", true, 0},
        {"empty port", "Pwd-1", "reg.example.com", "", "regporterror", true, 0},
        {"port 0", "Pwd-1", "reg.example.com", "0", "regporterror", true, CDlgBatPro::IDC_PORT},
        {"port 65536", "Pwd-1", "reg.example.com", "65536", "regporterror", true,
         CDlgBatPro::IDC_PORT},
        {"six digits", "Pwd-1", "reg.example.com", "065535", "regporterror", true,
         CDlgBatPro::IDC_PORT},
        {"address of 64 bytes", "Pwd-1", std::string(64, 'a'), "7000", "regaddrlong", true,
         CDlgBatPro::IDC_IPV6_ADDR},
        {"63 bytes and port 65535", "Pwd-1", std::string(63, 'a'), "65535", nullptr, false, 0},
    };
    CDlgBatProFalmor& page = OpenNet();
    // Qt gives keyboard focus only within the active window, so the focus column could not be
    // tested without this wait.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows, password, address and port are set anew in each round, so no case depends on what
        // the one before it left.
        CheckRows({0, 1});
        TypePwd(c.password);
        Type(CDlgBatPro::IDC_IPV6_ADDR, QString::fromStdString(c.addr));
        Type(CDlgBatPro::IDC_PORT, QString::fromLatin1(c.port));
        SendExpecting(c.key, c.warning, c.focus);
    }
}

TEST_F(FalmorPageTest, AnswersShowTheirTextsAndDevicesStayListed) {
    CDlgBatProFalmor& page = OpenNet();
    CheckRows({0, 1, 2, 3});
    TypePwd("Pwd-1");
    Type(CDlgBatPro::IDC_IPV6_ADDR, "reg.example.com");
    Type(CDlgBatPro::IDC_PORT, "7000");
    Send();
    ASSERT_EQ(page.Pending().size(), 4u);
    // Device 4 is listed but was not checked, so an answer in its name must leave its cell empty.
    // Success has this page's own text here, not Result(0).
    const struct {
        uint32_t device;
        uint32_t result;
        QString text;
    } answers[] = {
        {0, 0, Bat("sucessedSSH")},
        {1, CDlgBatProFalmor::kResultSetFail, Bat("setfail")},
        {2, 9, Result(9)},
        {4, 0, QString()},  // not sent to
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.device);
        Answer(a.device, a.result);
        EXPECT_EQ(NetCell(a.device), a.text);
        EXPECT_GE(m_map->FindRow(HandDevice(a.device).tMac.abyMac, 0), 0);
    }
}

using FalmorFleetTest = BatNetFleetTest;

TFalmorSvrPrm Record(uint32_t enable, uint16_t port, const char* addr) {
    TFalmorSvrPrm prm;
    // Clears the bytes behind the address text as well, because the records are compared with
    // memcmp over their whole size.
    std::memset(&prm, 0, sizeof(prm));
    prm.dwEnable = enable;
    prm.wPort = port;
    std::snprintf(prm.szSvrAddr, sizeof(prm.szSvrAddr), "%s", addr);
    return prm;
}

TEST_F(FalmorFleetTest, DevicesTakeTheRecordByteForByte) {
    OpenMainWithFleet();
    const size_t wrongPassword = 1;
    const size_t silent = 2;
    SetWrongPassword(wrongPassword);
    SetSilent(silent);
    uint64_t now = 1000;

    auto& page = OpenTab<CDlgBatProFalmor>(BATTAB_FALMOR);
    // Set before the send, so the wait for the silent device is measured on the test's clock from
    // 1000.
    page.SetClock([&] { return now; });
    // Activated devices with the extended marker only.
    std::set<size_t> expected;
    for (size_t i = 0; i < kFleet; ++i) {
        // Of twenty devices, 9 and 19 fail both conditions and 4 and 14 only the second, which
        // leaves sixteen.
        if (i % 10 != 9 && i % 5 != 4) {
            expected.insert(i);
        }
    }
    EXPECT_EQ(Listed(0), expected);
    auto* enable = qobject_cast<QCheckBox*>(page.Control(CDlgBatPro::IDC_ENABLE));
    EXPECT_FALSE(enable->isChecked());

    CheckDevices({0, wrongPassword, silent, 3});
    TypePwd(devsim::kGeneratedPassword);
    Type(CDlgBatPro::IDC_IPV6_ADDR, "reg.example.com");
    Type(CDlgBatPro::IDC_PORT, "7001");
    // Clicks near the left edge, on the box itself; the default centre of a wide control can lie
    // outside the area that reacts.
    QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(6, enable->height() / 2));
    ClickSend(page);
    // The silent device is left out, since waiting for it would run into the time limit.
    ASSERT_TRUE(AllAnswered({0, wrongPassword, 3}));

    const TFalmorSvrPrm on = Record(1, 7001, "reg.example.com");
    for (const size_t i : {0u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TabCell(i), Bat("sucessedSSH"));
        EXPECT_EQ(std::memcmp(&server_->Device(i)->effects.falmor, &on, sizeof(on)), 0);
        // Its addresses did not change: it stays listed.
        EXPECT_GE(dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0), 0);
    }
    EXPECT_EQ(TabCell(wrongPassword), Result(9));
    // All zero: a refused password must leave the device without any part of the record.
    const TFalmorSvrPrm none{};
    EXPECT_EQ(std::memcmp(&server_->Device(wrongPassword)->effects.falmor, &none, sizeof(none)), 0);
    EXPECT_EQ(TabCell(silent), Bat("cmdsend"));
    // The clock has stood still since the send, so this lands exactly on the limit, which already
    // counts as timed out.
    now += CDlgBatPro::kDefaultAckTimeoutMs;
    page.CheckAckTimeouts();
    EXPECT_EQ(TabCell(silent), Result(13));

    // Unticked, the command still goes out: registration off, with the address and the port.
    for (const size_t i : {size_t{0}, wrongPassword, silent, size_t{3}}) {
        // Leaves device 5 as the only checked row of the second send.
        page.List().SetCheck(Row(i), false);
    }
    // Device 5 took no part in the first send, so its record can come only from this one. The
    // password is not typed again.
    CheckDevices({5});
    QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(6, enable->height() / 2));
    ASSERT_FALSE(enable->isChecked());
    Type(CDlgBatPro::IDC_IPV6_ADDR, "127.9.0.1");
    Type(CDlgBatPro::IDC_PORT, "65535");
    ClickSend(page);
    ASSERT_TRUE(AllAnswered({5}));
    // Address and port are expected in full beside the 0, so a page that blanked them when
    // unticked would fail here.
    const TFalmorSvrPrm off = Record(0, 65535, "127.9.0.1");
    EXPECT_EQ(std::memcmp(&server_->Device(5)->effects.falmor, &off, sizeof(off)), 0);
}

}  // namespace
