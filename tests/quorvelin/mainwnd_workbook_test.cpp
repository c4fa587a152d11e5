// The main window's device-list workbooks against simulated devices on loopback: the export of
// the list and the import template read back with openpyxl, and import workbooks written with
// openpyxl turned into placeholders that the unicast probes replace with found devices.
#include <QRegularExpression>

#include <compat/file_dialog.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "devlist_workbook.h"
#include "langxml.h"
#include "mainwnd_fixture.h"
#include "program_globals.h"
#include "workbook_fixture.h"
#include "wire/ostrawick_wire.h"

namespace {

using workbooks::Cell;
using workbooks::Dump;
using workbooks::NoValue;
using workbooks::Sheet;
using workbooks::Value;

class MainWndWorkbookTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        compat::SetFileDialogAnswerer([this](const compat::FileDialogCall& call) {
            calls_.push_back(call);
            return answer_.isEmpty() ? QStringList() : QStringList{answer_};
        });
    }

    void TearDown() override {
        compat::SetFileDialogAnswerer({});
        MainWndTest::TearDown();
        g_nLangType = 1;
        // The periodic search stays off for the next test of the same process.
        theApp.WriteInt("BroadTimingDetect", 0);
    }

    // The text of a key of the window's language file in the current language.
    static QString DlgText(const char* key) {
        CLangXml lang;
        lang.Load("QuorvelinDlg.xml", g_nLangType);
        return QString::fromStdString(lang.GetText(key));
    }

    // Waits for the next message box and for the workbook work to be over; its text.
    QString NextBox(size_t* seen) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return boxes_.size() > *seen && !dlg_->IsWorkbookBusy(); }, kWaitMs));
        return boxes_.size() > *seen ? boxes_[(*seen)++] : QString();
    }

    QWidget* Button(int id) { return dlg_->Control(id); }

    void WaitListSettled(int rows) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Rows() == rows && !dlg_->DeviceMap().IsDeferred() &&
                       SearchButton()->isEnabled();
            },
            kWaitMs));
    }

    workbooks::WorkbookTool tool_;
    std::vector<compat::FileDialogCall> calls_;
    QString answer_;
};

// ---------------------------------------------------------------- export and template

TEST_F(MainWndWorkbookTest, ExportHoldsEveryRowAndColumnAsTheListShowsThem) {
    constexpr int kListed = 200;
    StartDevices(20000, kListed, 200);
    OpenWindow();
    WaitListSettled(kListed);
    size_t seen = 0;
    for (const int command : {CQuorvelinDlg::ID_LANG_FIRST + 1, CQuorvelinDlg::ID_LANG_FIRST}) {
        dlg_->OnLanguage(command);
        WaitListSettled(kListed);
        SCOPED_TRACE(static_cast<int>(g_nLangType));
        // "devices.xls" is saved as devices.xlsx, the workbook's own extension.
        answer_ = QString::fromStdString(
            tool_.Dir().Add("devices" + std::to_string(g_nLangType) + ".xls"));
        calls_.clear();
        QTest::mouseClick(qobject_cast<QPushButton*>(Button(CQuorvelinDlg::IDC_EXPORT)),
                          Qt::LeftButton);
        EXPECT_EQ(DlgText("exptsuce"), NextBox(&seen));

        ASSERT_EQ(1u, calls_.size());
        const compat::FileDialogCall& call = calls_.front();
        EXPECT_TRUE(call.save);
        EXPECT_TRUE(call.overwritePrompt);
        EXPECT_EQ(QString("(*.xls)|*.xls||"), call.filter);
        EXPECT_EQ(QString("xls"), call.defaultSuffix);
        EXPECT_EQ(QString::fromStdString(g_langPublic.GetText("savefile")), call.title);
        EXPECT_TRUE(QRegularExpression("^20\\d{7,12}\\.xls$").match(call.defaultName).hasMatch())
            << call.defaultName.toStdString();

        const std::string saved = WorkbookSaveName(answer_.toStdString());
        EXPECT_FALSE(std::filesystem::exists(answer_.toStdString()));
        Dump dump;
        ASSERT_TRUE(tool_.Read(saved, &dump));
        EXPECT_EQ(QStringList{"Sheet1"}, dump.sheets);
        ASSERT_EQ(static_cast<size_t>(kListed + 1), dump.rows.size());
        const std::vector<QString> captions = Captions();
        EXPECT_EQ(captions, dump.rows[0]);
        // The captions are the language's own.
        EXPECT_NE(captions.end(),
                  std::find(captions.begin(), captions.end(), DlgText("devicename")));
        CListCtrlEx& list = dlg_->DeviceList();
        int differing = 0;
        for (int row = 0; row < kListed; ++row) {
            const std::vector<QString>& cells = dump.rows[static_cast<size_t>(row) + 1];
            ASSERT_EQ(captions.size(), cells.size());
            for (int col = 0; col < static_cast<int>(captions.size()); ++col) {
                if (cells[static_cast<size_t>(col)] != list.GetItemText(row, col) &&
                    differing++ < 5) {
                    ADD_FAILURE() << "row " << row << " column " << col << ": "
                                  << cells[static_cast<size_t>(col)].toStdString() << " but "
                                  << list.GetItemText(row, col).toStdString();
                }
            }
        }
        EXPECT_EQ(0, differing);
        EXPECT_EQ(QStringList{"@"}, dump.formats);
        // Every column was fitted to its texts.
        EXPECT_EQ(captions.size(), dump.widths.size());
    }
}

TEST_F(MainWndWorkbookTest, TemplateHoldsTheCaptionsAndASampleRow) {
    StartDevices(20000, 2);
    OpenWindow();
    size_t seen = 0;
    answer_ = QString::fromStdString(tool_.Dir().Add("Import.xlsx"));
    dlg_->OnHelp(CQuorvelinDlg::ID_HELP_IMPORTTEMP);
    EXPECT_EQ(DlgText("exptsuce"), NextBox(&seen));
    ASSERT_EQ(1u, calls_.size());
    EXPECT_EQ(QString("Import.xlsx"), calls_[0].defaultName);
    EXPECT_EQ(QString("(*.xlsx)|*.xlsx||"), calls_[0].filter);
    Dump dump;
    ASSERT_TRUE(tool_.Read(answer_.toStdString(), &dump));
    const std::vector<std::vector<QString>> expected = {{"IP", "Password"},
                                                        {kTemplateSampleIp, kTemplateSamplePwd}};
    EXPECT_EQ(expected, dump.rows);
    // No password of a real account is handed out.
    EXPECT_NE(QString(CQuorvelinDlg::kDefaultRebootPwd), dump.rows[1][1]);

    // A chosen "Import.xls" would replace Import.xlsx: the user is asked, and No keeps it.
    const std::string before = testsupport::ReadFileBytes(answer_.toStdString());
    answer_ = QString::fromStdString(tool_.Dir().Add("Import.xls"));
    compat::SetMessageBoxAnswerer([this](const compat::MessageBoxCall& call) {
        boxes_.push_back(call.text);
        return (call.type & compat::MB_TYPEMASK) == compat::MB_YESNO ? compat::IDNO : compat::IDOK;
    });
    dlg_->OnHelp(CQuorvelinDlg::ID_HELP_IMPORTTEMP);
    EXPECT_TRUE(NextBox(&seen).contains(QString::fromStdString(tool_.Dir().Add("Import.xlsx"))));
    EXPECT_FALSE(dlg_->IsWorkbookBusy());
    EXPECT_EQ(seen, boxes_.size());  // no success message follows
    EXPECT_EQ(before, testsupport::ReadFileBytes(tool_.Dir().Add("Import.xlsx")));

    // Cancel writes nothing.
    answer_.clear();
    dlg_->OnHelp(CQuorvelinDlg::ID_HELP_IMPORTTEMP);
    EXPECT_FALSE(dlg_->IsWorkbookBusy());
    EXPECT_EQ(seen, boxes_.size());
}

// ---------------------------------------------------------------- import

// One device found by the broadcast search, three that only a search sent to their own address
// reaches (another subnet), and an address where no device answers.
enum Dev : size_t { kListed, kUniA, kUniB, kUniC, kDevCount };
constexpr uint32_t kNobodyIp = 0x7F060032;  // 127.6.0.50
constexpr const char* kNobody = "127.6.0.50";

std::string DevIpText(size_t dev) {
    return "127.6.0." + std::to_string(dev + 1);
}

class MainWndImportTest : public MainWndWorkbookTest {
protected:
    void StartFleet() {
        std::vector<devsim::DeviceProfile> fleet(kDevCount);
        for (size_t i = 0; i < kDevCount; ++i) {
            devsim::DeviceProfile& d = fleet[i];
            d.label = "imp" + std::to_string(i);
            d.mac = {0x02, 0x49, 0x4D, 0x00, 0x00, static_cast<uint8_t>(i + 1)};
            d.ip = 0x7F060001u + static_cast<uint32_t>(i);
            d.mask = 0xFFFF0000;
            d.model = "QB-2120";
            d.version = "7.2.0.1";
            d.serial = "IMP" + std::to_string(i);
            d.name = "Imported " + std::to_string(i);
            d.password = "device-pw";
        }
        StartProfiles(std::move(fleet), 20000, 0);
        devsim::DiscoveryFaults unicast;
        unicast.unicastOnly = true;
        for (size_t i = kUniA; i < kDevCount; ++i) {
            server_->SetDeviceFaults(i, unicast);
        }
        OpenWindow();
        WaitListSettled(1);
    }

    // Chooses the workbook in the import's open dialog and waits for the reading's message.
    QString Import(const std::string& path, size_t* seen) {
        answer_ = QString::fromStdString(path);
        calls_.clear();
        QTest::mouseClick(qobject_cast<QPushButton*>(Button(CQuorvelinDlg::IDC_IMPORT)),
                          Qt::LeftButton);
        EXPECT_FALSE(Button(CQuorvelinDlg::IDC_IMPORT)->isEnabled());
        const QString text = NextBox(seen);
        EXPECT_TRUE(Button(CQuorvelinDlg::IDC_IMPORT)->isEnabled());
        return text;
    }

    const TDevItem* Found(size_t dev) {
        return dlg_->DeviceMap().FindDevice(profiles_[dev].mac.data(), 0);
    }

    // The device was found and carries the password given.
    bool FoundWith(size_t dev, const std::string& password) {
        const TDevItem* item = Found(dev);
        return item != nullptr && item->dwPwdSaved == 1 && password == item->szPwd &&
               dlg_->DeviceMap().FindRow(profiles_[dev].mac.data(), 0) >= 0;
    }

    // The placeholder of an address: the element without a key at that address.
    const TDevItem* Placeholder(uint32_t ip) {
        const std::vector<TDevItem> devices = dlg_->DeviceMap().CopyDevices();
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].dwIp == ip && devices[i].szDevKey[0] == '\0') {
                placeholder_ = devices[i];
                return &placeholder_;
            }
        }
        return nullptr;
    }

    // Unicast searches the device received since the journal was last cleared.
    size_t UnicastSearches(size_t dev) {
        size_t n = 0;
        for (const devsim::JournalEntry& e : server_->Journal()) {
            ostrawick::wire::THeader head{};
            const uint8_t* body = nullptr;
            if (e.device == static_cast<int>(dev) &&
                ostrawick::wire::ParseDatagram(e.bytes.data(), e.bytes.size(), &head, &body) &&
                head.byKind == ostrawick::wire::kSearch) {
                ++n;
            }
        }
        return n;
    }

    TDevItem placeholder_{};
};

const std::string kLongPwd = "L" + std::string(39, 'x');  // 40 bytes: 31 are kept

std::vector<Sheet> ImportFixture() {
    return {Sheet{"Sheet1",
                  {
                      {1, 1, std::string("IP")},
                      {1, 2, std::string("Password")},
                      {2, 1, DevIpText(kListed)},  // already listed: no placeholder
                      {2, 2, std::string("listed-pw")},
                      {3, 1, " " + DevIpText(kUniA) + " "},
                      {3, 2, std::string("pw-A")},
                      {4, 1, DevIpText(kUniB)},
                      {4, 2, kLongPwd},
                      {5, 1, std::string("abc")},
                      {5, 2, std::string("x")},
                      {6, 1, NoValue{}},
                      {6, 2, std::string("orphan")},
                      {7, 1, DevIpText(kUniA)},  // the first row's password stays
                      {7, 2, std::string("pw-A-again")},
                      {8, 1, std::string(kNobody)},
                      {8, 2, std::string("pw-nobody")},
                      {9, 1, DevIpText(kUniC)},
                      {9, 2, 4711LL},
                      {11, 1, std::string("999.1.1.1")},
                  }}};
}

TEST_F(MainWndImportTest, AddressesBecomePlaceholdersAndFoundDevicesKeepTheirPasswords) {
    StartFleet();
    const std::string path = tool_.Dir().Add("devices.xlsx");
    tool_.Write(path, ImportFixture());
    size_t seen = 0;
    const QString text = Import(path, &seen);
    ASSERT_EQ(1u, calls_.size());
    EXPECT_EQ(QString("(*.xlsx)|*.xlsx||"), calls_[0].filter);
    EXPECT_FALSE(calls_[0].save);

    // The message: success, then each skipped row with its reason.
    EXPECT_TRUE(text.startsWith(DlgText("imptsuce"))) << text.toStdString();
    for (const char* expected :
         {"Row 5 (abc): not an IPv4 address", "Row 6 (): no IP address",
          "Row 7 (127.6.0.2): address already listed", "Row 11 (999.1.1.1): not an IPv4"}) {
        EXPECT_TRUE(text.contains(expected)) << expected << " in " << text.toStdString();
    }
    EXPECT_EQ((std::vector<std::string>{DevIpText(kListed), DevIpText(kUniA), DevIpText(kUniB),
                                        kNobody, DevIpText(kUniC)}),
              dlg_->ImportAddresses());

    // The probes find the other subnet's devices, which take the imported passwords.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return FoundWith(kUniA, "pw-A") && FoundWith(kUniB, kLongPwd.substr(0, 31)) &&
                   FoundWith(kUniC, "4711");
        },
        kWaitMs));
    const TDevItem* nobody = Placeholder(kNobodyIp);
    ASSERT_NE(nullptr, nobody);
    EXPECT_EQ(DEV_ACT_OFFLINE, nobody->wActState);
    EXPECT_STREQ("pw-nobody", nobody->szPwd);
    EXPECT_EQ(0, Found(kListed)->dwPwdSaved);  // listed before the import: no placeholder
    EXPECT_EQ(nullptr, Placeholder(profiles_[kUniA].ip));
    EXPECT_EQ(static_cast<int>(kDevCount) + 1, Rows());

    // A search clears the list; its end reads the workbook again without a message, and the
    // probes bring the other subnet's devices back with their passwords.
    const bool importEnabled = Button(CQuorvelinDlg::IDC_IMPORT)->isEnabled();
    server_->ClearJournal();
    QTest::mouseClick(SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return UnicastSearches(kUniA) > 0 && !dlg_->IsWorkbookBusy() &&
                   FoundWith(kUniA, "pw-A") && FoundWith(kUniC, "4711") &&
                   Placeholder(kNobodyIp) != nullptr && Rows() == static_cast<int>(kDevCount) + 1;
        },
        kWaitMs));
    EXPECT_EQ(seen, boxes_.size());
    EXPECT_EQ(importEnabled, Button(CQuorvelinDlg::IDC_IMPORT)->isEnabled());
}

TEST_F(MainWndImportTest, PeriodicSearchProbesTheImportedAddresses) {
    theApp.WriteInt("BroadTimingDetect", 1);
    theApp.WriteInt(CQuorvelinDlg::kTimedSearchMsEntry, 200);
    StartFleet();
    const std::string path = tool_.Dir().Add("one.xlsx");
    tool_.WriteRows(path, {{"IP", "Password"}, {DevIpText(kUniB), "pw-B"}});
    size_t seen = 0;
    Import(path, &seen);
    server_->ClearJournal();
    // The import probed once; each periodic search probes again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UnicastSearches(kUniB) >= 3; }, kWaitMs));
    EXPECT_EQ(0u, UnicastSearches(kUniA));  // not imported: only broadcasts reach it, and it
                                            // ignores them
    EXPECT_TRUE(FoundWith(kUniB, "pw-B"));
}

TEST_F(MainWndImportTest, ABrokenFileIsRefusedAndChangesNothing) {
    StartFleet();
    const std::string good = tool_.Dir().Add("good.xlsx");
    tool_.WriteRows(good, {{"IP", "Password"}, {DevIpText(kUniA), "pw-A"}});
    size_t seen = 0;
    Import(good, &seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FoundWith(kUniA, "pw-A"); }, kWaitMs));
    const int rows = Rows();

    // A text file named like a workbook, and an older binary workbook.
    const std::string fake = tool_.Dir().Write("devices.xls", "IP;Password\n127.6.0.3;pw\n");
    const std::string legacy = tool_.Dir().Add("legacy.xls");
    testsupport::WriteFileBytes(
        legacy, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1024, '\0'));
    for (const std::string& path : {fake, legacy}) {
        const QString text = Import(path, &seen);
        EXPECT_EQ(
            QString::fromStdString(FormatWithArg(DlgText("imptfail").toStdString(), 's', path)),
            text);
        EXPECT_EQ(std::vector<std::string>{DevIpText(kUniA)}, dlg_->ImportAddresses());
        EXPECT_EQ(QString::fromStdString(good), dlg_->ImportPath());
        EXPECT_EQ(rows, Rows());
        EXPECT_TRUE(FoundWith(kUniA, "pw-A"));
        EXPECT_EQ(nullptr, Found(kUniB));
    }

    // A search still reads the last good workbook again.
    QTest::mouseClick(SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return FoundWith(kUniA, "pw-A") && SearchButton()->isEnabled(); }, kWaitMs))
        << "rows " << Rows() << ", found " << (Found(kUniA) != nullptr) << ", placeholder "
        << (Placeholder(profiles_[kUniA].ip) != nullptr);
    EXPECT_EQ(seen, boxes_.size());
}

TEST_F(MainWndImportTest, TheWindowWorksWhileAWorkbookIsRead) {
    StartFleet();
    // The reading waits on the worker's thread until the test lets it go (at the latest when
    // the test ends, so the window can join the worker).
    struct Latch {
        std::mutex lock;
        std::condition_variable wake;
        bool reading = false;
        bool release = false;
        void Release() {
            {
                std::lock_guard hold(lock);
                release = true;
            }
            wake.notify_all();
        }
        bool Reading() {
            std::lock_guard hold(lock);
            return reading;
        }
    };
    auto latch = std::make_shared<Latch>();
    struct Releaser {
        std::shared_ptr<Latch> latch;
        ~Releaser() { latch->Release(); }
    } releaser{latch};
    dlg_->SetImportReadHook([latch] {
        std::unique_lock hold(latch->lock);
        latch->reading = true;
        latch->wake.wait(hold, [&] { return latch->release; });
    });
    const std::string path = tool_.Dir().Add("held.xlsx");
    tool_.WriteRows(path, {{"IP", "Password"}, {DevIpText(kUniA), "pw-A"}});
    answer_ = QString::fromStdString(path);
    QTest::mouseClick(qobject_cast<QPushButton*>(Button(CQuorvelinDlg::IDC_IMPORT)),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return latch->Reading(); }, kWaitMs));
    // Meanwhile a search runs to its end on the UI thread.
    SearchFor(1);
    EXPECT_TRUE(dlg_->IsWorkbookBusy());
    EXPECT_EQ(0u, boxes_.size());
    latch->Release();
    size_t seen = 0;
    EXPECT_EQ(DlgText("imptsuce"), NextBox(&seen));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FoundWith(kUniA, "pw-A"); }, kWaitMs));
}

TEST_F(MainWndImportTest, FiveThousandRowsAreAllRead) {
    StartFleet();
    constexpr int kRows = 5000;
    Sheet sheet{"Sheet1", {{1, 1, std::string("IP")}, {1, 2, std::string("Password")}}};
    // Addresses without devices on 127.7.x.x, one of the fleet's devices at the very end, and a
    // bad cell every thousand rows.
    for (int i = 0; i < kRows; ++i) {
        const int row = i + 2;
        if (i % 1000 == 999) {
            sheet.cells.push_back({row, 1, std::string("bad-") + std::to_string(i)});
        } else if (i == kRows - 2) {
            sheet.cells.push_back({row, 1, DevIpText(kUniC)});
        } else {
            sheet.cells.push_back(
                {row, 1, "127.7." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)});
        }
        sheet.cells.push_back({row, 2, "pw" + std::to_string(i)});
    }
    const std::string path = tool_.Dir().Add("many.xlsx");
    tool_.Write(path, {sheet});
    size_t seen = 0;
    const QString text = Import(path, &seen);
    EXPECT_TRUE(text.contains("Row 5001 (bad-4999)")) << text.toStdString();
    EXPECT_EQ(static_cast<size_t>(kRows - 5), dlg_->ImportAddresses().size());
    EXPECT_EQ(DevIpText(kUniC), dlg_->ImportAddresses().back());
    ASSERT_TRUE(QTest::qWaitFor([&] { return FoundWith(kUniC, "pw" + std::to_string(kRows - 2)); },
                                kWaitMs));
    // Every other address is an offline row; the found device took its placeholder's row.
    EXPECT_EQ(1 + kRows - 5, Rows());
    ASSERT_NE(nullptr, Placeholder(0x7F0713F8));  // 127.7.19.248, row 4999
    EXPECT_STREQ("pw4997", placeholder_.szPwd);
}

}  // namespace
