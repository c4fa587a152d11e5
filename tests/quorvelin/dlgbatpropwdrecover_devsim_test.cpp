// The batch password recovery page in the batch window against twenty simulated devices on
// loopback, driven through the page's and the codes dialog's controls: the devices it lists, the
// right codes resetting the devices' passwords, a wrong code refused, a device that never answers
// ending as a time-out, and devices without a code left alone.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <set>
#include <string>
#include <utility>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "dlgbatpropwdrecover.h"
#include "pwdrecover_link.h"
#include "wire/ostrawick_wire.h"

namespace {

class PwdRecoverFleetTest : public BatchTest {
protected:
    void TearDown() override {
        if (m_wnd != nullptr) {
            m_wnd->close();
            m_wnd.reset();
        }
        BatchTest::TearDown();
    }

    // The batch window opened on the password recovery tab, with the fleet listed.
    CDlgBatProPwdRecover& OpenRecoverTab() {
        m_wnd = std::make_unique<CDlgBatchWnd>(BATTAB_PWDRECOVER, &dlg_->DeviceMap());
        m_wnd->show();
        m_recover = dynamic_cast<CDlgBatProPwdRecover*>(m_wnd->Page(BATTAB_PWDRECOVER));
        EXPECT_NE(m_recover, nullptr);
        return *m_recover;
    }

    int Row(size_t i, int ipv6 = 0) {
        return m_recover->DevView().FindRow(profiles_[i].mac.data(), ipv6);
    }
    QString Text(size_t i) { return m_recover->OperaText(Row(i)); }

    unsigned Recovered(size_t i) {
        return server_->Device(i)->effects.executed[ostrawick::wire::kCmdPwdRecover];
    }
    // The device still has its password and is activated.
    bool Untouched(size_t i) {
        const devsim::DeviceSnapshot device = *server_->Device(i);
        return device.settings.activated &&
               device.settings.password == devsim::kGeneratedPassword && Recovered(i) == 0;
    }

    std::unique_ptr<CDlgBatchWnd> m_wnd;
    CDlgBatProPwdRecover* m_recover = nullptr;
};

TEST_F(PwdRecoverFleetTest, ListsTheActivatedExtendedDevicesOfItsFamily) {
    OpenMainWithFleet();
    struct Case {
        int ipv6;
        std::set<size_t> listed;
    };
    // Devices 9 and 19 are not activated; 4, 9, 14 and 19 have no extended marker; devices 0, 4,
    // 8, 12 and 16 also have an IPv6 record.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18}},
        {1, {0, 8, 12, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ipv6);
        g_bBatchIpv6 = c.ipv6;
        CDlgBatProPwdRecover& page = OpenRecoverTab();
        std::set<size_t> listed;
        for (size_t i = 0; i < kFleet; ++i) {
            if (Row(i, c.ipv6) >= 0) {
                listed.insert(i);
            }
            EXPECT_EQ(Row(i, 1 - c.ipv6), -1) << i;
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(c.listed.size()));
        EXPECT_EQ(page.Control(CDlgBatPro::IDC_SEND)->property("text").toString(), Bat("idreset"));
        EXPECT_TRUE(m_wnd->close());
    }
}

TEST_F(PwdRecoverFleetTest, RightCodesResetThePasswordsOthersShowWhyNot) {
    OpenMainWithFleet();
    const size_t silent = 2;
    const size_t wrongCode = 3;
    const size_t emptyLine = 6;
    const size_t noLine = 7;
    const std::vector<size_t> reset = {0, 1, 5};
    devsim::DiscoveryFaults drop;
    drop.dropAnswers = true;
    server_->SetDeviceFaults(silent, drop);
    uint64_t now = 1000;

    CDlgBatProPwdRecover& page = OpenRecoverTab();
    page.SetClock([&] { return now; });
    std::vector<std::pair<size_t, std::string>> sends;
    page.SetSender([&](const TDevItem* item, const char* code) {
        for (size_t i = 0; i < kFleet; ++i) {
            if (std::memcmp(item->tMac.abyMac, profiles_[i].mac.data(), 6) == 0) {
                sends.emplace_back(i, code);
            }
        }
        return ostrawick::SendPwdRecoverMsgS(item, code);
    });
    page.List().Sort(0, true);  // by address: in the order of the fleet
    const std::vector<size_t> ticked = {0, 1, 2, 3, 5, 6, 7};
    for (const size_t i : ticked) {
        ASSERT_GE(Row(i), 0) << i;
        page.List().SetCheck(Row(i), true);
    }
    // One line per ticked device in list order, but a wrong code for one device, an empty line
    // for another and no line for the last.
    const QString typed = QStringLiteral("SC000000\nSC000001\nSC000002\nSC999999\nSC000005\n\n");

    QStringList listed;
    QString mail;
    RunWhileModal<CDlgPwdRecoverBat>(
        [&] { ClickSend(page); },
        [&](CDlgPwdRecoverBat& dialog) {
            auto* codes =
                dialog.findChild<QListWidget*>(QString::number(CDlgPwdRecoverBat::IDC_CODE_LIST));
            for (int i = 0; i < codes->count(); ++i) {
                listed << codes->item(i)->text();
            }
            mail =
                dialog.findChild<QLineEdit*>(QString::number(CDlgPwdRecoverBat::IDC_MAIL))->text();
            dialog
                .findChild<QPlainTextEdit*>(QString::number(CDlgPwdRecoverBat::IDC_SECURITY_CODES))
                ->setPlainText(typed);
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        });

    // The dialog listed the devices' recovery codes in list order, with the first mail address.
    QStringList expectedCodes;
    for (const size_t i : ticked) {
        expectedCodes << RecoveryCodeText(*page.DevView().GetItemOfRow(Row(i)));
    }
    EXPECT_EQ(listed, expectedCodes);
    EXPECT_EQ(mail, "dev0@example.com");

    // Each device with a line got its code; the loop did not wait for answers.
    EXPECT_EQ(
        sends,
        (std::vector<std::pair<size_t, std::string>>{
            {0, "SC000000"}, {1, "SC000001"}, {2, "SC000002"}, {3, "SC999999"}, {5, "SC000005"}}));
    EXPECT_EQ(Text(silent), Bat("cmdsend"));
    EXPECT_EQ(Text(emptyLine), Bat("nocode"));
    EXPECT_EQ(Text(noLine), Bat("nocode"));

    // The answers, and the devices reset leave the main list together while the silent one is
    // still awaited.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const size_t i : {0u, 1u, 3u, 5u}) {
                if (Text(i) == Bat("cmdsend")) {
                    return false;
                }
            }
            for (const size_t i : reset) {
                if (dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0) >= 0) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    for (const size_t i : reset) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(i), Bat("succeed3"));
        // The device forgot its password and waits to be activated again.
        const devsim::DeviceSnapshot device = *server_->Device(i);
        EXPECT_EQ(Recovered(i), 1u);
        EXPECT_FALSE(device.settings.activated);
        EXPECT_TRUE(device.settings.password.empty());
        // Out of the main list until a search finds it again.
        EXPECT_EQ(dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0), -1);
    }
    EXPECT_EQ(Text(wrongCode), Result(9));
    for (const size_t i : {silent, wrongCode, emptyLine, noLine}) {
        EXPECT_TRUE(Untouched(i)) << i;
        EXPECT_GE(dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0), 0) << i;
    }

    // The silent device ends as a time-out once its wait is over.
    EXPECT_EQ(page.AwaitedCount(), 1u);
    now += CDlgBatPro::kDefaultAckTimeoutMs;
    page.CheckAckTimeouts();
    EXPECT_EQ(Text(silent), Result(13));
    EXPECT_EQ(page.AwaitedCount(), 0u);
}

}  // namespace
