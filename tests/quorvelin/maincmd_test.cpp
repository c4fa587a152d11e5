// The main window's commands against simulated devices: what each button, list notification and
// menu command opens or sends for the selected device, the buttons a selection enables, the
// context menu's greyed items, the help menu, the hidden reboot and the device drag.
#include <QDrag>
#include <QMimeData>
#include <QTabWidget>

#include <compat/clock.h>

#include <filesystem>
#include <fstream>

#include "devlist_drag.h"
#include "dlgabout.h"
#include "dlgbatchwnd.h"
#include "dlgbatpro.h"
#include "dlgnetipv6param.h"
#include "dlgnetparam.h"
#include "langxml.h"
#include "mainwnd_rules.h"
#include "maincmd_fixture.h"
#include "program_globals.h"
#include "support/packed_field.h"
#include "wire/ostrawick_wire.h"

namespace maincmd {
namespace {

constexpr uint64_t kTick = 424242;

// How a case reaches its command.
enum class Via { Button, DoubleClick, ContextMenu, HelpMenu };

// What a command opened.
struct TOpened {
    std::vector<std::vector<std::string>> shell;  // argument vectors started
    std::string dialog;                           // "batch", "about", "netparam", "netipv6" or ""
    int batchTab = -1;
    QStringList batchKeys;  // preselected devices while the batch window was open
    int batchIpv6 = -1;
    QString batchType;
    QStringList ticked;  // devices ticked on the page opened; "no page" for a tab without one
};

class MainCmdCommandTest : public MainCmdTest {
protected:
    // Selects the device's row, runs the command as the user would and answers what it opens.
    TOpened Run(Via via, int command, size_t dev, bool ipv6) {
        TOpened seen;
        const int row = RowOf(dev, ipv6);
        EXPECT_GE(row, 0);
        ClickRow(row);
        opened_.clear();

        CUiWatcher watcher;
        watcher.onMenu = [command](QMenu& menu) { ChooseMenuItem(menu, command); };
        watcher.onDialog = [&seen](QDialog& dialog) {
            if (auto* batch = dynamic_cast<CDlgBatchWnd*>(&dialog)) {
                seen.dialog = "batch";
                seen.batchTab = batch->TabWnd()->currentIndex();
                seen.batchKeys = g_arrBatchSelKeys;
                seen.batchIpv6 = g_bBatchIpv6;
                seen.batchType = g_strBatchDevType;
                if (CDlgBatPro* page = batch->Page(seen.batchTab)) {
                    for (int row = 0; row < page->List().GetItemCount(); ++row) {
                        const TDevItem* item = page->DevView().GetItemOfRow(row);
                        if (page->List().GetCheck(row) && item != nullptr) {
                            seen.ticked.append(QString::fromStdString(FieldText(item->szDevKey)));
                        }
                    }
                } else {
                    seen.ticked.append("no page");
                }
            } else if (dynamic_cast<CAboutDlg*>(&dialog) != nullptr) {
                seen.dialog = "about";
            } else if (dynamic_cast<CDlgNetIpv6Param*>(&dialog) != nullptr) {
                seen.dialog = "netipv6";
            } else if (dynamic_cast<CDlgNetParam*>(&dialog) != nullptr) {
                seen.dialog = "netparam";
            } else {
                seen.dialog = "other";
            }
            dialog.reject();
        };
        switch (via) {
            case Via::Button:
                QTest::mouseClick(dlg_->Control(command), Qt::LeftButton);
                break;
            case Via::DoubleClick:
                QTest::mouseDClick(dlg_->DeviceList().viewport(), Qt::LeftButton, {},
                                   RowPoint(row));
                break;
            case Via::ContextMenu:
                RightClickRow(row);
                break;
            case Via::HelpMenu:
                QTest::mouseClick(dlg_->Control(CQuorvelinDlg::IDC_HELP), Qt::LeftButton);
                break;
        }
        seen.shell = opened_;
        return seen;
    }

    std::vector<std::string> Xdg(const std::string& target) { return {"xdg-open", target}; }
};

// One command of the main window on one device.
struct TCommand {
    const char* name;
    Via via;
    int command;  // button, menu item or help item
    size_t dev;
    bool ipv6;  // the device's IPv6 record
};

TEST_F(MainCmdCommandTest, WebPageCommandsOpenTheDevicesAddress) {
    StartFleet();
    compat::TestClock clock(kTick);
    const std::string tick = std::to_string(kTick);
    using D = CQuorvelinDlg;
    const struct {
        TCommand cmd;
        std::string url;
    } cases[] = {
        // The new web page for firmware 7 and later, the bare address for older firmware.
        {{"button", Via::Button, D::IDC_LOGIN, kIpcNew, false},
         "http://127.5.0.1/index.htm?_=" + tick},
        {{"button, old firmware", Via::Button, D::IDC_LOGIN, kIpcOld, false}, "http://127.5.0.2"},
        {{"double click, not extended", Via::DoubleClick, 0, kPlain, false},
         "http://127.5.0.3/index.htm?_=" + tick},
        {{"menu, IPv6", Via::ContextMenu, ID_DEVMENU_LOGIN, kV6, true},
         "http://[2001:db8:0:0:0:0:0:504]/index.htm?_=" + tick},
        {{"menu, the IPv6 device's IPv4 record", Via::ContextMenu, ID_DEVMENU_LOGIN, kV6, false},
         "http://127.5.0.4/index.htm?_=" + tick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd.name);
        const TOpened seen = Run(c.cmd.via, c.cmd.command, c.cmd.dev, c.cmd.ipv6);
        EXPECT_EQ(seen.shell, std::vector<std::vector<std::string>>{Xdg(c.url)});
        EXPECT_EQ(seen.dialog, "");
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainCmdCommandTest, BatchCommandsOpenTheWindowAtTheirPageWithTheDevicePreselected) {
    StartFleet();
    const struct {
        TCommand cmd;
        int tab;
        bool listed;  // the page lists the device (and so ticks it)
    } cases[] = {
        {{"button", Via::Button, CQuorvelinDlg::IDC_BATPRO, kIpcNew, false}, BATTAB_REBOOT, true},
        {{"menu reboot, IPv6", Via::ContextMenu, ID_DEVMENU_REBOOT, kV6, true},
         BATTAB_REBOOT,
         true},
        {{"menu upgrade", Via::ContextMenu, ID_DEVMENU_UPGRADE, kIpcNew, false},
         BATTAB_UPGRADE,
         true},
        // The activation page lists devices that are not activated only.
        {{"menu activate", Via::ContextMenu, ID_DEVMENU_ACTIVE, kIpcOld, false},
         BATTAB_ACTIVE,
         false},
        // A device that is not activated opens the activation page whatever was asked.
        {{"button, not activated", Via::Button, CQuorvelinDlg::IDC_BATPRO, kInactive, false},
         BATTAB_ACTIVE,
         true},
        {{"menu upgrade, not activated", Via::ContextMenu, ID_DEVMENU_UPGRADE, kInactive, false},
         BATTAB_ACTIVE,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd.name);
        const TOpened seen = Run(c.cmd.via, c.cmd.command, c.cmd.dev, c.cmd.ipv6);
        const QString key = QString::fromStdString(KeyOf(c.cmd.dev, c.cmd.ipv6));
        EXPECT_TRUE(seen.shell.empty());
        EXPECT_EQ(seen.dialog, "batch");
        EXPECT_EQ(seen.batchTab, c.tab);
        EXPECT_EQ(seen.batchKeys, QStringList{key});
        EXPECT_EQ(seen.batchIpv6, c.cmd.ipv6 ? 1 : 0);
        EXPECT_EQ(seen.batchType, QString::fromStdString(profiles_[c.cmd.dev].model));
        // A tab whose page is not built yet has nothing to tick.
        if (seen.ticked != QStringList{"no page"}) {
            EXPECT_EQ(seen.ticked, c.listed ? QStringList{key} : QStringList{});
        }
        // Closing the window empties the preselection.
        EXPECT_TRUE(g_arrBatchSelKeys.isEmpty());
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainCmdCommandTest, DialogCommandsOpenTheirDialog) {
    StartFleet();
    using D = CQuorvelinDlg;
    const struct {
        TCommand cmd;
        const char* dialog;
    } cases[] = {
        // Network parameters: the dialog of the selected record's family.
        {{"menu network, IPv4", Via::ContextMenu, ID_DEVMENU_NETPARAM, kPlain, false}, "netparam"},
        {{"menu network, IPv6", Via::ContextMenu, ID_DEVMENU_NETPARAM, kV6, true}, "netipv6"},
        {{"button network, IPv4 record", Via::Button, D::IDC_NETMODIFY, kV6, false}, "netparam"},
        {{"help about", Via::HelpMenu, D::ID_HELP_ABOUT, kIpcNew, false}, "about"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd.name);
        const TOpened seen = Run(c.cmd.via, c.cmd.command, c.cmd.dev, c.cmd.ipv6);
        EXPECT_TRUE(seen.shell.empty());
        EXPECT_EQ(seen.dialog, c.dialog);
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainCmdCommandTest, WebPageOfAnExtendedDeviceFallsBackWhenTheOpenerFails) {
    StartFleet();
    compat::TestClock clock(kTick);
    openerStarts_ = false;
    const TOpened seen = Run(Via::Button, CQuorvelinDlg::IDC_LOGIN, kIpcOld, false);
    // The desktop's handler, then the browser by name: both are xdg-open here.
    EXPECT_EQ(seen.shell, (std::vector<std::vector<std::string>>{Xdg("http://127.5.0.2"),
                                                                 Xdg("http://127.5.0.2")}));
    EXPECT_TRUE(boxes_.empty());  // a failure is only logged
    // The button keeps its state, and the focus went from the clicked button back to the list.
    EXPECT_TRUE(IsEnabled(CQuorvelinDlg::IDC_LOGIN));
    EXPECT_EQ(dlg_->focusWidget(), &dlg_->DeviceList());
}

TEST_F(MainCmdCommandTest, SelectionEnablesTheButtonsByDeviceClass) {
    StartFleet();
    using D = CQuorvelinDlg;
    struct Case {
        size_t dev;
        bool login, pwdReset, batch, network;
    } cases[] = {
        {kIpcNew, true, true, true, true},    {kPlain, true, false, true, true},
        {kInactive, true, true, true, true},  {kNvr, true, true, true, true},
        {kPtz, true, true, false, false},     {kFisheye, true, true, true, true},
        {kThermal, true, true, true, true},   {kDoorbell, true, true, false, false},
        {kPlatform, true, true, false, true}, {k2101, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(profiles_[c.dev].model);
        ClickRow(RowOf(c.dev));
        EXPECT_EQ(IsEnabled(D::IDC_LOGIN), c.login);
        EXPECT_EQ(IsEnabled(D::IDC_PWDRESET), c.pwdReset);
        EXPECT_EQ(IsEnabled(D::IDC_BATPRO), c.batch);
        EXPECT_EQ(IsEnabled(D::IDC_NETMODIFY), c.network);
        EXPECT_EQ(dlg_->SelectedKey(), KeyOf(c.dev));
    }

    // An offline device (a device-list import's placeholder): nothing to do with it, and the
    // device remembered for the next search stays the one before.
    TDevItem placeholder;
    std::memset(&placeholder, 0, sizeof(placeholder));
    placeholder.dwIp = 0x7F050063;
    placeholder.wActState = DEV_ACT_OFFLINE;
    placeholder.dwPwdSaved = 1;
    dlg_->DeviceMap().AddOrUpdate(placeholder);
    ASSERT_EQ(Rows(), kFleetRows + 1);
    int offlineRow = -1;
    for (int row = 0; row < Rows(); ++row) {
        if (dlg_->DeviceMap().GetItemOfRow(row)->wActState == DEV_ACT_OFFLINE) {
            offlineRow = row;
        }
    }
    ASSERT_GE(offlineRow, 0);
    ClickRow(offlineRow);
    for (int id : {D::IDC_LOGIN, D::IDC_PWDRESET, D::IDC_BATPRO, D::IDC_NETMODIFY}) {
        EXPECT_FALSE(IsEnabled(id)) << id;
    }
    EXPECT_EQ(dlg_->SelectedKey(), KeyOf(k2101));
}

// The items a device's context menu offers and greys, as the menu shows them.
class MainCmdMenuTest : public MainCmdTest {
protected:
    struct TMenuSeen {
        QStringList texts;
        std::vector<int> greyed;
    };

    TMenuSeen OpenMenu(int row) {
        TMenuSeen seen;
        CUiWatcher watcher;
        watcher.onMenu = [&seen](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                seen.texts.append(action->text());
                if (!action->isEnabled()) {
                    seen.greyed.push_back(action->objectName().toInt());
                }
            }
            QTest::keyClick(&menu, Qt::Key_Escape);
        };
        ClickRow(row);
        RightClickRow(row);
        return seen;
    }
};

TEST_F(MainCmdMenuTest, ContextMenuGreysItemsByDeviceClass) {
    StartFleet();
    constexpr int kNet = ID_DEVMENU_NETPARAM;
    constexpr int kReboot = ID_DEVMENU_REBOOT;
    constexpr int kUpgrade = ID_DEVMENU_UPGRADE;
    constexpr int kActive = ID_DEVMENU_ACTIVE;
    struct Case {
        size_t dev;
        bool ipv6;
        std::vector<int> greyed;
    } cases[] = {
        {kIpcNew, false, {}},
        {kPlain, false, {kActive}},
        {kV6, true, {}},
        {kInactive, false, {}},
        {kNvr, false, {kUpgrade}},
        {kPtz, false, {kNet, kReboot, kUpgrade, kActive}},
        {kFisheye, false, {kActive}},
        {kThermal, false, {kUpgrade, kActive}},
        {kDoorbell, false, {kNet, kReboot, kUpgrade, kActive}},
        {kPlatform, false, {kReboot, kUpgrade, kActive}},
        {k2101, false, {kReboot, kUpgrade, kActive}},
        {kNoAbility, false, {kReboot, kUpgrade}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(profiles_[c.dev].model + (c.ipv6 ? " (IPv6)" : ""));
        const TMenuSeen seen = OpenMenu(RowOf(c.dev, c.ipv6));
        EXPECT_EQ(seen.texts, (QStringList{"Modify Network Parameters", "Reboot", "Web Login",
                                           "Upgrade", "Activate"}));
        EXPECT_EQ(seen.greyed, c.greyed);
    }
    // Nothing is opened by looking at a menu.
    EXPECT_TRUE(opened_.empty());
}

TEST_F(MainCmdMenuTest, ContextMenuTextsFollowTheLanguage) {
    StartFleet();
    struct Case {
        int langType;
        QStringList texts;  // empty: those of the language file
    } cases[] = {
        {3, {}},  // French: from the language file
        {0, {"修改网络参数", "重启", "网页登录", "升级", "激活"}},
        {9, {}},
        {1, {"Modify Network Parameters", "Reboot", "Web Login", "Upgrade", "Activate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langType);
        dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + c.langType);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return SearchButton()->isEnabled() && Rows() == kFleetRows; }, kWaitMs));
        QStringList expected = c.texts;
        if (expected.isEmpty()) {
            CLangXml lang;
            lang.Load("Languages.xml", static_cast<unsigned>(c.langType));
            for (const char* key : {"modify", "reboot", "login", "upgrade", "active"}) {
                expected.append(QString::fromStdString(lang.GetText(key)));
                EXPECT_FALSE(expected.back().isEmpty()) << key;
            }
        }
        EXPECT_EQ(OpenMenu(RowOf(kIpcNew)).texts, expected);
    }
}

TEST_F(MainCmdCommandTest, UserManualOpensTheFileOfTheLanguageWhenItIsThere) {
    StartFleet();
    // The manual is looked for in the program folder; the test's own folder stands in for it
    // while the command runs.
    testsupport::TempDir folder;
    const std::string dir = folder.Path() + "/";
    std::ofstream(dir + "User_Manual_en.pdf") << "%PDF-1.4\n";
    std::ofstream(dir + "User_Manual_ru.pdf") << "%PDF-1.4\n";
    struct Case {
        int langType;
        std::vector<std::vector<std::string>> shell;
    } cases[] = {
        {1, {Xdg(dir + "User_Manual_en.pdf")}},
        {10, {Xdg(dir + "User_Manual_ru.pdf")}},
        {7, {Xdg(dir + "User_Manual_en.pdf")}},
        {0, {}},  // no Chinese manual: nothing happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langType);
        g_nLangType = static_cast<uint8_t>(c.langType);
        SetAppDirA(dir);
        opened_.clear();
        dlg_->OnHelp(CQuorvelinDlg::ID_HELP_MANUAL);
        SetAppDirA(QUORVELIN_BIN_DIR);
        EXPECT_EQ(opened_, c.shell);
    }
    // Through the help button's menu, in the window's language.
    g_nLangType = 1;
    SetAppDirA(dir);
    const TOpened seen = Run(Via::HelpMenu, CQuorvelinDlg::ID_HELP_MANUAL, kIpcNew, false);
    SetAppDirA(QUORVELIN_BIN_DIR);
    EXPECT_EQ(seen.shell, (std::vector<std::vector<std::string>>{Xdg(dir + "User_Manual_en.pdf")}));
    EXPECT_EQ(seen.dialog, "");
    // A command the menu does not know does nothing.
    opened_.clear();
    dlg_->OnHelp(32000);
    EXPECT_TRUE(opened_.empty());
}

// Result codes of the reboot answers it receives.
class RebootAcks : public compat::CMsgTarget {
public:
    RebootAcks() { theApp.SubscribeMsg(this, WM_DEV_REBOOT_ACK); }
    ~RebootAcks() override { theApp.UnsubscribeMsg(WM_DEV_REBOOT_ACK, this); }
    intptr_t OnMessage(uint32_t /*msg*/, uintptr_t /*wParam*/, intptr_t lParam) override {
        TDevAck ack;
        std::memcpy(&ack, reinterpret_cast<const void*>(lParam), sizeof(ack));
        codes.push_back(Copy(ack.dwResult));
        return 0;
    }
    std::vector<uint32_t> codes;
};

// The hidden reboot command reboots the selected device with the reboot password setting and
// takes it off the list until a search finds it again.
TEST_F(MainCmdCommandTest, HiddenRebootUsesThePasswordSettingAndRelistsTheDevice) {
    StartFleet([](std::vector<devsim::DeviceProfile>& fleet) {
        fleet[kIpcOld].password = CQuorvelinDlg::kDefaultRebootPwd;
        fleet[kFisheye].password = "Changed-pwd-9";
    });
    // The button stays out of sight for good.
    EXPECT_FALSE(dlg_->Control(CQuorvelinDlg::IDC_HIDDEN_REBOOT)->isVisible());
    EXPECT_FALSE(dlg_->Control(CQuorvelinDlg::IDC_HIDDEN_REBOOT)->isEnabled());

    // A reboot lasts until the test has seen the device gone.
    devsim::DiscoveryFaults hold;
    hold.holdReboot = true;
    server_->SetFaults(hold);
    RebootAcks acks;
    struct Case {
        const char* name;
        size_t dev;
        const char* setting;  // null: the shipped password
        uint32_t code;
    } cases[] = {
        {"shipped password", kIpcOld, nullptr, 0},
        {"changed setting", kFisheye, "Changed-pwd-9", 0},
        {"device with another password", kThermal, nullptr, devsim::kCodeAuthFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theApp.WriteString(
            CQuorvelinDlg::kRebootPwdEntry,
            QString::fromLatin1(c.setting != nullptr ? c.setting
                                                     : CQuorvelinDlg::kDefaultRebootPwd));
        acks.codes.clear();
        ClickRow(RowOf(c.dev));
        dlg_->OnHiddenReboot();
        // Off the list at once: the command went out.
        EXPECT_LT(RowOf(c.dev), 0);
        EXPECT_EQ(Rows(), kFleetRows - 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !acks.codes.empty(); }, kWaitMs));
        EXPECT_EQ(acks.codes, std::vector<uint32_t>{c.code});
        const bool rebooted = c.code == 0;
        EXPECT_EQ(server_->Device(c.dev)->effects.executed[ostrawick::wire::kCmdReboot],
                  rebooted ? 1u : 0u);
        if (rebooted) {
            // A search while it reboots does not find it; once it is back, one does.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !server_->Device(c.dev)->online; }, kWaitMs));
            SearchFor(kFleetRows - 1);
            ASSERT_TRUE(server_->ReleaseReboot(c.dev));
            ASSERT_TRUE(QTest::qWaitFor([&] { return server_->Device(c.dev)->online; }, kWaitMs));
        }
        SearchFor(kFleetRows);
        EXPECT_GE(RowOf(c.dev), 0);
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainCmdCommandTest, DraggingThreeRowsCarriesTheirRecordsInTheDragFormat) {
    StartFleet();
    CListCtrlEx& list = dlg_->DeviceList();
    list.Sort(list.ShownColumnOf(DEVCOL_ADDRESS), true);
    // Three rows, picked out of order with Ctrl as the user does.
    ClickRow(RowOf(kTagged));
    for (size_t dev : {kIpcNew, kV6}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          RowPoint(RowOf(dev, dev == kV6)));
    }
    ASSERT_EQ(list.GetSelectedRows().size(), 3u);

    QByteArray data;
    QStringList formats;
    Qt::DropActions allowed;
    int drags = 0;
    dlg_->SetDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        ++drags;
        formats = drag.mimeData()->formats();
        data = drag.mimeData()->data(g_cfDevList);
        allowed = actions;
        return Qt::CopyAction;
    });
    // Press on a selected row and move the mouse with the button held.
    QWidget* viewport = list.viewport();
    const QPoint from = RowPoint(RowOf(kIpcNew));
    const QPoint to = from + QPoint(0, 3 * QApplication::startDragDistance());
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // The first move starts dragging, one far enough away starts the drag.
    for (const QPoint& at : {from + QPoint(0, 1), to}) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);

    ASSERT_EQ(drags, 1);
    EXPECT_EQ(formats, QStringList{g_cfDevList});
    EXPECT_EQ(allowed, Qt::DropActions(Qt::CopyAction));
    // The rows in list order (by address): 127.5.0.1, the IPv6 record of 127.5.0.4, 127.5.0.13.
    const auto record = [](const std::string& name, const std::string& ip, const std::string& type,
                           const std::string& tag) {
        std::string r(sizeof(TDevDragRecord), '\0');
        r.replace(0, name.size(), name);
        r.replace(256, ip.size(), ip);
        r.replace(320, type.size(), type);
        r.replace(352, tag.size(), tag);
        return r;
    };
    const int v6Row = RowOf(kV6, true);
    ASSERT_LT(RowOf(kIpcNew), v6Row);
    ASSERT_LT(v6Row, RowOf(kTagged));
    const std::string expected = std::string("\x03\x00\x00\x00", 4) +
                                 record("Camera 0", "127.5.0.1", "QB-2120", "PU") +
                                 record("Camera 3", "2001:db8:0:0:0:0:0:504", "QB-3180", "PU") +
                                 record("门口 camera", "127.5.0.13", "QB-2120", "2800");
    ASSERT_EQ(data.size(), 4 + 3 * 640);
    EXPECT_EQ(data.toStdString(), expected);
}

}  // namespace
}  // namespace maincmd
