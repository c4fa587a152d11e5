// The program's batch pages against twenty simulated devices on loopback, each in the batch
// window on its own tab and driven through its controls: the reboot, factory reset,
// black/white-list and SSH pages (one table), the reboot page's capability check, two pages that
// share an answer message, the activation page and the password page. For each: the devices the
// page lists, the sending result and then the answer of every checked row, what changed on the
// simulated devices, wrong passwords, devices that never answer, and devices found again.
#include <QLineEdit>

#include <set>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "wire/ostrawick_wire.h"

namespace {

using Devices = std::set<size_t>;

// Every device of the fleet but those given.
Devices AllBut(const Devices& left) {
    Devices all;
    for (size_t i = 0; i < 20; ++i) {
        if (left.count(i) == 0) {
            all.insert(i);
        }
    }
    return all;
}

void SetSavedPassword(TDevItem* item, const char* password) {
    item->dwPwdSaved = 1;
    std::snprintf(item->szPwd, sizeof(item->szPwd), "%s", password);
}

class BatPagesTest : public BatchTest {
protected:
    void TearDown() override {
        m_wnd.reset();
        BatchTest::TearDown();
    }

    // The batch window on the main window's devices, opened at a tab; its page there, on the
    // test's clock.
    CDlgBatPro& OpenTab(int tab) {
        m_wnd = std::make_unique<CDlgBatchWnd>(tab, &dlg_->DeviceMap());
        m_wnd->resize(1100, 720);
        m_wnd->show();
        CDlgBatPro* page = m_wnd->Page(tab);
        EXPECT_NE(page, nullptr);
        page->SetClock([this] { return m_now; });
        return *page;
    }

    int Row(CDlgBatPro& page, size_t i) {
        return page.DevView().FindRow(profiles_[i].mac.data(), 0);
    }
    QString CellOf(CDlgBatPro& page, size_t i) { return page.OperaText(Row(page, i)); }

    Devices Listed(CDlgBatPro& page) {
        Devices listed;
        for (size_t i = 0; i < kFleet; ++i) {
            if (Row(page, i) >= 0) {
                listed.insert(i);
            }
        }
        return listed;
    }

    void CheckDevices(CDlgBatPro& page, const Devices& devices) {
        for (const size_t i : devices) {
            page.List().SetCheck(Row(page, i), true);
        }
    }

    static void Type(CDlgBatPro& page, int id, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(page.Control(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Waits until none of the devices shows the sending result any more.
    bool Answered(CDlgBatPro& page, const Devices& devices) {
        return QTest::qWaitFor(
            [&] {
                for (const size_t i : devices) {
                    if (CellOf(page, i) == Bat("cmdsend")) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
    }

    // The silent devices' waits end: they show the time-out.
    void EndWaits(CDlgBatPro& page) {
        m_now += CDlgBatPro::kDefaultAckTimeoutMs;
        page.CheckAckTimeouts();
    }

    // A search finds the devices again; waits until each shows "doned".
    bool FoundAgain(CDlgBatPro& page, const Devices& devices) {
        dlg_->OnTimer(CQuorvelinDlg::kTimerTimedSearch);
        return QTest::qWaitFor(
            [&] {
                for (const size_t i : devices) {
                    if (CellOf(page, i) != Bat("doned")) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
    }

    bool InMainList(size_t i) { return dlg_->DeviceMap().FindRow(profiles_[i].mac.data(), 0) >= 0; }

    // Waits until the devices that answered 0 are out of the main list (they leave it together
    // with the rest of their batch).
    bool LeftMainList(const Devices& devices) {
        return QTest::qWaitFor(
            [&] {
                for (const size_t i : devices) {
                    if (InMainList(i)) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
    }

    uint64_t m_now = 1000;
    std::unique_ptr<CDlgBatchWnd> m_wnd;
};

// ---------------------------------------------------------------- the fixed-command pages

struct TFixedCase {
    const char* name;
    int tab;
    Devices listed;      // the records of the tuned fleet the page lists
    Devices unchecked;   // listed but left out of the send
    bool savedPassword;  // saved-or-typed, else typed-only
    bool sshAnswer;      // "sucessedSSH", the device stays
    bool (*done)(const devsim::DeviceSnapshot& device);  // the command took effect
};

// Device 2 is a fisheye camera, which only the reboot page lists. Not activated: 9 and 19;
// without the extended marker: 4, 9, 14, 19; no reboot capability: 7 and 15.
const TFixedCase kFixedCases[] = {
    {"Reboot",
     BATTAB_REBOOT,
     AllBut({9, 19}),
     {7, 15},
     true,
     false,
     [](const devsim::DeviceSnapshot& d) { return !d.online; }},
    {"Reset",
     BATTAB_RESET,
     AllBut({2, 9, 19}),
     {},
     true,
     false,
     [](const devsim::DeviceSnapshot& d) {
         return d.effects.executed[ostrawick::wire::kCmdReset] == 1;
     }},
    {"BWList",
     BATTAB_BWLIST,
     AllBut({2, 9, 19}),
     {},
     false,
     false,
     [](const devsim::DeviceSnapshot& d) { return d.effects.bwListResets == 1; }},
    {"SSH",
     BATTAB_SSH,
     AllBut({2, 4, 9, 14, 19}),
     {},
     true,
     true,
     [](const devsim::DeviceSnapshot& d) { return d.effects.sshOn; }},
};

class FixedPagesTest : public BatPagesTest, public ::testing::WithParamInterface<TFixedCase> {};

TEST_P(FixedPagesTest, SendsItsCommandToEveryCheckedDevice) {
    const TFixedCase& c = GetParam();
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& fleet) { fleet[2].model = "QFE-360A"; };
    OpenMainWithFleet();
    const size_t savedWrong = 1;  // its record carries a wrong saved password
    const size_t wrongPassword = 3;
    const size_t silent = 5;
    SetFaults(wrongPassword, silent);

    CDlgBatPro& page = OpenTab(c.tab);
    EXPECT_EQ(Listed(page), c.listed);
    EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(c.listed.size()));
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_USER)->isVisible());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_PWD)->isVisible());
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_NEWPWD)->isVisible());

    SetSavedPassword(page.DevView().GetItemOfRow(Row(page, savedWrong)), "Wrong-saved-1");
    Devices checked;
    for (const size_t i : c.listed) {
        if (c.unchecked.count(i) == 0) {
            checked.insert(i);
        }
    }
    CheckDevices(page, checked);
    Type(page, CDlgBatPro::IDC_PWD, QString::fromLatin1(devsim::kGeneratedPassword));
    ClickSend(page);
    EXPECT_TRUE(boxes_.empty());
    for (const size_t i : c.listed) {
        EXPECT_EQ(CellOf(page, i), checked.count(i) != 0 ? Bat("cmdsend") : QString()) << i;
    }

    Devices succeeded = checked;
    succeeded.erase(wrongPassword);
    succeeded.erase(silent);
    if (c.savedPassword) {
        succeeded.erase(savedWrong);
    }
    Devices answering = checked;
    answering.erase(silent);
    ASSERT_TRUE(Answered(page, answering));
    if (!c.sshAnswer) {
        ASSERT_TRUE(LeftMainList(succeeded));
    }
    const QString success = c.sshAnswer ? Bat("sucessedSSH") : Result(0);
    for (const size_t i : c.listed) {
        SCOPED_TRACE(i);
        const auto device = server_->Device(i);
        if (succeeded.count(i) != 0) {
            EXPECT_EQ(CellOf(page, i), success);
            EXPECT_TRUE(c.done(*device));
            // Answered 0: out of the main list until found again, except on the SSH page.
            EXPECT_EQ(InMainList(i), c.sshAnswer);
        } else if (i == silent) {
            EXPECT_EQ(CellOf(page, i), Bat("cmdsend"));
        } else {
            EXPECT_FALSE(c.done(*device));
            EXPECT_TRUE(InMainList(i));
            if (checked.count(i) != 0) {
                EXPECT_EQ(CellOf(page, i), Result(9));
            }
        }
    }
    // The silent device ends as a time-out.
    EndWaits(page);
    EXPECT_EQ(CellOf(page, silent), Result(13));

    if (c.sshAnswer) {
        return;
    }
    // The devices come back (rebooted ones when the test lets them) and show "doned".
    for (const size_t i : succeeded) {
        if (c.tab == BATTAB_REBOOT) {
            ASSERT_TRUE(server_->ReleaseReboot(i)) << i;
        }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const size_t i : succeeded) {
                if (!server_->Device(i)->online) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    if (c.tab == BATTAB_REBOOT) {
        for (const size_t i : succeeded) {
            EXPECT_EQ(server_->Device(i)->effects.boots, 1u) << i;
        }
    }
    EXPECT_TRUE(FoundAgain(page, succeeded));
    EXPECT_EQ(CellOf(page, wrongPassword), Result(9));
}

INSTANTIATE_TEST_SUITE_P(Pages, FixedPagesTest, ::testing::ValuesIn(kFixedCases),
                         [](const ::testing::TestParamInfo<TFixedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BatPagesTest, RebootStopsAtADeviceThatCannotReboot) {
    // Device 15 reports no reboot capability, but its flags are not valid.
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& fleet) {
        fleet[15].abilityValid = false;
    };
    OpenMainWithFleet();
    CDlgBatPro& page = OpenTab(BATTAB_REBOOT);
    page.List().Sort(0, true);  // by address: the devices in their order
    CheckDevices(page, {6, 7, 8});
    Type(page, CDlgBatPro::IDC_PWD, QString::fromLatin1(devsim::kGeneratedPassword));
    ClickSend(page);

    // Device 6 is sent; 7 is refused with its address and the send ends there.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], QStringLiteral("The device 127.1.0.8 does not support rebooting."));
    EXPECT_EQ(CellOf(page, 6), Bat("cmdsend"));
    EXPECT_TRUE(CellOf(page, 7).isEmpty());
    EXPECT_TRUE(CellOf(page, 8).isEmpty());
    ASSERT_TRUE(Answered(page, {6}));
    EXPECT_EQ(CellOf(page, 6), Result(0));
    EXPECT_TRUE(server_->Device(8)->online);
    // The typed password still counts: the same page can send again.
    EXPECT_EQ(page.IsPwdTyped(), 1);

    page.List().SetCheck(Row(page, 6), false);
    page.List().SetCheck(Row(page, 7), false);
    CheckDevices(page, {15});
    ASSERT_TRUE(page.Control(CDlgBatPro::IDC_SEND)->isEnabled());
    ClickSend(page);
    EXPECT_EQ(boxes_.size(), 1u);
    ASSERT_TRUE(Answered(page, {8, 15}));
    for (const size_t i : {8u, 15u}) {
        EXPECT_EQ(CellOf(page, i), Result(0)) << i;
        EXPECT_FALSE(server_->Device(i)->online) << i;
    }
}

TEST_F(BatPagesTest, PagesSharingAnAnswerMessageTakeOnlyTheirOwnAnswers) {
    OpenMainWithFleet();
    CDlgBatPro& reset = OpenTab(BATTAB_RESET);
    CheckDevices(reset, {6});
    Type(reset, CDlgBatPro::IDC_PWD, QString::fromLatin1(devsim::kGeneratedPassword));
    ClickSend(reset);
    ASSERT_TRUE(Answered(reset, {6}));
    EXPECT_EQ(CellOf(reset, 6), Result(0));

    // The black/white-list page answers on the same message as the reset page.
    m_wnd->TabWnd()->setCurrentIndex(BATTAB_BWLIST);
    CDlgBatPro& bwList = *m_wnd->Page(BATTAB_BWLIST);
    CheckDevices(bwList, {0, 1});
    Type(bwList, CDlgBatPro::IDC_PWD, QString::fromLatin1(devsim::kGeneratedPassword));
    ClickSend(bwList);
    ASSERT_TRUE(Answered(bwList, {0, 1}));
    EXPECT_EQ(CellOf(bwList, 0), Result(0));
    EXPECT_EQ(CellOf(bwList, 1), Result(0));
    EXPECT_TRUE(CellOf(reset, 0).isEmpty());
    EXPECT_TRUE(CellOf(reset, 1).isEmpty());
    EXPECT_EQ(server_->Device(0)->effects.executed[ostrawick::wire::kCmdReset], 0u);
}

// ---------------------------------------------------------------- activation

TEST_F(BatPagesTest, ActivationGivesNewDevicesTheirPasswordAndMail) {
    // Devices 1, 3, 6, 8 and 13 are new, with the extended marker; 9 and 19 are new without it.
    const Devices fresh = {1, 3, 6, 8, 13};
    m_fnTuneFleet = [&](std::vector<devsim::DeviceProfile>& fleet) {
        for (const size_t i : fresh) {
            fleet[i].activated = false;
            fleet[i].password.clear();
        }
    };
    OpenMainWithFleet();
    const size_t wrongPassword = 3;
    const size_t silent = 6;
    SetFaults(wrongPassword, silent);

    CDlgBatPro& page = OpenTab(BATTAB_ACTIVE);
    EXPECT_EQ(Listed(page), fresh);
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_MAIL)->isVisible());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_NEWPWD)->isVisible());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_NEWPWDCONF)->isVisible());
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_PWD)->isVisible());
    ::ClickSelectAll(page);

    // Inputs the rules refuse: their message, and nothing is sent.
    const struct {
        const char* pwd;
        const char* confirm;
        const char* mail;
        const char* message;
    } refused[] = {
        {"Install-2024", "Install-2025", "installer@example.org", "pwdtwo"},
        {"install", "install", "installer@example.org", "pwdlen"},
        {"Install-2024", "Install-2024", "installer@example", "mailerr"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        boxes_.clear();
        Type(page, CDlgBatPro::IDC_NEWPWD, QString::fromLatin1(r.pwd));
        Type(page, CDlgBatPro::IDC_NEWPWDCONF, QString::fromLatin1(r.confirm));
        Type(page, CDlgBatPro::IDC_MAIL, QString::fromLatin1(r.mail));
        ClickSend(page);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], Bat(r.message));
        EXPECT_TRUE(CellOf(page, 1).isEmpty());
        EXPECT_TRUE(page.Pending().empty());
    }

    Type(page, CDlgBatPro::IDC_NEWPWD, QStringLiteral("Install-2024"));
    Type(page, CDlgBatPro::IDC_NEWPWDCONF, QStringLiteral("Install-2024"));
    Type(page, CDlgBatPro::IDC_MAIL, QStringLiteral("installer@example.org"));
    boxes_.clear();
    ClickSend(page);
    EXPECT_TRUE(boxes_.empty());
    for (const size_t i : fresh) {
        EXPECT_EQ(CellOf(page, i), Bat("cmdsend")) << i;
    }
    ASSERT_TRUE(Answered(page, {1, 3, 8, 13}));
    const Devices activated = {1, 8, 13};
    ASSERT_TRUE(LeftMainList(activated));
    for (const size_t i : fresh) {
        SCOPED_TRACE(i);
        const devsim::DeviceProfile now = server_->Device(i)->settings;
        if (activated.count(i) != 0) {
            EXPECT_EQ(CellOf(page, i), Result(0));
            EXPECT_TRUE(now.activated);
            EXPECT_EQ(now.password, "Install-2024");
            EXPECT_EQ(now.mail, "installer@example.org");
            EXPECT_FALSE(InMainList(i));
        } else {
            EXPECT_FALSE(now.activated);
            EXPECT_TRUE(now.password.empty());
        }
    }
    EXPECT_EQ(CellOf(page, wrongPassword), Result(9));
    EXPECT_EQ(CellOf(page, silent), Bat("cmdsend"));
    EndWaits(page);
    EXPECT_EQ(CellOf(page, silent), Result(13));

    // Found again, activated: their rows show "doned"; activated devices never join the list.
    EXPECT_TRUE(FoundAgain(page, activated));
    EXPECT_EQ(Listed(page), fresh);
    EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(fresh.size()));
}

// ---------------------------------------------------------------- password

TEST_F(BatPagesTest, PasswordPageChangesThePasswordOfEachDevice) {
    // Device 3's password is another one, so the typed current password is wrong for it.
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& fleet) {
        fleet[3].password = "Other-pass-3";
    };
    OpenMainWithFleet();
    const size_t silent = 5;
    devsim::DiscoveryFaults drop;
    drop.dropAnswers = true;
    server_->SetDeviceFaults(silent, drop);

    CDlgBatPro& page = OpenTab(BATTAB_PWD);
    const Devices listed = AllBut({4, 9, 14, 19});
    EXPECT_EQ(Listed(page), listed);
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_PWD)->isVisible());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_NEWPWD)->isVisible());
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_MAIL)->isVisible());
    // A saved password is not used here: the typed current password is.
    SetSavedPassword(page.DevView().GetItemOfRow(Row(page, 1)), "Wrong-saved-1");
    ::ClickSelectAll(page);
    Type(page, CDlgBatPro::IDC_PWD, QString::fromLatin1(devsim::kGeneratedPassword));

    // A new password the rule refuses: nothing is sent, nothing is subscribed or pending.
    Type(page, CDlgBatPro::IDC_NEWPWD, QStringLiteral("abcdefgh"));
    Type(page, CDlgBatPro::IDC_NEWPWDCONF, QStringLiteral("abcdefgh"));
    ClickSend(page);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], Bat("pwdformat"));
    EXPECT_TRUE(page.Pending().empty());
    EXPECT_TRUE(CellOf(page, 0).isEmpty());

    Type(page, CDlgBatPro::IDC_NEWPWD, QStringLiteral("Changed-2024"));
    Type(page, CDlgBatPro::IDC_NEWPWDCONF, QStringLiteral("Changed-2024"));
    ClickSend(page);
    EXPECT_EQ(boxes_.size(), 1u);
    for (const size_t i : listed) {
        EXPECT_EQ(CellOf(page, i), Bat("cmdsend")) << i;
    }
    Devices answering = listed;
    answering.erase(silent);
    ASSERT_TRUE(Answered(page, answering));
    Devices changed = answering;
    changed.erase(3);
    ASSERT_TRUE(LeftMainList(changed));
    for (const size_t i : changed) {
        EXPECT_EQ(CellOf(page, i), Result(0)) << i;
        EXPECT_EQ(server_->Device(i)->settings.password, "Changed-2024") << i;
    }
    EXPECT_EQ(CellOf(page, 3), Result(9));
    EXPECT_EQ(server_->Device(3)->settings.password, "Other-pass-3");
    EXPECT_EQ(server_->Device(silent)->settings.password, devsim::kGeneratedPassword);
    EndWaits(page);
    EXPECT_EQ(CellOf(page, silent), Result(13));
    EXPECT_TRUE(FoundAgain(page, changed));
}

}  // namespace
