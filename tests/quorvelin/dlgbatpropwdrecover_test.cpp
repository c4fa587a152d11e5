// The batch password recovery page over a hand-filled device map, driven through its send button
// and the codes dialog it opens: which device gets which line of the codes, the dialog closed
// without OK, a list re-sorted while the dialog is open, the answers, and a missing library.
#include <QListWidget>
#include <QPlainTextEdit>

#include <string>
#include <utility>

#include "batch_page_fixture.h"
#include "dlgbatpropwdrecover.h"
#include "pwdrecover_link.h"
#include "while_modal.h"

namespace {

// Device n of the map as this page lists it: extended, with a recovery key of its own.
TDevItem RecoverDevice(uint32_t n) {
    TDevItem item = HandDevice(n);
    item.wExtMark = kExtDeviceMark;
    std::memset(item.abyRecoverKey, static_cast<int>(0x11 * (n + 1)), sizeof(item.abyRecoverKey));
    return item;
}

QString MacOf(uint32_t n) {
    return QString::fromStdString(MacToText(HandDevice(n).tMac.abyMac));
}

// A device's number and the code it was sent.
using Send = std::pair<uint32_t, std::string>;

class PwdRecoverPageTest : public BatchPageTest {
protected:
    // Device kDevices is in the map without the extended marker.
    static constexpr uint32_t kPlain = kDevices;

    void SetUp() override {
        BatchPageTest::SetUp();
        for (uint32_t n = 0; n < kDevices; ++n) {
            TDevItem item = RecoverDevice(n);
            m_map->AddOrUpdate(item);
        }
        TDevItem plain = HandDevice(kPlain);
        m_map->AddOrUpdate(plain);
    }

    void TearDown() override {
        m_recover.reset();
        BatchPageTest::TearDown();
    }

    // The page, shown and loaded; its sends are recorded (and count as gone out) unless the
    // discovery library is to be called.
    CDlgBatProPwdRecover& OpenRecoverPage(bool record = true) {
        m_sends.clear();
        m_recover = std::make_unique<CDlgBatProPwdRecover>();
        m_recover->SetDevMap(m_map.get());
        m_recover->resize(1000, 640);
        m_recover->show();
        m_recover->ReloadDevices();
        if (record) {
            m_recover->SetSender([this](const TDevItem* item, const char* code) {
                m_sends.emplace_back(item->tMac.abyMac[5], code);
                return 1;
            });
        }
        return *m_recover;
    }

    static QPushButton* SendButton(CDlgBatPro& page) {
        return qobject_cast<QPushButton*>(page.Control(CDlgBatPro::IDC_SEND));
    }
    int Row(uint32_t n) { return m_recover->DevView().FindRow(HandDevice(n).tMac.abyMac, 0); }
    QString Text(uint32_t n) { return m_recover->OperaText(Row(n)); }
    void Tick(std::initializer_list<uint32_t> devices) {
        for (const uint32_t n : devices) {
            m_recover->List().SetCheck(Row(n), true);
        }
    }

    // Presses the send button; in the codes dialog it opens, runs meanwhile, types the codes
    // and presses OK (or closes the dialog). Returns the recovery codes the dialog listed.
    QStringList SendCodes(const QString& typed, bool ok = true,
                          const std::function<void()>& meanwhile = {}) {
        QStringList listed;
        RunWhileModal<CDlgPwdRecoverBat>(
            [&] { ClickSend(*m_recover); },
            [&](CDlgPwdRecoverBat& dialog) {
                auto* codes = dialog.findChild<QListWidget*>(
                    QString::number(CDlgPwdRecoverBat::IDC_CODE_LIST));
                for (int i = 0; i < codes->count(); ++i) {
                    listed << codes->item(i)->text();
                }
                if (meanwhile) {
                    meanwhile();
                }
                dialog
                    .findChild<QPlainTextEdit*>(
                        QString::number(CDlgPwdRecoverBat::IDC_SECURITY_CODES))
                    ->setPlainText(typed);
                if (ok) {
                    QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
                } else {
                    dialog.close();
                }
            });
        return listed;
    }

    // An answer of device n as the discovery library delivers it to every subscriber.
    static void Answer(uint32_t n, uint32_t result) {
        TDevAck ack{};
        std::memcpy(ack.tMac.abyMac, HandDevice(n).tMac.abyMac, 6);
        ack.dwResult = result;
        theApp.BroadcastMsg(WM_DEV_CMD_ACK, result, reinterpret_cast<intptr_t>(&ack));
    }

    std::unique_ptr<CDlgBatProPwdRecover> m_recover;
    std::vector<Send> m_sends;
};

TEST_F(PwdRecoverPageTest, ShowsTheExtendedDevicesTheSendButtonAndNoInput) {
    CDlgBatProPwdRecover& page = OpenRecoverPage();
    EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(kDevices));
    EXPECT_EQ(Row(kPlain), -1);
    EXPECT_EQ(SendButton(page)->text(), Bat("idreset"));
    EXPECT_FALSE(SendButton(page)->isEnabled());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_TYPE_CHECK)->isVisible());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_CHECKALL)->isVisible());
    for (const int id : {CDlgBatPro::IDC_TYPE, CDlgBatPro::IDC_USER, CDlgBatPro::IDC_PWD,
                         CDlgBatPro::IDC_NEWPWD, CDlgBatPro::IDC_MAIL, CDlgBatPro::IDC_FILE}) {
        EXPECT_FALSE(page.Control(id)->isVisible()) << id;
    }
    // The list reaches down to 50 pixels above the page's bottom, the send button below it.
    EXPECT_EQ(page.ListRect().bottom() + 1, page.height() - 50);
    EXPECT_GT(SendButton(page)->y(), page.ListRect().bottom());
}

TEST_F(PwdRecoverPageTest, EachListedDeviceGetsTheCodeOfItsLine) {
    struct Case {
        const char* name;
        QString typed;
        std::vector<const char*> codes;  // of devices 0, 1 and 2; null: no code
    };
    const Case cases[] = {
        {"a line per device", "SC0\nSC1\nSC2", {"SC0", "SC1", "SC2"}},
        {"an empty line keeps the lines after it in place", "SC0\n\nSC2", {"SC0", nullptr, "SC2"}},
        {"fewer lines than devices", "SC0", {"SC0", nullptr, nullptr}},
        {"lines beyond the last device are not used", "SC0\nSC1\nSC2\nSC3", {"SC0", "SC1", "SC2"}},
        {"a bar belongs to its code", "SC|0\nSC1|\nSC2", {"SC|0", "SC1|", "SC2"}},
        {"pasted with CR LF", "SC0\r\nSC1\r\nSC2\r\n", {"SC0", "SC1", "SC2"}},
        {"nothing typed", "", {nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgBatProPwdRecover& page = OpenRecoverPage();
        ASSERT_LT(Row(0), Row(1));
        ASSERT_LT(Row(1), Row(2));
        Tick({0, 1, 2});
        const QStringList listed = SendCodes(c.typed);

        // The dialog listed the ticked devices' recovery codes in list order.
        EXPECT_EQ(listed, (QStringList{RecoveryCodeText(RecoverDevice(0)),
                                       RecoveryCodeText(RecoverDevice(1)),
                                       RecoveryCodeText(RecoverDevice(2))}));
        std::vector<Send> expected;
        std::vector<QString> pending;
        for (uint32_t n = 0; n < 3; ++n) {
            if (c.codes[n] != nullptr) {
                expected.emplace_back(n, c.codes[n]);
                pending.push_back(MacOf(n));
            }
            EXPECT_EQ(Text(n), Bat(c.codes[n] != nullptr ? "cmdsend" : "nocode")) << n;
        }
        EXPECT_EQ(m_sends, expected);
        EXPECT_TRUE(Text(3).isEmpty());
        // Only the devices sent to are awaited.
        EXPECT_EQ(page.Pending(), pending);
        EXPECT_EQ(page.AwaitedCount(), expected.size());
        EXPECT_FALSE(SendButton(page)->isEnabled());
    }
}

TEST_F(PwdRecoverPageTest, ClosingTheCodesDialogSendsNothing) {
    CDlgBatProPwdRecover& page = OpenRecoverPage();
    Tick({0, 1});
    SendCodes("SC0\nSC1", false);
    EXPECT_TRUE(m_sends.empty());
    EXPECT_TRUE(page.CodesText().isEmpty());
    EXPECT_TRUE(Text(0).isEmpty());
    EXPECT_TRUE(Text(1).isEmpty());
    EXPECT_TRUE(page.Pending().empty());
    EXPECT_TRUE(SendButton(page)->isEnabled());

    // The next press starts again, and its OK sends.
    SendCodes("SC0\nSC1");
    EXPECT_EQ(page.CodesText(), "SC0\r\nSC1\r\n");
    EXPECT_EQ(m_sends, (std::vector<Send>{{0, "SC0"}, {1, "SC1"}}));
}

TEST_F(PwdRecoverPageTest, CodesFollowTheDialogsOrderWhenTheListIsResortedMeanwhile) {
    CDlgBatProPwdRecover& page = OpenRecoverPage();
    page.List().Sort(page.List().ShownColumnOf(BATCOL_NAME), true);
    Tick({0, 1, 2});
    const QStringList listed = SendCodes("SC0\nSC1\nSC2", true, [&] {
        // While the user fetches the codes, the devices are renamed and a new device appears:
        // the list is sorted again, devices 2, 1, 0 in that order now.
        const char* names[] = {"z-cam", "y-cam", "x-cam"};
        for (uint32_t n = 0; n < 3; ++n) {
            TDevItem item = RecoverDevice(n);
            std::snprintf(item.szDevName, sizeof(item.szDevName), "%s", names[n]);
            page.OnMessage(WM_DEV_UPDATED, 0, reinterpret_cast<intptr_t>(&item));
        }
        TDevItem added = RecoverDevice(7);
        page.OnMessage(WM_DEV_UPDATED, 0, reinterpret_cast<intptr_t>(&added));
        ASSERT_LT(Row(2), Row(1));
        ASSERT_LT(Row(1), Row(0));
    });
    EXPECT_EQ(listed.front(), RecoveryCodeText(RecoverDevice(0)));
    // Each device gets the line of its recovery code, in the list's new order.
    EXPECT_EQ(m_sends, (std::vector<Send>{{2, "SC2"}, {1, "SC1"}, {0, "SC0"}}));
}

TEST_F(PwdRecoverPageTest, AnswersShowTheResetOrItsFailure) {
    CDlgBatProPwdRecover& page = OpenRecoverPage();
    Tick({0, 1, 2});
    SendCodes("SC0\n\nSC2");
    ASSERT_EQ(page.AwaitedCount(), 2u);

    Answer(0, 0);
    EXPECT_EQ(Text(0), Bat("succeed3"));
    Answer(2, 9);
    EXPECT_EQ(Text(2), Result(9));
    EXPECT_GE(m_map->FindRow(HandDevice(2).tMac.abyMac, 0), 0);
    EXPECT_EQ(page.AwaitedCount(), 0u);
    // Out of the main list with its batch's answers, listed again when found.
    EXPECT_EQ(m_map->FindRow(HandDevice(0).tMac.abyMac, 0), -1);

    // Devices that were sent nothing keep their rows and their place in the main map.
    Answer(1, 0);
    Answer(3, 0);
    EXPECT_EQ(Text(1), Bat("nocode"));
    EXPECT_TRUE(Text(3).isEmpty());
    EXPECT_GE(m_map->FindRow(HandDevice(1).tMac.abyMac, 0), 0);
    EXPECT_GE(m_map->FindRow(HandDevice(3).tMac.abyMac, 0), 0);
}

TEST_F(PwdRecoverPageTest, WithoutTheDiscoveryLibraryEverySendFails) {
    CDlgBatProPwdRecover& page = OpenRecoverPage(false);
    Tick({0, 1, 2});
    SendCodes("SC0\nSC1");
    EXPECT_EQ(Text(0), Bat("sendfail"));
    EXPECT_EQ(Text(1), Bat("sendfail"));
    EXPECT_EQ(Text(2), Bat("nocode"));
    EXPECT_EQ(page.AwaitedCount(), 0u);
}

}  // namespace
