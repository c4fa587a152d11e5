// The batch page base with a page of the test's own against twenty simulated devices on
// loopback: what the page lists, the sending result and then the answer of each checked row,
// wrong passwords, devices that never answer, devices found again, an IPv6 page, a UI thread
// that stays free while answers are held back, and a batch window closed while answers are on
// their way.
#include <QTimer>

#include <cstring>
#include <set>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "public.h"
#include "support/proc_counts.h"
#include "support/wait_for.h"

namespace {

TEST_F(BatchTest, PageListsTheRecordsItsFiltersAllow) {
    OpenMainWithFleet();
    CTestRebootPage& page = OpenPage();
    // IPv4 records of the activated devices: all but 9 and 19.
    std::set<size_t> listed;
    for (size_t i = 0; i < kFleet; ++i) {
        if (RowOf(i) >= 0) {
            listed.insert(i);
        }
        EXPECT_EQ(RowOf(i, 1), -1) << i;  // no IPv6 record on an IPv4 page
    }
    std::set<size_t> expected;
    for (size_t i = 0; i < kFleet; ++i) {
        if (i % 10 != 9) {
            expected.insert(i);
        }
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(expected.size()));
    // Nothing is checked and nothing can be sent yet.
    EXPECT_FALSE(SendButton()->isEnabled());
    EXPECT_EQ(SelectAll()->checkState(), Qt::Unchecked);
}

TEST_F(BatchTest, RowsShowTheSendingResultThenEachAnswer) {
    OpenMainWithFleet();
    const size_t wrongPassword = 3;
    const size_t silent = 5;
    SetFaults(wrongPassword, silent);
    // A long wait before a device counts as silent, on a clock the test moves.
    theApp.WriteInt(CDlgBatPro::kAckTimeoutEntry, 60000);
    uint64_t now = 1000;

    CTestRebootPage& page = OpenPage();
    page.SetClock([&] { return now; });
    const int rows = page.List().GetItemCount();
    ClickSelectAll();
    EXPECT_EQ(SelectAll()->checkState(), Qt::Checked);
    // Nothing sent yet: sending is allowed without typing.
    EXPECT_TRUE(SendButton()->isEnabled());
    TypePassword(devsim::kGeneratedPassword);
    ClickSend(*m_page);

    // The loop does not wait: every row shows its sending result at once.
    for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(page.OperaText(row), Bat("cmdsend")) << row;
    }
    EXPECT_EQ(page.Pending().size(), static_cast<size_t>(rows));
    EXPECT_FALSE(SendButton()->isEnabled());
    EXPECT_EQ(page.IsPwdTyped(), 0);

    // Then the answers: success, and the wrong password's failure; the silent device stays
    // waiting. The devices that answered 0 leave the main list together, while the silent one
    // is still awaited.
    auto answered = [&] {
        for (size_t i = 0; i < kFleet; ++i) {
            if (RowOf(i) >= 0 && i != silent && Cell(i) == Bat("cmdsend")) {
                return false;
            }
            if (Cell(i) == Result(0) &&
                dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0) >= 0) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(answered, kWaitMs));
    for (size_t i = 0; i < kFleet; ++i) {
        if (RowOf(i) < 0) {
            continue;
        }
        SCOPED_TRACE(i);
        if (i == wrongPassword) {
            EXPECT_EQ(Cell(i), Result(9));
            EXPECT_GE(dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0), 0);
        } else if (i == silent) {
            EXPECT_EQ(Cell(i), Bat("cmdsend"));
        } else {
            EXPECT_EQ(Cell(i), Result(0));
            // Answered 0: out of the main list until a search finds it again.
            EXPECT_EQ(dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0), -1);
            EXPECT_EQ(server_->Device(i)->effects.boots, 0u);
            EXPECT_FALSE(server_->Device(i)->online);
        }
    }

    // The silent device ends as a time-out once its wait is over.
    EXPECT_EQ(page.AwaitedCount(), 1u);
    now += 59999;
    page.CheckAckTimeouts();
    EXPECT_EQ(Cell(silent), Bat("cmdsend"));
    now += 1;
    page.CheckAckTimeouts();
    EXPECT_EQ(Cell(silent), Result(13));
    EXPECT_EQ(page.AwaitedCount(), 0u);

    // The rebooted devices come back: a search lists them anew and their rows show "doned".
    for (size_t i = 0; i < kFleet; ++i) {
        if (RowOf(i) >= 0 && i != wrongPassword && i != silent) {
            ASSERT_TRUE(server_->ReleaseReboot(i)) << i;
        }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < kFleet; ++i) {
                if (RowOf(i) >= 0 && i != wrongPassword && i != silent &&
                    !server_->Device(i)->online) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    dlg_->OnTimer(CQuorvelinDlg::kTimerTimedSearch);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < kFleet; ++i) {
                if (RowOf(i) >= 0 && i != wrongPassword && i != silent && Cell(i) != Bat("doned")) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    EXPECT_EQ(Cell(wrongPassword), Result(9));

    // Typing the password again allows sending to the same devices again.
    EXPECT_FALSE(SendButton()->isEnabled());
    TypePassword(devsim::kGeneratedPassword);
    EXPECT_TRUE(SendButton()->isEnabled());
}

TEST_F(BatchTest, UiThreadStaysFreeWhileAnswersAreHeld) {
    OpenMainWithFleet();
    CAnswerGate gate(static_cast<uint16_t>(WM_DEV_REBOOT_ACK));
    CTestRebootPage& page = OpenPage();
    for (const size_t i : {0u, 1u, 2u}) {
        page.List().SetCheck(RowOf(i), true);
    }
    TypePassword(devsim::kGeneratedPassword);
    ClickSend(*m_page);

    // The first answer waits at the gate, so the discovery library's delivery waits too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Arrived() >= 1; }, kWaitMs));
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, kWaitMs));
    ClickSelectAll();  // some checked: clears them all
    EXPECT_EQ(SelectAll()->checkState(), Qt::Unchecked);
    ClickSelectAll();
    EXPECT_EQ(SelectAll()->checkState(), Qt::Checked);
    TypePassword("typed meanwhile");
    EXPECT_TRUE(SendButton()->isEnabled());
    for (const size_t i : {0u, 1u, 2u}) {
        EXPECT_EQ(Cell(i), Bat("cmdsend")) << i;
    }

    gate.Release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Cell(0) == Result(0) && Cell(1) == Result(0) && Cell(2) == Result(0); },
        kWaitMs));
    EXPECT_EQ(gate.Arrived(), 3u);
}

TEST_F(BatchTest, Ipv6PageSendsTheWordFormAndKeepsItsRecords) {
    OpenMainWithFleet();
    g_bBatchIpv6 = 1;
    CTestRebootPage& page = OpenPage();
    ASSERT_EQ(page.List().GetItemCount(), 5);
    for (size_t i = 0; i < kFleet; i += kIpv6Every) {
        EXPECT_GE(RowOf(i, 1), 0) << i;
    }
    ClickSelectAll();
    auto allShow = [&](const QString& text) {
        return QTest::qWaitFor(
            [&] {
                for (size_t i = 0; i < kFleet; i += kIpv6Every) {
                    if (Cell(i, 1) != text) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
    };
    // The first send is refused by password, so the same devices can be sent to again.
    TypePassword("not the password");
    ClickSend(*m_page);
    ASSERT_TRUE(allShow(Result(9)));
    TypePassword(devsim::kGeneratedPassword);
    ClickSend(*m_page);
    ASSERT_TRUE(allShow(Result(0)));

    // Each send handed the library the address in the word form, the same both times; the
    // page's own records keep the address as delivered.
    ASSERT_EQ(page.sent.size(), 10u);
    for (size_t n = 0; n < page.sent.size(); ++n) {
        const TBatSendRow& row = page.sent[n];
        const TDevItem* listed = page.DevView().GetItemOfIndex(row.index);
        ASSERT_NE(listed, nullptr);
        uint32_t words[4];
        ASSERT_EQ(ParseIpv6(words, Ipv6ToText(listed->tIpv6.abyAddr).c_str()), 1);
        EXPECT_EQ(std::memcmp(row.sendItem.tIpv6.abyAddr, words, 16), 0) << n;
        EXPECT_EQ(words[0], 0x20010DB8u);
    }
    const TDevItem* first = page.DevView().GetItemOfIndex(0);
    EXPECT_EQ(first->tIpv6.abyAddr[0], 0x20);
    EXPECT_EQ(first->tIpv6.abyAddr[1], 0x01);
    // Answered 0: the IPv6 record leaves the main list.
    EXPECT_EQ(dlg_->DeviceMap().FindRow(profiles_[0].mac.data(), 1), -1);
}

TEST_F(BatchTest, ClosingWithAnswersOnTheirWayLosesNothingAndLeavesNoThread) {
    OpenMainWithFleet();
    BatPageMakers makers;
    makers[BATTAB_REBOOT] = [] { return std::make_unique<CTestRebootPage>(); };
    auto gate = std::make_unique<CAnswerGate>(static_cast<uint16_t>(WM_DEV_REBOOT_ACK));
    const size_t threads = testsupport::ThreadsOutsideQtPool();

    auto wnd = std::make_unique<CDlgBatchWnd>(0, &dlg_->DeviceMap(), nullptr, makers);
    wnd->show();
    auto* page = static_cast<CTestRebootPage*>(wnd->Page(BATTAB_REBOOT));
    ASSERT_NE(page, nullptr);
    for (const size_t i : {0u, 1u, 2u}) {
        page->List().SetCheck(page->DevView().FindRow(profiles_[i].mac.data(), 0), true);
    }
    ::TypePassword(*page, devsim::kGeneratedPassword);
    ClickSend(*page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Arrived() >= 1; }, kWaitMs));

    // Closed while the answers wait: the pages go, with their subscriptions.
    EXPECT_TRUE(wnd->close());
    EXPECT_EQ(wnd->Page(BATTAB_REBOOT), nullptr);
    wnd.reset();

    // Every answer still reaches the other subscriber, and the delivery goes on.
    gate->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Arrived() == 3; }, kWaitMs));
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return testsupport::ThreadsOutsideQtPool() <= threads; }));
    EXPECT_EQ(testsupport::ThreadsOutsideQtPool(), threads);
    gate.reset();

    // A new window's page gets its answers as before.
    for (const size_t i : {0u, 1u, 2u}) {
        ASSERT_TRUE(server_->ReleaseReboot(i));
    }
    wnd = std::make_unique<CDlgBatchWnd>(0, &dlg_->DeviceMap(), nullptr, makers);
    wnd->show();
    page = static_cast<CTestRebootPage*>(wnd->Page(BATTAB_REBOOT));
    const int row = page->DevView().FindRow(profiles_[6].mac.data(), 0);
    ASSERT_GE(row, 0);
    page->List().SetCheck(row, true);
    ::TypePassword(*page, devsim::kGeneratedPassword);
    ClickSend(*page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->OperaText(row) == Result(0); }, kWaitMs));
    EXPECT_TRUE(wnd->close());
}

}  // namespace
