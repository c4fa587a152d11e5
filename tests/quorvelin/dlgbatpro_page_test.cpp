// The batch page base over a hand-filled device map: the send button and the select-all box,
// the list columns from the settings, the password rules of the send loop, a step that stops or
// finishes later, answers of pending and other devices, the time-out timer and the device
// update the map announces.
#include <QComboBox>

#include "batch_page_fixture.h"
#include "checkcombobox.h"

namespace {

TDevAck AckOf(uint32_t n, uint32_t result) {
    TDevAck ack{};
    std::memcpy(ack.tMac.abyMac, HandDevice(n).tMac.abyMac, 6);
    std::memcpy(reinterpret_cast<char*>(&ack) + offsetof(TDevAck, dwResult), &result,
                sizeof(result));
    return ack;
}

intptr_t Answer(CDlgBatPro& page, unsigned msg, uint32_t n, uint32_t result) {
    TDevAck ack = AckOf(n, result);
    return page.OnMessage(msg, result, reinterpret_cast<intptr_t>(&ack));
}

TEST_F(BatchPageTest, SendButtonFollowsChecksResultsAndTyping) {
    CTestRebootPage& page = OpenPage();
    ASSERT_EQ(page.List().GetItemCount(), static_cast<int>(kDevices));
    EXPECT_FALSE(SendButton()->isEnabled());

    Check({0, 1, 2});
    EXPECT_EQ(SelectAll()->checkState(), Qt::PartiallyChecked);
    // Nothing sent to them yet: allowed with an empty password edit.
    EXPECT_TRUE(SendButton()->isEnabled());
    page.step = [](TBatSendRow& row) {
        return row.index == 1 ? EBatRowResult::NotSent : EBatRowResult::Sent;
    };
    ClickSend(*m_page);
    EXPECT_EQ(Cell(0), Bat("cmdsend"));
    EXPECT_EQ(Cell(1), Bat("sendfail"));
    EXPECT_EQ(Cell(2), Bat("cmdsend"));
    EXPECT_TRUE(Cell(3).isEmpty());
    EXPECT_FALSE(SendButton()->isEnabled());

    // Typing the password again allows a second send to the same devices.
    TypePassword("x");
    EXPECT_TRUE(SendButton()->isEnabled());

    // A reload empties the results and the check marks.
    QTest::mouseClick(Button(CDlgBatPro::IDC_REFRESH), Qt::LeftButton);
    EXPECT_TRUE(Cell(0).isEmpty());
    EXPECT_FALSE(page.List().GetCheck(RowOf(0)));
    EXPECT_FALSE(SendButton()->isEnabled());
    Check({0});
    EXPECT_TRUE(SendButton()->isEnabled());

    // The select-all box: from some checked it clears all, from none it checks all.
    EXPECT_EQ(SelectAll()->checkState(), Qt::PartiallyChecked);
    ClickSelectAll();
    EXPECT_EQ(SelectAll()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(page.List().GetCheck(RowOf(0)));
    ClickSelectAll();
    EXPECT_EQ(SelectAll()->checkState(), Qt::Checked);
    for (uint32_t n = 0; n < kDevices; ++n) {
        EXPECT_TRUE(page.List().GetCheck(RowOf(n))) << n;
    }
}

TEST_F(BatchPageTest, HiddenOperationColumnLeavesTheChecksToDecide) {
    theApp.WriteString("ColBatSz", "ABCDEFGH");
    theApp.WriteInt("ColBatInt", 0xFF & ~(1 << BATCOL_OPERA));
    CTestRebootPage& page = OpenPage();
    EXPECT_EQ(page.List().ShownColumnOf(BATCOL_OPERA), -1);
    Check({0, 1});
    page.step = [](TBatSendRow&) { return EBatRowResult::Sent; };
    ClickSend(*m_page);
    ASSERT_EQ(page.sent.size(), 2u);
    EXPECT_TRUE(SendButton()->isEnabled());
}

TEST_F(BatchPageTest, ColumnsFollowTheStoredLayout) {
    const struct {
        const char* order;
        int mask;
        std::vector<int> shown;  // logical columns, left to right
        const char* storedOrder;
    } cases[] = {
        {"HGFEDCBA", 5, {7, 5}, "HGFEDCBA"},
        {"BADCFEHG", 0, {1, 0, 3, 2, 5, 4, 7, 6}, "BADCFEHG"},    // mask 0 shows every column
        {"ABCDEFG", 0xFF, {0, 1, 2, 3, 4, 5, 6, 7}, "ABCDEFGH"},  // too short: the default
        {"ABCDEFGZ", 0xFF, {0, 1, 2, 3, 4, 5, 6, 7}, "ABCDEFGH"},
        {"IHGFEDCB", 3, {7}, "IHGFEDCB"},  // I passes the check but names no column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        theApp.WriteString("ColBatSz", c.order);
        theApp.WriteInt("ColBatInt", c.mask);
        CTestRebootPage& page = OpenPage();
        EXPECT_EQ(page.List().m_arrSortType, c.shown);
        EXPECT_EQ(theApp.GetString("ColBatSz"), QString::fromLatin1(c.storedOrder));
        // Every listed row still carries its device.
        EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(kDevices));
    }
}

TEST_F(BatchPageTest, PasswordOfEachDeviceByTheRule) {
    TDevItem saved = HandDevice(7);
    saved.dwPwdSaved = 1;
    std::snprintf(saved.szPwd, sizeof(saved.szPwd), "saved-7");
    m_map->AddOrUpdate(saved);
    TDevItem savedEmpty = HandDevice(8);
    savedEmpty.dwPwdSaved = 1;
    m_map->AddOrUpdate(savedEmpty);

    CTestRebootPage& page = OpenPage();
    page.step = [](TBatSendRow&) { return EBatRowResult::Sent; };
    for (const EBatPwdRule rule : {EBatPwdRule::SavedOrTyped, EBatPwdRule::TypedOnly}) {
        page.sent.clear();
        page.rule = rule;
        Check({0, 7, 8});
        TypePassword("typed-1");
        ClickSend(*m_page);
        ASSERT_EQ(page.sent.size(), 3u);
        std::vector<std::string> passwords;
        for (const TBatSendRow& row : page.sent) {
            passwords.push_back(row.password);
        }
        if (rule == EBatPwdRule::SavedOrTyped) {
            EXPECT_EQ(passwords, (std::vector<std::string>{"typed-1", "saved-7", "typed-1"}));
        } else {
            EXPECT_EQ(passwords, (std::vector<std::string>{"typed-1", "typed-1", "typed-1"}));
        }
    }
}

TEST_F(BatchPageTest, StepsThatStopOrFinishLater) {
    CTestRebootPage& page = OpenPage();
    Check({0, 1, 2, 3});
    TypePassword("typed");

    // Row 1 finishes later, row 2 stops the send.
    page.step = [](TBatSendRow& row) {
        switch (row.index) {
            case 1:
                return EBatRowResult::Later;
            case 2:
                return EBatRowResult::Stop;
            default:
                return EBatRowResult::Sent;
        }
    };
    ClickSend(*m_page);
    EXPECT_TRUE(page.IsSending());
    EXPECT_EQ(Cell(0), Bat("cmdsend"));
    EXPECT_TRUE(Cell(1).isEmpty());
    EXPECT_FALSE(SendButton()->isEnabled());  // no second send while one runs
    QApplication::processEvents();
    EXPECT_TRUE(page.IsSending());

    page.FinishLaterRow(true);
    EXPECT_EQ(Cell(1), Bat("cmdsend"));
    EXPECT_FALSE(page.IsSending());
    // The stop left its row and the rest as they were, and the typed password counts still.
    EXPECT_TRUE(Cell(2).isEmpty());
    EXPECT_TRUE(Cell(3).isEmpty());
    EXPECT_EQ(page.IsPwdTyped(), 1);
    EXPECT_TRUE(SendButton()->isEnabled());

    // A send that ends clears it.
    page.step = [](TBatSendRow&) { return EBatRowResult::NotSent; };
    ClickSend(*m_page);
    EXPECT_EQ(Cell(3), Bat("sendfail"));
    EXPECT_EQ(page.IsPwdTyped(), 0);
}

TEST_F(BatchPageTest, AnswersCountOnlyForPendingDevices) {
    CTestRebootPage& page = OpenPage();
    Check({0, 1});
    page.step = [](TBatSendRow&) { return EBatRowResult::Sent; };
    ClickSend(*m_page);
    EXPECT_EQ(page.AwaitedCount(), 2u);

    Answer(page, WM_DEV_REBOOT_ACK, 0, 0);
    EXPECT_EQ(Cell(0), Result(0));
    // Leaves the main list with the rest of the batch's answers (device 1 is still awaited).
    EXPECT_GE(m_map->FindRow(HandDevice(0).tMac.abyMac, 0), 0);

    Answer(page, WM_DEV_REBOOT_ACK, 2, 0);  // not sent to: ignored, stays listed
    EXPECT_TRUE(Cell(2).isEmpty());

    Answer(page, WM_DEV_REBOOT_ACK, 1, 9);
    EXPECT_EQ(Cell(1), Result(9));
    // The last awaited answer is in: the device that answered 0 is out of the main list.
    EXPECT_EQ(m_map->FindRow(HandDevice(0).tMac.abyMac, 0), -1);
    EXPECT_GE(m_map->FindRow(HandDevice(2).tMac.abyMac, 0), 0);
    Answer(page, WM_DEV_REBOOT_ACK, 1, 7);  // a repeated answer shows again
    EXPECT_EQ(Cell(1), Result(7));
    EXPECT_GE(m_map->FindRow(HandDevice(1).tMac.abyMac, 0), 0);
    EXPECT_EQ(page.AwaitedCount(), 0u);

    // Another page's answer message is not this page's answer.
    Answer(page, WM_DEV_CMD_ACK, 1, 0);
    EXPECT_EQ(Cell(1), Result(7));

    // The device answered 0 is found again.
    TDevItem again = HandDevice(0);
    page.OnMessage(WM_DEV_ADDED, 0, reinterpret_cast<intptr_t>(&again));
    EXPECT_EQ(Cell(0), Bat("doned"));
}

TEST_F(BatchPageTest, DevicesThatNeverAnswerTimeOut) {
    theApp.WriteInt(CDlgBatPro::kAckTimeoutEntry, 1);
    CTestRebootPage& page = OpenPage();
    Check({3, 4});
    page.step = [](TBatSendRow&) { return EBatRowResult::Sent; };
    ClickSend(*m_page);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Cell(3) == Result(13) && Cell(4) == Result(13); }, 20000));
    EXPECT_EQ(page.AwaitedCount(), 0u);
    // A late answer still shows what the device said.
    Answer(page, WM_DEV_REBOOT_ACK, 4, 9);
    EXPECT_EQ(Cell(4), Result(9));
}

TEST_F(BatchPageTest, PasswordRuleShowsItsMessage) {
    CTestRebootPage& page = OpenPage();
    EXPECT_EQ(page.CheckPassword(QStringLiteral("abc1"), QStringLiteral("abc1")), 0);
    EXPECT_EQ(page.CheckPassword(QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh")), 0);
    EXPECT_EQ(page.CheckPassword(QStringLiteral("abcd1234"), QStringLiteral("abcd1235")), 0);
    EXPECT_EQ(page.CheckPassword(QStringLiteral("abcd1234"), QStringLiteral("abcd1234")), 1);
    EXPECT_EQ(m_boxes, (std::vector<QString>{Bat("pwdlen"), Bat("pwdformat"), Bat("pwdtwo")}));
}

TEST_F(BatchPageTest, AnnouncedUpdatesFollowTheFilters) {
    CTestRebootPage& page = OpenPage();
    page.SubscribeMsg(static_cast<uint16_t>(WM_DEV_UPDATED));
    TDevItem renamed = HandDevice(2);
    std::snprintf(renamed.szDevName, sizeof(renamed.szDevName), "renamed");
    theApp.BroadcastMsg(static_cast<uint16_t>(WM_DEV_UPDATED), 0,
                        reinterpret_cast<intptr_t>(&renamed));
    EXPECT_EQ(page.List().GetCellText(BATCOL_NAME, RowOf(2)), QStringLiteral("renamed"));

    TDevItem offline = HandDevice(20);
    offline.wActState = DEV_ACT_OFFLINE;
    theApp.BroadcastMsg(static_cast<uint16_t>(WM_DEV_UPDATED), 0,
                        reinterpret_cast<intptr_t>(&offline));
    TDevItem fresh = HandDevice(21);
    theApp.BroadcastMsg(static_cast<uint16_t>(WM_DEV_UPDATED), 0,
                        reinterpret_cast<intptr_t>(&fresh));
    EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(kDevices) + 1);
    EXPECT_EQ(RowOf(20), -1);
    EXPECT_GE(RowOf(21), 0);
    EXPECT_EQ(page.updates, 3);

    // A destroyed page is no longer reached.
    m_page.reset();
    theApp.BroadcastMsg(static_cast<uint16_t>(WM_DEV_UPDATED), 0,
                        reinterpret_cast<intptr_t>(&fresh));
}

TEST_F(BatchPageTest, TypeFiltersRefillTheList) {
    TDevItem recorder = HandDevice(9);
    std::snprintf(recorder.szModel, sizeof(recorder.szModel), "QNV-3208");
    m_map->AddOrUpdate(recorder);
    CTestRebootPage& page = OpenPage();
    ASSERT_EQ(page.List().GetItemCount(), static_cast<int>(kDevices) + 1);

    // The check combo box: the types ticked when its list closes.
    auto* check = dynamic_cast<CCheckComboBox*>(page.Control(CDlgBatPro::IDC_TYPE_CHECK));
    ASSERT_NE(check, nullptr);
    check->showPopup();
    for (int i = 0; i < check->count(); ++i) {
        check->SetCheck(i, check->itemText(i) == QStringLiteral("QNV-3208") ? 1 : 0);
    }
    check->hidePopup();
    EXPECT_EQ(page.List().GetItemCount(), 1);
    EXPECT_GE(RowOf(9), 0);

    // The plain type list: the type chosen.
    auto* plain = qobject_cast<QComboBox*>(page.Control(CDlgBatPro::IDC_TYPE));
    const int camera = plain->findText(QStringLiteral("QB-2120"));
    ASSERT_GE(camera, 0);
    plain->setCurrentIndex(camera);
    emit plain->activated(camera);
    EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(kDevices));
    EXPECT_EQ(RowOf(9), -1);
}

}  // namespace
