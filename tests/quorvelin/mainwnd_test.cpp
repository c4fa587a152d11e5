// The main window against simulated devices on loopback (offscreen): the Search button and its
// settling, the columns and their order, sorting, switching language (captions that fit, the
// sort column kept), a rebooting device that comes back with the periodic re-search, answers
// routed to subscribed windows, the unicast range scan and a shut-down that hides the window at
// once and leaves no late answer to the freed window.
#include "quorvelindlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QTest>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dlgbroadset.h"
#include "mainwnd_fixture.h"
#include "ipaddressedit.h"
#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelinapp.h"
#include "support/found_device.h"
#include "support/temp_dir.h"
#include "support/udp_drops.h"

namespace {

// Records the messages it receives.
class AckRecorder : public compat::CMsgTarget {
public:
    struct Entry {
        uint32_t msg;
        uintptr_t wParam;
        TDevAck ack;
    };
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        Entry entry{msg, wParam, {}};
        std::memcpy(&entry.ack, reinterpret_cast<const void*>(lParam), sizeof(TDevAck));
        entries.push_back(entry);
        return 0;
    }
    std::vector<Entry> entries;
};

TEST_F(MainWndTest, SearchListsEveryDeviceOnceAfterSettlingWithTheColumnsOfTheSettings) {
    StartDevices();
    OpenWindow();
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().toStdString();  // the client library started
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quorvelin 3.0"));
    EXPECT_FALSE(dlg_->windowIcon().isNull());
    for (int id : {CQuorvelinDlg::IDC_SETCOL, CQuorvelinDlg::IDC_EXPORT,
                   CQuorvelinDlg::IDC_LANGUAGE, CQuorvelinDlg::IDC_HELP}) {
        EXPECT_FALSE(qobject_cast<QPushButton*>(dlg_->Control(id))->icon().isNull()) << id;
    }
    // The start-up search collects the answers like Search and lists them in one insertion once
    // they have settled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Rows() == static_cast<int>(kDevices) && !dlg_->DeviceMap().IsDeferred(); },
        kWaitMs));
    EXPECT_EQ(insertions_, std::vector<int>{static_cast<int>(kDevices)});

    // Search empties the list and fills it again in one batch once the answers have settled.
    QTest::mouseClick(SearchButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg_->DeviceMap().IsDeferred());
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->DeviceMap().IsDeferred(); }, kWaitMs));
    EXPECT_EQ(Rows(), static_cast<int>(kDevices));
    EXPECT_EQ(dlg_->DeviceMap().GetDeviceCount(), kDevices);
    // The button stays locked for the 13 progress steps, then the list has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SearchButton()->isEnabled(); }, kWaitMs));

    const std::vector<QString> expected = {
        "No.", "IP",      "Device Name", "Device Type",  "Subnet Mask", "Gateway",
        "MAC", "Version", "Serial No.",  "Running Time", "Status"};
    EXPECT_EQ(Captions(), expected);
    // Settings that were never written are stored as all columns in the order A to K.
    EXPECT_EQ(theApp.GetString("ColMainSz"), QStringLiteral("ABCDEFGHIJK"));
    EXPECT_EQ(theApp.GetInt("ColMainInt", 0), 0x7FF);

    std::vector<QString> addresses = ColumnTexts(DEVCOL_ADDRESS);
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::unique(addresses.begin(), addresses.end()), addresses.end());
}

// Thousands of devices answering at once: every one is listed, by the start-up search and by
// Search. Where the system caps receive buffers below what a burst needs, the answers come
// spread over a second instead.
TEST_F(MainWndTest, ALargeSearchListsEveryDeviceAtStartUpAndOnSearch) {
    constexpr size_t kFleet = 5000;
    StartDevices(20000, kFleet, testsupport::LargeReceiveBuffersAllowed() ? 0 : 1000);
    OpenWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Rows() == static_cast<int>(kFleet) && !dlg_->DeviceMap().IsDeferred(); },
        kWaitMs));
    SearchFor(static_cast<int>(kFleet));
    std::vector<QString> addresses = ColumnTexts(DEVCOL_ADDRESS);
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::unique(addresses.begin(), addresses.end()), addresses.end());
}

TEST_F(MainWndTest, SortingByColumnsOrdersTheRowsByTheDeviceRecords) {
    StartDevices();
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));
    CListCtrlEx& list = dlg_->DeviceList();

    // Addresses compare as numbers byte by byte, not as texts (127.1.0.9 < 127.1.0.10).
    list.Sort(list.ShownColumnOf(DEVCOL_ADDRESS), false);
    std::vector<uint32_t> ips;
    for (const QString& text : ColumnTexts(DEVCOL_ADDRESS)) {
        ips.push_back(ntohl(inet_addr(text.toLatin1().constData())));
    }
    EXPECT_TRUE(std::is_sorted(ips.rbegin(), ips.rend()));
    EXPECT_EQ(ips.front(), profiles_.back().ip);

    list.Sort(list.ShownColumnOf(DEVCOL_NAME), true);
    std::vector<QString> names = ColumnTexts(DEVCOL_NAME);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));

    // A search keeps the sort order: the collected devices are listed in it.
    SearchFor(static_cast<int>(kDevices));
    EXPECT_EQ(ColumnTexts(DEVCOL_NAME), names);
}

TEST_F(MainWndTest, SwitchingLanguageRelabelsTheWindowAndSearchesAgain) {
    StartDevices();
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));
    QWidget* search = SearchButton();
    EXPECT_EQ(qobject_cast<QPushButton*>(search)->text(), QStringLiteral("Search"));

    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST);  // simplified Chinese
    EXPECT_EQ(g_nLangType, 0);
    CLangXml zh;
    zh.Load("QuorvelinDlg.xml", 0);
    ASSERT_FALSE(zh.GetText("devicesearch").empty());
    EXPECT_EQ(qobject_cast<QPushButton*>(search)->text(),
              QString::fromStdString(zh.GetText("devicesearch")));
    EXPECT_EQ(Captions().front(), QString::fromStdString(zh.GetText("ID")));
    EXPECT_TRUE(dlg_->DeviceMap().IsDeferred());  // the language change started a search
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == static_cast<int>(kDevices); }, kWaitMs));
    QAction* chinese = dlg_->LanguageMenu()->findChild<QAction*>("32774");
    ASSERT_NE(chinese, nullptr);
    EXPECT_TRUE(chinese->isChecked());

    dlg_->OnLanguage(0);  // no item chosen: nothing happens
    EXPECT_EQ(g_nLangType, 0);

    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 1);
    EXPECT_EQ(qobject_cast<QPushButton*>(search)->text(), QStringLiteral("Search"));
    EXPECT_EQ(Captions().front(), QStringLiteral("No."));
}

TEST_F(MainWndTest, RebootedDeviceLeavesAndReturnsWithThePeriodicSearch) {
    theApp.WriteInt("BroadTimingDetect", 1);
    theApp.WriteInt(CQuorvelinDlg::kTimedSearchMsEntry, 300);
    StartDevices(0);
    // The device's reboot lasts until the test has seen it gone.
    const size_t rebooting = 3;
    devsim::DiscoveryFaults hold;
    hold.holdReboot = true;
    server_->SetDeviceFaults(rebooting, hold);
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));

    auto recorder = std::make_unique<AckRecorder>();
    theApp.SubscribeMsg(recorder.get(), WM_DEV_REBOOT_ACK);
    const devsim::DeviceProfile& target = profiles_[rebooting];
    TDevItem* item = dlg_->DeviceMap().FindDevice(target.mac.data(), 0);
    ASSERT_NE(item, nullptr);
    const TDevItem copy = *item;
    ASSERT_EQ(ostrawick::SendRebootMsgS(&copy, "admin", devsim::kGeneratedPassword), 1);
    // The answer reaches the subscriber with its result code and the device's MAC.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->entries.empty(); }, kWaitMs));
    EXPECT_EQ(recorder->entries[0].msg, WM_DEV_REBOOT_ACK);
    EXPECT_EQ(recorder->entries[0].wParam, 0u);
    EXPECT_EQ(std::memcmp(recorder->entries[0].ack.tMac.abyMac, target.mac.data(), 6), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server_->Device(rebooting)->online; }, kWaitMs));

    // While it reboots a search does not find it ...
    SearchFor(static_cast<int>(kDevices) - 1);
    EXPECT_EQ(dlg_->DeviceMap().FindRow(target.mac.data(), 0), -1);
    // ... and the periodic re-search adds it again once it is back.
    ASSERT_TRUE(server_->ReleaseReboot(rebooting));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == static_cast<int>(kDevices); }, kWaitMs));
    EXPECT_GE(dlg_->DeviceMap().FindRow(target.mac.data(), 0), 0);
    theApp.UnsubscribeMsg(WM_DEV_REBOOT_ACK, recorder.get());
}

TEST_F(MainWndTest, SelectedDeviceIsSelectedAgainAfterASearch) {
    StartDevices();
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));
    CListCtrlEx& list = dlg_->DeviceList();
    list.Sort(list.ShownColumnOf(DEVCOL_ADDRESS), true);
    list.SelectRow(5);
    const TDevItem* selected = dlg_->DeviceMap().GetItemOfRow(5);
    ASSERT_NE(selected, nullptr);
    const std::string key = FieldText(selected->szDevKey);
    EXPECT_EQ(dlg_->SelectedKey(), key);

    // Reversing the order moves the row; the search selects the same device again.
    list.Sort(list.ShownColumnOf(DEVCOL_ADDRESS), false);
    SearchFor(static_cast<int>(kDevices));
    const int row = list.GetFirstSelectedRow();
    EXPECT_EQ(row, static_cast<int>(kDevices) - 1 - 5);
    ASSERT_GE(row, 0);
    EXPECT_EQ(FieldText(dlg_->DeviceMap().GetItemOfRow(row)->szDevKey), key);
}

TEST_F(MainWndTest, RangeScanProbesTheRangeOutsideTheLocalSubnetOnly) {
    StartDevices();
    OpenWindow();
    const uint32_t first = profiles_[0].ip;
    struct Case {
        const char* name;
        uint32_t begin;
        uint32_t end;
        uint32_t localIp;
        uint32_t localMask;
        bool probes;
    } cases[] = {
        {"three devices", first, first + 2, 0, 0, true},
        {"inside the local subnet", first, first + 2, first & 0xFFFF0000, 0xFFFF0000, false},
        {"wider than the limit", 0x7F000001, 0x7F020001, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->ClearJournal();
        dlg_->SetLocalAdapterSource([c](uint32_t* ip, uint32_t* mask) {
            *ip = c.localIp;
            *mask = c.localMask;
        });
        const uint64_t before = dlg_->ScanProbeCount();
        dlg_->BroadSetParam().dwRangeBegin = c.begin;
        dlg_->BroadSetParam().dwRangeEnd = c.end;
        dlg_->BroadSetParam().bRangeOn = 1;
        dlg_->StartRangeScan();
        if (c.probes) {
            // Each device of the range receives a unicast search on its own socket.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    std::set<int> reached;
                    for (const auto& entry : server_->Journal()) {
                        if (entry.device >= 0) {
                            reached.insert(entry.device);
                        }
                    }
                    return reached == std::set<int>{0, 1, 2};
                },
                kWaitMs));
        } else {
            QTest::qWait(300);
            EXPECT_EQ(dlg_->ScanProbeCount(), before);
        }
        dlg_->BroadSetParam().bRangeOn = 0;
        dlg_->StartRangeScan();  // switches the running scan off
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->IsScanRunning(); }, kWaitMs));
    }
}

TEST_F(MainWndTest, ClosingStoresTheSizeAndLateAnswersReachNothing) {
    theApp.WriteInt("MainWidth", 900);  // below the smallest size
    theApp.WriteInt("MainHeight", 100);
    StartDevices();
    OpenWindow();
    EXPECT_EQ(dlg_->width(), CQuorvelinDlg::kMinWidth);
    EXPECT_EQ(dlg_->height(), CQuorvelinDlg::kMinHeight);
    dlg_->resize(1300, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == static_cast<int>(kDevices); }, kWaitMs));

    // Close while answers of a search are still arriving.
    QTest::mouseClick(SearchButton(), Qt::LeftButton);
    dlg_->reject();
    EXPECT_TRUE(dlg_->IsDestroyed());
    // The map has let go of the list: a device handed to it now is neither stored nor listed.
    TDevItem found = MakeFoundDevice(kDevices + 1);
    EXPECT_EQ(dlg_->DeviceMap().AddOrUpdate(found), -1);
    EXPECT_EQ(dlg_->DeviceMap().GetDeviceCount(), 0u);
    EXPECT_EQ(theApp.GetInt("MainWidth", 0), 1300);
    EXPECT_EQ(theApp.GetInt("MainHeight", 0), 500);
    const void* freed = dlg_.get();
    dlg_.reset();
    // An answer that was already on its way when the window closed is dropped unread.
    TDevItem late{};
    CQuorvelinDlg::MsgAckCB(DEV_ACK_FOUND, &late, const_cast<void*>(freed));

    // The library is still loaded (the application unloads it later); its answers now find no
    // window.
    compat::OpenMessageGate();
    ASSERT_EQ(ostrawick::SendDevDetectMsg(1), 1);
    QTest::qWait(300);
    SUCCEED();
}

TEST_F(MainWndTest, SearchSettingsStartTheRangeScanOnOkOnly) {
    StartDevices();
    OpenWindow();
    dlg_->SetLocalAdapterSource([](uint32_t* ip, uint32_t* mask) {
        *ip = 0;
        *mask = 0;
    });
    // Answers the dialog the way a user would: tick boxes, type the range, press OK or Cancel.
    auto answer = [&](bool ok) {
        QTimer::singleShot(0, [ok, this] {
            auto* dlg = dynamic_cast<CDlgBroadSet*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QCheckBox*>("1066")->setChecked(true);
            dlg->findChild<QCheckBox*>("1065")->setChecked(true);
            dlg->OnUnicastCheck();
            dlg->findChild<CIpAddressEdit*>("1067")->SetAddress(profiles_[2].ip);
            dlg->findChild<CIpAddressEdit*>("1068")->SetAddress(profiles_[1].ip);
            if (ok) {
                dlg->OnOK();
            } else {
                dlg->reject();
            }
        });
        QTest::mouseClick(dlg_->Control(CQuorvelinDlg::IDC_BROADSET), Qt::LeftButton);
    };

    answer(false);
    EXPECT_EQ(dlg_->BroadSetParam().bTimedSearch, 0u);
    EXPECT_EQ(dlg_->BroadSetParam().bRangeOn, 0u);
    EXPECT_FALSE(dlg_->IsScanRunning());

    server_->ClearJournal();
    answer(true);
    EXPECT_EQ(dlg_->BroadSetParam().bTimedSearch, 1u);
    EXPECT_EQ(dlg_->BroadSetParam().bRangeOn, 1u);
    EXPECT_EQ(dlg_->BroadSetParam().dwRangeBegin, profiles_[1].ip);  // the dialog orders the range
    EXPECT_EQ(dlg_->BroadSetParam().dwRangeEnd, profiles_[2].ip);
    EXPECT_TRUE(dlg_->IsScanRunning());
    EXPECT_TRUE(dlg_->Control(CQuorvelinDlg::IDC_BROADSET)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::set<int> reached;
            for (const auto& entry : server_->Journal()) {
                if (entry.device >= 0) {
                    reached.insert(entry.device);
                }
            }
            return reached == std::set<int>{1, 2};
        },
        kWaitMs));
}

TEST_F(MainWndTest, ColumnSettingsChooseTheShownColumnsAndTheirOrder) {
    StartDevices();
    OpenWindow();
    struct Case {
        const char* order;
        int shown;
        std::vector<QString> captions;  // empty: all eleven in the order A to K
        bool reset;
    } cases[] = {
        {"ABCDEFGHIJK", 0, {}, false},
        {"CBADEFGHIJK", 0x005, {"Device Name", "No."}, false},
        {"LABCDEFGHIJ", 0x003, {"No."}, false},  // L names no column
        {"ABC", 0x001, {}, true},
        {"ABCDEFGHIJk", 0, {}, true},
    };
    const std::vector<QString> all = {"No.",         "IP",           "Device Name", "Device Type",
                                      "Subnet Mask", "Gateway",      "MAC",         "Version",
                                      "Serial No.",  "Running Time", "Status"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        theApp.WriteString("ColMainSz", QString::fromLatin1(c.order));
        theApp.WriteInt("ColMainInt", c.shown);
        dlg_->ApplyColumnConfig();
        EXPECT_EQ(Captions(), c.captions.empty() ? all : c.captions);
        EXPECT_EQ(theApp.GetString("ColMainSz"),
                  c.reset ? QStringLiteral("ABCDEFGHIJK") : QString::fromLatin1(c.order));
        if (c.reset) {
            EXPECT_EQ(theApp.GetInt("ColMainInt", 0), 0x7FF);
        }
    }
    // The shown columns get the rows of the next search.
    theApp.WriteString("ColMainSz", QStringLiteral("GABCDEFHIJK"));
    theApp.WriteInt("ColMainInt", 0x003);
    dlg_->ApplyColumnConfig();
    SearchFor(static_cast<int>(kDevices));
    EXPECT_EQ(Captions(), (std::vector<QString>{"MAC", "No."}));
    EXPECT_EQ(dlg_->DeviceList().GetItemText(0, 0).size(), 17);  // a MAC text
}

TEST_F(MainWndTest, LongerCaptionsWidenTheButtonsOnce) {
    StartDevices();
    OpenWindow();
    // The search settings button gains 60 pixels of narrowest width; its caption may need more.
    QWidget* settings = dlg_->Control(CQuorvelinDlg::IDC_BROADSET);
    const int narrow = settings->minimumWidth();
    EXPECT_GE(narrow, CQuorvelinDlg::kButtonWidth);
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 3);  // French
    const int wide = settings->minimumWidth();
    EXPECT_GE(wide, CQuorvelinDlg::kButtonWidth + 60);
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 4);  // German
    EXPECT_EQ(settings->minimumWidth(),
              std::max(CQuorvelinDlg::kButtonWidth + 60, settings->sizeHint().width()));
    EXPECT_EQ(g_nLangType, 4);
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 1);  // English
    EXPECT_EQ(settings->minimumWidth(), narrow);
}

// Every shown button carries a caption that its face shows whole (text, image and menu arrow
// within the style's content rectangle), inside the window, clear of the other buttons and of
// the list.
void ExpectCaptionsFit(CQuorvelinDlg& dlg, const std::string& language) {
    SCOPED_TRACE(language);
    // A window that must grow for a longer language does so through the window system.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dlg.width() >= dlg.minimumWidth() && dlg.height() >= dlg.minimumHeight(); },
        kWaitMs));
    QApplication::processEvents();
    std::vector<QPushButton*> buttons;
    for (QPushButton* button :
         dlg.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->isVisible()) {
            buttons.push_back(button);
        }
    }
    ASSERT_EQ(buttons.size(), 10u);  // seven commands, export, language, help
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString() + " " + button->text().toStdString());
        EXPECT_FALSE(button->text().trimmed().isEmpty());
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
        if (!button->icon().isNull()) {
            needed += button->iconSize().width() + 4;
        }
        if (button->menu() != nullptr) {
            option.features |= QStyleOptionButton::HasMenu;
            needed += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
        }
        const QRect face =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(needed, face.width());
        EXPECT_TRUE(dlg.rect().contains(button->geometry()));
        EXPECT_FALSE(button->geometry().intersects(dlg.DeviceList().geometry()));
        for (QPushButton* other : buttons) {
            if (other != button) {
                EXPECT_FALSE(button->geometry().intersects(other->geometry()))
                    << "covers " << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(MainWndTest, EveryCaptionFitsInEveryLanguage) {
    StartDevices();
    OpenWindow();
    const char* const folders[] = {"zh", "en", "tw", "fr", "ge", "it", "po", "sp", "cz", "tr"};
    for (int index = 0; index <= 9; ++index) {
        dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + index);
        ExpectCaptionsFit(*dlg_, folders[index]);
    }
    // Back to the start: the window keeps no width a longer language needed.
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 1);
    ExpectCaptionsFit(*dlg_, "en again");
    EXPECT_EQ(dlg_->minimumWidth(), CQuorvelinDlg::kMinWidth);
}

TEST_F(MainWndTest, EveryCaptionFitsOnARussianUi) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    StartDevices();
    OpenWindow();
    ExpectCaptionsFit(*dlg_, "ru");
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_RU_ENGLISH);
    ExpectCaptionsFit(*dlg_, "en on a Russian UI");
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_RU_RUSSIAN);
    ExpectCaptionsFit(*dlg_, "ru again");
}

TEST_F(MainWndTest, SwitchingLanguageKeepsTheSortColumnAndItsMark) {
    StartDevices();
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));
    CListCtrlEx& list = dlg_->DeviceList();
    QHeaderView* header = list.horizontalHeader();
    list.Sort(list.ShownColumnOf(DEVCOL_NAME), false);
    const std::vector<QString> names = ColumnTexts(DEVCOL_NAME);
    ASSERT_TRUE(std::is_sorted(
        names.rbegin(), names.rend(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));

    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 4);  // German
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Rows() == static_cast<int>(kDevices) && !dlg_->DeviceMap().IsDeferred(); },
        kWaitMs));
    EXPECT_EQ(list.GetSortColumn(), list.ShownColumnOf(DEVCOL_NAME));
    EXPECT_FALSE(list.IsAscending());
    EXPECT_EQ(header->sortIndicatorSection(), list.ShownColumnOf(DEVCOL_NAME));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ColumnTexts(DEVCOL_NAME), names);

    // Columns without the sorted one: no column is marked, and the rows stay as listed.
    theApp.WriteString("ColMainSz", QStringLiteral("ABDEFGHIJKC"));
    theApp.WriteInt("ColMainInt", 0x3FF);
    dlg_->ApplyColumnConfig();
    EXPECT_EQ(list.GetSortColumn(), -1);
    EXPECT_EQ(list.ShownColumnOf(DEVCOL_NAME), -1);
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(MainWndTest, ClosingHidesTheWindowAtOnceAndKeepsHandlingEvents) {
    StartDevices();
    OpenWindow();
    // The client library's release is held until the test has looked at the window.
    std::mutex lock;
    std::condition_variable changed;
    bool releasing = false;
    bool release = false;
    dlg_->SetClientReleaser([&] {
        std::unique_lock guard(lock);
        releasing = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return release; });
    });
    bool handled = false;
    bool visibleWhileReleasing = true;
    QTimer::singleShot(0, [&] {
        // Runs only if the UI thread handles events while closing.
        handled = true;
        visibleWhileReleasing = dlg_->isVisible();
        {
            std::unique_lock guard(lock);
            changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return releasing; });
            release = true;
        }
        changed.notify_all();
    });
    dlg_->reject();
    EXPECT_TRUE(handled);
    EXPECT_FALSE(visibleWhileReleasing);
    EXPECT_TRUE(release);
    EXPECT_TRUE(dlg_->IsDestroyed());
    EXPECT_FALSE(dlg_->isVisible());
}

TEST_F(MainWndTest, RussianUiOffersEnglishAndRussianOnly) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    StartDevices();
    OpenWindow();
    EXPECT_TRUE(dlg_->IsRussianUi());
    EXPECT_EQ(g_nLangType, 10);
    auto* language = qobject_cast<QPushButton*>(dlg_->Control(CQuorvelinDlg::IDC_LANGUAGE));
    EXPECT_EQ(language->text(), QStringLiteral("Язык"));
    const QList<QAction*> actions = dlg_->LanguageMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("32821"));
    EXPECT_EQ(actions[1]->objectName(), QStringLiteral("32822"));
    EXPECT_TRUE(actions[1]->isChecked());

    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_RU_ENGLISH);
    EXPECT_EQ(language->text(), QStringLiteral("Language"));
    EXPECT_EQ(g_nLangType, 1);
    EXPECT_TRUE(actions[0]->isChecked());
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_RU_RUSSIAN);
    EXPECT_EQ(language->text(), QStringLiteral("Язык"));
    EXPECT_EQ(g_nLangType, 10);
}

}  // namespace
