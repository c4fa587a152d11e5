// The password recovery dialog run from the main window's Reset Password button against
// simulated devices with recovery keys and security codes: a wrong or empty code refused with
// its result text and the dialog left open, an answer for another device ignored, the right code
// accepted with the success text of the device's model and version, the device removed from the
// list or kept, and every OK sending the same device record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devitem_sendcopy.h"
#include "dlgpwdrecover.h"
#include "mainwnd_fixture.h"
#include "wire/ostrawick_wire.h"

namespace {

struct TRecoveryDevice {
    const char* model;
    const char* version;
    bool ipv6;
    const char* successKey;  // the text the reset shows
    bool keepListed;
};

// One device of each kind of answer; device i has the security code "SC-<i>".
const TRecoveryDevice kDevices[] = {
    {"VYK-IPC2120", "7.1.4.165", false, "succeed", false},
    {"VYK-IPC2120", "7.1.4.164", false, "succeed2", false},
    {"QNV-1104", "7.0.0.1", false, "succeed", false},
    {"QB-2120", "6.9.9.9", false, "succeed2", false},
    {"QDB-2110", "7.1.4.165", false, "succeed3", true},
    {"QTH-0384", "7.1.4.165", false, "succeed4", true},
    {"VYK-IPC3341", "8.0.0.0", true, "succeed", false},  // its IPv6 record
};

// Counts the answers it receives.
class AckRecorder : public compat::CMsgTarget {
public:
    intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t) override {
        answers += msg == WM_DEV_CMD_ACK ? 1 : 0;
        return 0;
    }
    int answers = 0;
};

std::string SecurityCode(size_t index) {
    return "SC-" + std::to_string(index);
}

class DlgPwdRecoverDevsimTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        devsim::GenerateOptions generate;
        generate.count = std::size(kDevices);
        std::vector<devsim::DeviceProfile> profiles = devsim::GenerateDevices(generate);
        for (size_t i = 0; i < profiles.size(); ++i) {
            profiles[i].model = kDevices[i].model;
            profiles[i].typeCode = 0;
            profiles[i].version = kDevices[i].version;
            profiles[i].activated = true;
            profiles[i].password = devsim::kGeneratedPassword;
            profiles[i].extMark = DEV_EXT_MARK;
            profiles[i].securityCode = SecurityCode(i);
            if (kDevices[i].ipv6) {
                profiles[i].hasIpv6 = true;
                profiles[i].ipv6 = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07};
            }
        }
        StartProfiles(std::move(profiles));
        OpenWindow();
        SearchFor(static_cast<int>(std::size(kDevices)) + 1);  // the IPv6 record as well
        g_langPublic.Load("public.xml", g_nLangType);
        m_lang.Load("PwdReset.xml", g_nLangType);
    }

    QString Text(const char* key) const { return QString::fromStdString(m_lang.GetText(key)); }

    int RowOf(size_t index) {
        return dlg_->DeviceMap().FindRow(profiles_[index].mac.data(), kDevices[index].ipv6);
    }

    // Selects the device's row and presses Reset Password; work runs on the dialog while it is
    // open. Returns when the dialog has ended.
    void ResetPassword(size_t index, const std::function<void(CDlgPwdRecover&)>& work) {
        const int row = RowOf(index);
        ASSERT_GE(row, 0);
        dlg_->DeviceList().selectRow(row);
        QWidget* button = dlg_->Control(CQuorvelinDlg::IDC_PWDRESET);
        ASSERT_TRUE(button->isEnabled());
        WhileModal<CDlgPwdRecover>([&] { QTest::mouseClick(button, Qt::LeftButton); }, work);
    }

    static void Send(CDlgPwdRecover& dialog, const std::string& code) {
        dialog.findChild<QLineEdit*>("1033")->setText(QString::fromStdString(code));
        dialog.findChild<QPushButton*>("1")->click();
    }

    bool WaitForBoxes(size_t count) {
        return QTest::qWaitFor([&] { return boxes_.size() >= count; }, kWaitMs) &&
               boxes_.size() == count;
    }

    unsigned Recovered(size_t index) {
        return server_->Device(index)->effects.executed[ostrawick::wire::kCmdPwdRecover];
    }

    CLangXml m_lang;
};

TEST_F(DlgPwdRecoverDevsimTest, RightCodeShowsTheTextOfTheModelAndVersion) {
    for (size_t i = 0; i < std::size(kDevices); ++i) {
        SCOPED_TRACE(std::string(kDevices[i].model) + " " + kDevices[i].version);
        boxes_.clear();
        ResetPassword(i, [&](CDlgPwdRecover& dialog) { Send(dialog, SecurityCode(i)); });
        ASSERT_TRUE(WaitForBoxes(1));
        EXPECT_EQ(boxes_[0], Text(kDevices[i].successKey));
        EXPECT_FALSE(boxes_[0].isEmpty());
        EXPECT_EQ(Recovered(i), 1u);
        EXPECT_FALSE(server_->Device(i)->settings.activated);
        EXPECT_EQ(RowOf(i) >= 0, kDevices[i].keepListed);
        if (kDevices[i].ipv6) {
            // Only the record of the address family reset leaves the list.
            EXPECT_GE(dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0), 0);
        }
    }
    // A device that left the list is found again by the next search.
    SearchFor(static_cast<int>(std::size(kDevices)) + 1);
}

TEST_F(DlgPwdRecoverDevsimTest, WrongCodesAreRefusedAndEveryOkSendsTheSameRecord) {
    const size_t index = 6;  // the IPv6 record: its address goes out in the word form
    const TDevItem listed = *dlg_->DeviceMap().GetItemOfRow(RowOf(index));
    std::vector<TDevItem> sent;
    std::vector<std::string> codes;
    ResetPassword(index, [&](CDlgPwdRecover& dialog) {
        dialog.SetSender([&](const TDevItem* item, const char* code) {
            sent.push_back(*item);
            codes.emplace_back(code);
            return ostrawick::SendPwdRecoverMsgS(item, code);
        });
        Send(dialog, "SC-wrong");
        // An answer of another device, while the dialog waits, changes nothing.
        TDevAck other{};
        std::memcpy(other.tMac.abyMac, profiles_[0].mac.data(), 6);
        theApp.BroadcastMsg(WM_DEV_CMD_ACK, 0, reinterpret_cast<intptr_t>(&other));
        ASSERT_TRUE(WaitForBoxes(1));
        EXPECT_EQ(boxes_[0], QString::fromStdString(GetResultText(9)));
        EXPECT_FALSE(boxes_[0].isEmpty());
        EXPECT_TRUE(dialog.isVisible());

        // An empty code goes out as it is, and is refused the same way.
        Send(dialog, "");
        ASSERT_TRUE(WaitForBoxes(2));
        EXPECT_EQ(boxes_[1], boxes_[0]);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Recovered(index), 0u);

        Send(dialog, SecurityCode(index));
    });
    ASSERT_TRUE(WaitForBoxes(3));
    EXPECT_EQ(boxes_[2], Text("succeed"));
    EXPECT_EQ(Recovered(index), 1u);

    EXPECT_EQ(codes, (std::vector<std::string>{"SC-wrong", "", SecurityCode(index)}));
    ASSERT_EQ(sent.size(), 3u);
    const TDevItem expected = DevItemForSend(listed);
    for (const TDevItem& record : sent) {
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof(TDevItem)), 0);
    }
    uint32_t words[4];
    std::memcpy(words, sent[2].tIpv6.abyAddr, sizeof(words));
    EXPECT_EQ(words[0], 0x20010DB8u);
    EXPECT_EQ(words[3], 0x00000007u);
}

TEST_F(DlgPwdRecoverDevsimTest, AnAnswerAfterCancelReachesNoDialog) {
    AckRecorder recorder;
    theApp.SubscribeMsg(&recorder, static_cast<uint16_t>(WM_DEV_CMD_ACK));
    ResetPassword(0, [&](CDlgPwdRecover& dialog) {
        Send(dialog, SecurityCode(0));
        dialog.reject();  // before the answer can be handled
    });
    // The device does what it was asked; the ended dialog shows nothing and removes nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.answers == 1; }, kWaitMs));
    QApplication::processEvents();
    EXPECT_EQ(Recovered(0), 1u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_GE(RowOf(0), 0);
    theApp.UnsubscribeMsg(static_cast<uint16_t>(WM_DEV_CMD_ACK), &recorder);
}

}  // namespace
