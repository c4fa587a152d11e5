// The main window against simulated devices on loopback (offscreen): the Search button and its
// settling, the columns and their order, sorting, switching language, a rebooting device that
// comes back with the periodic re-search, answers routed to subscribed windows, the unicast range
// scan and a shut-down that leaves no late answer to the freed window.
#include "quorvelindlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "dlgbroadset.h"
#include "ipaddressedit.h"
#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelinapp.h"
#include "../support/temp_dir.h"

namespace {

constexpr size_t kDevices = 30;
constexpr int kWaitMs = 20000;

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

class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The settings file goes to the test's own folder.
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetAppDirA(QUORVELIN_BIN_DIR);
        compat::SetMessageBoxAnswerer([this](const compat::MessageBoxCall& call) {
            boxes_.push_back(call.text);
            return compat::IDOK;
        });
    }

    void TearDown() override {
        dlg_.reset();
        compat::OpenMessageGate();
        UnloadOstrawick();
        server_.reset();
        compat::SetMessageBoxAnswerer({});
        SetAppDirA("");
        app_.reset();
    }

    // Simulated devices on the loopback broadcast address, and the library pointed at them.
    void StartDevices(unsigned rebootMs = 20000) {
        devsim::GenerateOptions generate;
        generate.count = kDevices;
        specs_ = devsim::GenerateDevices(generate);
        devsim::DiscoverySettings settings;
        settings.rebootMs = rebootMs;
        settings.answerSpreadMs = 50;
        server_ = std::make_unique<devsim::DiscoveryServer>(specs_, settings);
        setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
        setenv("OSTRAWICK_PORT", std::to_string(server_->Port()).c_str(), 1);
        setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
    }

    // Opens the window (start-up runs) and waits until the start-up search lock has ended.
    void OpenWindow() {
        dlg_ = std::make_unique<CQuorvelinDlg>();
        dlg_->show();
        ASSERT_TRUE(dlg_->IsInitialized());
        ASSERT_TRUE(QTest::qWaitFor([&] { return SearchButton()->isEnabled(); }, kWaitMs));
    }

    QPushButton* SearchButton() {
        return qobject_cast<QPushButton*>(dlg_->Control(CQuorvelinDlg::IDC_SEARCH));
    }

    int Rows() { return dlg_->m_listDev.GetItemCount(); }

    // Presses Search and waits for the list to hold count rows.
    void SearchFor(int count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return SearchButton()->isEnabled(); }, kWaitMs));
        QTest::mouseClick(SearchButton(), Qt::LeftButton);
        EXPECT_FALSE(SearchButton()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == count && !dlg_->m_devMap.IsDeferred(); },
                                    kWaitMs));
    }

    std::vector<QString> ColumnTexts(int logicalCol) {
        std::vector<QString> texts;
        for (int row = 0; row < Rows(); ++row) {
            texts.push_back(dlg_->m_listDev.GetCellText(logicalCol, row));
        }
        return texts;
    }

    std::vector<QString> Captions() {
        std::vector<QString> captions;
        const auto* model = dlg_->m_listDev.model();
        for (int col = 0; col < model->columnCount(); ++col) {
            captions.push_back(model->headerData(col, Qt::Horizontal).toString());
        }
        return captions;
    }

    testsupport::TempDir config_;
    int argc_ = 1;
    char arg0_[16] = "quorvelin";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
    std::vector<devsim::DeviceSpec> specs_;
    std::unique_ptr<devsim::DiscoveryServer> server_;
    std::unique_ptr<CQuorvelinDlg> dlg_;
    std::vector<QString> boxes_;
};

TEST_F(MainWndTest, SearchListsEveryDeviceOnceAfterSettlingWithTheColumnsOfTheSettings) {
    StartDevices();
    OpenWindow();
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().toStdString();  // the client library started
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quorvelin 3.0"));
    // The start-up search lists devices as they come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == static_cast<int>(kDevices); }, kWaitMs));

    // Search empties the list and fills it again in one batch once the answers have settled.
    QTest::mouseClick(SearchButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg_->m_devMap.IsDeferred());
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->m_devMap.IsDeferred(); }, kWaitMs));
    EXPECT_EQ(Rows(), static_cast<int>(kDevices));
    EXPECT_EQ(dlg_->m_devMap.GetDeviceCount(), kDevices);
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

TEST_F(MainWndTest, SortingByColumnsOrdersTheRowsByTheDeviceRecords) {
    StartDevices();
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));
    CListCtrlEx& list = dlg_->m_listDev;

    // Addresses compare as numbers byte by byte, not as texts (127.1.0.9 < 127.1.0.10).
    list.Sort(list.ShownColumnOf(DEVCOL_ADDRESS), false);
    std::vector<uint32_t> ips;
    for (const QString& text : ColumnTexts(DEVCOL_ADDRESS)) {
        ips.push_back(ntohl(inet_addr(text.toLatin1().constData())));
    }
    EXPECT_TRUE(std::is_sorted(ips.rbegin(), ips.rend()));
    EXPECT_EQ(ips.front(), specs_.back().ip);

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
    EXPECT_TRUE(dlg_->m_devMap.IsDeferred());  // the language change started a search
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
    StartDevices(3000);
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));

    auto recorder = std::make_unique<AckRecorder>();
    theApp.SubscribeMsg(recorder.get(), WM_DEV_REBOOT_ACK);
    const devsim::DeviceSpec& target = specs_[3];
    TDevItem* item = dlg_->m_devMap.FindDevice(target.mac.data(), 0);
    ASSERT_NE(item, nullptr);
    const TDevItem copy = *item;
    ASSERT_EQ(ostrawick::SendRebootMsgS(&copy, "admin", devsim::kGeneratedPassword), 1);
    // The answer reaches the subscriber with its result code and the device's MAC.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->entries.empty(); }, kWaitMs));
    EXPECT_EQ(recorder->entries[0].msg, WM_DEV_REBOOT_ACK);
    EXPECT_EQ(recorder->entries[0].wParam, 0u);
    EXPECT_EQ(std::memcmp(recorder->entries[0].ack.tMac.abyMac, target.mac.data(), 6), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server_->Device(3)->online; }, kWaitMs));

    // While it reboots a search does not find it ...
    SearchFor(static_cast<int>(kDevices) - 1);
    EXPECT_EQ(dlg_->m_devMap.FindRow(target.mac.data(), 0), -1);
    // ... and the periodic re-search adds it again once it is back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == static_cast<int>(kDevices); }, kWaitMs));
    EXPECT_GE(dlg_->m_devMap.FindRow(target.mac.data(), 0), 0);
    theApp.UnsubscribeMsg(WM_DEV_REBOOT_ACK, recorder.get());
}

TEST_F(MainWndTest, SelectedDeviceIsSelectedAgainAfterASearch) {
    StartDevices();
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));
    CListCtrlEx& list = dlg_->m_listDev;
    list.SelectRow(5);
    const TDevItem* selected = dlg_->m_devMap.GetItemOfRow(5);
    ASSERT_NE(selected, nullptr);
    const std::string key = FieldText(selected->szDevKey);
    EXPECT_EQ(FieldText(dlg_->m_szSelKey), key);

    // Reversing the order moves the row; the search selects the same device again.
    list.Sort(list.ShownColumnOf(DEVCOL_ADDRESS), false);
    SearchFor(static_cast<int>(kDevices));
    const int row = list.GetFirstSelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_NE(row, 5);
    EXPECT_EQ(FieldText(dlg_->m_devMap.GetItemOfRow(row)->szDevKey), key);
}

TEST_F(MainWndTest, RangeScanProbesTheRangeOutsideTheLocalSubnetOnly) {
    StartDevices();
    OpenWindow();
    const uint32_t first = specs_[0].ip;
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
        dlg_->m_broadSet.dwRangeBegin = c.begin;
        dlg_->m_broadSet.dwRangeEnd = c.end;
        dlg_->m_broadSet.bRangeOn = 1;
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
        dlg_->m_broadSet.bRangeOn = 0;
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
    EXPECT_EQ(g_pDevList, nullptr);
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
            dlg->findChild<CIpAddressEdit*>("1067")->SetAddress(specs_[2].ip);
            dlg->findChild<CIpAddressEdit*>("1068")->SetAddress(specs_[1].ip);
            if (ok) {
                dlg->OnOK();
            } else {
                dlg->reject();
            }
        });
        QTest::mouseClick(dlg_->Control(CQuorvelinDlg::IDC_BROADSET), Qt::LeftButton);
    };

    answer(false);
    EXPECT_EQ(dlg_->m_broadSet.bTimedSearch, 0u);
    EXPECT_EQ(dlg_->m_broadSet.bRangeOn, 0u);
    EXPECT_FALSE(dlg_->IsScanRunning());

    server_->ClearJournal();
    answer(true);
    EXPECT_EQ(dlg_->m_broadSet.bTimedSearch, 1u);
    EXPECT_EQ(dlg_->m_broadSet.bRangeOn, 1u);
    EXPECT_EQ(dlg_->m_broadSet.dwRangeBegin, specs_[1].ip);  // the dialog orders the range
    EXPECT_EQ(dlg_->m_broadSet.dwRangeEnd, specs_[2].ip);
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
    EXPECT_EQ(dlg_->m_listDev.GetItemText(0, 0).size(), 17);  // a MAC text
}

TEST_F(MainWndTest, LongerCaptionsWidenTheButtonsOnce) {
    StartDevices();
    OpenWindow();
    QWidget* settings = dlg_->Control(CQuorvelinDlg::IDC_BROADSET);
    const QRect narrow = settings->geometry();
    const QRect wide = narrow.adjusted(10, 0, 10 + 60, 0);
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 3);  // French
    EXPECT_EQ(settings->geometry(), wide);
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 4);  // German
    EXPECT_EQ(settings->geometry(), wide);
    EXPECT_EQ(g_nLangType, 4);
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + 1);  // English
    EXPECT_EQ(settings->geometry(), narrow);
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
