// The device map and its rows in the main list (offscreen): filling the list after a deferred
// search, updates that rewrite only the changed cells, the binding of an import placeholder to
// the first device that answers for it, removal and look-ups, the announcements, and staying
// consistent while the discovery thread adds devices and the UI thread clears.
#include "devmap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <compat/msg_target.h>

#include "langxml.h"
#include "listctrlex.h"
#include "public.h"
#include "quorvelinapp.h"
#include "public_lang_fixture.h"
#include "qt_app_fixture.h"
#include "support/found_device.h"
#include "support/temp_dir.h"

namespace {

// Records every announcement it receives, with a copy of the announced record.
class AnnouncementRecorder : public compat::CMsgTarget {
public:
    struct Entry {
        uint32_t msg;
        TDevItem item;
        bool onUiThread;
    };

    intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t lParam) override {
        Entry entry{msg, {}, QThread::currentThread() == QCoreApplication::instance()->thread()};
        std::memcpy(&entry.item, reinterpret_cast<const TDevItem*>(lParam), sizeof(TDevItem));
        entries.push_back(entry);
        if (onMessage) {
            onMessage(entry.item);
        }
        return 0;
    }

    size_t Count(uint32_t msg) const {
        return std::count_if(entries.begin(), entries.end(),
                             [msg](const Entry& e) { return e.msg == msg; });
    }

    std::vector<Entry> entries;
    std::function<void(const TDevItem&)> onMessage;
};

constexpr uint32_t kBaseIp = 0x7F000000;  // 127.0.0.0

// A found device numbered n: its own MAC and IPv4 address, IPv4 key.
TDevItem MakeDevice(uint32_t n) {
    return MakeFoundDevice(n);
}

// The same MAC answering as an IPv6 device.
TDevItem MakeIpv6Device(uint32_t n) {
    TDevItem item = MakeDevice(n);
    item.dwIp = 0;
    item.tIpv6.byIpv6Mode = 1;
    const uint8_t addr[16] = {0xFD, 0, 0, 0, 0, 0, 0, 0,
                              0,    0, 0, 0, 0, 0, 0, static_cast<uint8_t>(n)};
    std::memcpy(item.tIpv6.abyAddr, addr, 16);
    item.tIpv6.dwPrefix = 64;
    const std::string key = FormatDevKey(item.tMac.abyMac, true);
    std::memset(item.szDevKey, 0, sizeof(item.szDevKey));
    std::memcpy(item.szDevKey, key.c_str(), key.size());
    return item;
}

// What the import builds for one workbook address.
TDevItem MakePlaceholder(uint32_t ip, const char* password) {
    TDevItem item;
    std::memset(&item, 0, sizeof(item));
    item.dwIp = ip;
    item.wActState = DEV_ACT_OFFLINE;
    item.dwPwdSaved = 1;
    std::snprintf(item.szPwd, sizeof(item.szPwd), "%s", password);
    return item;
}

// The main window's order by address: the records behind two rows' item data.
int CompareAddresses(intptr_t a, intptr_t b, int, void* user) {
    const auto* map = static_cast<const CDevMap*>(user);
    const TDevItem* da = map->GetItemOfIndex(static_cast<int>(a));
    const TDevItem* db = map->GetItemOfIndex(static_cast<int>(b));
    if (da == nullptr || db == nullptr) {
        return 0;
    }
    return da->dwIp < db->dwIp ? -1 : (da->dwIp > db->dwIp ? 1 : 0);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
    int count = 0;
};

class DevMapTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        UsePublicLanguage(dir_,
                          "<noactived>Inactive</noactived><actived>Active</actived>"
                          "<offline>Offline</offline><actabnor>Abnormal</actabnor>"
                          "<hms>%02d:%02d:%02d</hms><unknowdev>Unknown</unknowdev>");

        list_ = std::make_unique<CListCtrlEx>();
        list_->m_arrColMap.assign(DEVCOL_COUNT, -1);
        for (int col = 0; col < DEVCOL_COUNT; ++col) {
            list_->AddShownColumn(col, QString::number(col), 80);
        }
        list_->m_nStateCol = DEVCOL_STATE;
        list_->EnableMarkSortedColumn(true);
        map_ = std::make_unique<CDevMap>();
        map_->SetList(list_.get());
        recorder_ = std::make_unique<AnnouncementRecorder>();
        theApp.SubscribeMsg(recorder_.get(), WM_DEV_ADDED);
        theApp.SubscribeMsg(recorder_.get(), WM_DEV_UPDATED);
    }

    void TearDown() override {
        theApp.ClearSubscriptions();
        compat::OpenMessageGate();
        recorder_.reset();
        map_.reset();
        list_.reset();
        SetAppDirA("");
        QtAppTest::TearDown();
    }

    // Every row shows the device its item data points to, and every device has exactly one
    // row.
    void ExpectConsistent() {
        const std::vector<TDevItem> devices = map_->CopyDevices();
        ASSERT_EQ(devices.size(), static_cast<size_t>(list_->GetItemCount()));
        std::set<int> seen;
        for (int row = 0; row < list_->GetItemCount(); ++row) {
            const int index = list_->GetItemData(row);
            ASSERT_GE(index, 0) << "row " << row;
            ASSERT_LT(index, static_cast<int>(devices.size())) << "row " << row;
            EXPECT_TRUE(seen.insert(index).second) << "two rows show device " << index;
            EXPECT_EQ(DevCellText(devices[index], DEVCOL_ADDRESS, index),
                      list_->GetCellText(DEVCOL_ADDRESS, row).toStdString());
            EXPECT_EQ(map_->GetItemOfRow(row)->dwIp, devices[index].dwIp);
        }
    }

    // Runs work on a worker thread while this (the UI) thread runs the event loop.
    void RunOnWorker(const std::function<void()>& work) {
        std::thread worker([&] {
            work();
            QMetaObject::invokeMethod(
                app_.get(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        app_->exec();
        worker.join();
    }

    testsupport::TempDir dir_;
    std::unique_ptr<CListCtrlEx> list_;
    std::unique_ptr<CDevMap> map_;
    std::unique_ptr<AnnouncementRecorder> recorder_;
};

TEST_F(DevMapTest, RowTexts) {
    TDevItem v4 = MakeDevice(7);
    v4.dwRunTime = 2 * 3600 + 3 * 60 + 4;
    EXPECT_EQ("5", DevCellText(v4, DEVCOL_NUMBER, 4));
    EXPECT_EQ("127.0.0.8", DevCellText(v4, DEVCOL_ADDRESS, 0));
    EXPECT_EQ("255.0.0.0", DevCellText(v4, DEVCOL_MASK, 0));
    EXPECT_EQ("00-1A-2B-00-00-07", DevCellText(v4, DEVCOL_MAC, 0));
    EXPECT_EQ("02:03:04", DevCellText(v4, DEVCOL_RUNTIME, 0));
    EXPECT_EQ("Unknown", DevCellText(v4, DEVCOL_TYPE, 0));

    const TDevItem v6 = MakeIpv6Device(7);
    EXPECT_EQ("64", DevCellText(v6, DEVCOL_MASK, 0));
    EXPECT_EQ("fd00:0:0:0:0:0:0:7", DevCellText(v6, DEVCOL_ADDRESS, 0));

    const std::pair<uint16_t, const char*> states[] = {
        {0, "Inactive"}, {1, "Active"}, {2, "Offline"}, {0xFFFF, "Abnormal"}, {5, "Active"}};
    for (const auto& [state, text] : states) {
        v4.wActState = state;
        EXPECT_EQ(text, DevCellText(v4, DEVCOL_STATE, 0)) << state;
    }

    // A name that fills its field has no terminator.
    std::memset(v4.szDevName, 'n', sizeof(v4.szDevName));
    EXPECT_EQ(std::string(99, 'n'), DevCellText(v4, DEVCOL_NAME, 0));
}

TEST_F(DevMapTest, RunTimePatternReadsOnlyIntegers) {
    struct Case {
        const char* pattern;
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {"%s h %d m %d s %d %n 100%%", 3661, "%s h 1 m 1 s 1 %n 100%"},
        {"%02d:%02d:%02d", 3661, "01:01:01"},
        {"%2dh%3dm%ds", 3661, " 1h  1m1s"},
        {"%d:%02d:%02d", 1000 * 3600 + 59, "1000:00:59"},
        {"%-3d|%+d|%x", 11 * 3600 + 12 * 60, "11 |+12|0"},
        {"%u%i%d%d", 3661, "111%d"},
        {"%0123d", 5, "000000000000"},  // a width takes two digits at most
    };
    for (const Case& c : cases) {
        UsePublicLanguage(dir_, std::string("<hms>") + c.pattern + "</hms>");
        TDevItem item = MakeDevice(1);
        item.dwRunTime = c.seconds;
        EXPECT_EQ(c.text, DevCellText(item, DEVCOL_RUNTIME, 0)) << c.pattern;
    }
}

TEST_F(DevMapTest, DeferredSearchFillsTheListInOnePass) {
    list_->Sort(DEVCOL_ADDRESS, true);  // the list sorts by address
    map_->SetDeferred(true);
    map_->Clear();
    // 500 devices answer in a scrambled order; 50 of them answer a second time with a new name.
    std::vector<uint32_t> order(500);
    for (uint32_t i = 0; i < 500; ++i) {
        order[i] = (i * 211) % 500;
    }
    for (const uint32_t n : order) {
        TDevItem item = MakeDevice(n);
        EXPECT_EQ(-1, map_->AddOrUpdate(item));
    }
    for (uint32_t n = 0; n < 50; ++n) {
        TDevItem again = MakeDevice(n);
        std::snprintf(again.szDevName, sizeof(again.szDevName), "renamed");
        EXPECT_GE(map_->AddOrUpdate(again), 0);
    }
    EXPECT_EQ(500u, map_->GetDeviceCount());
    EXPECT_EQ(0, list_->GetItemCount());
    EXPECT_TRUE(recorder_->entries.empty());

    map_->SetDeferred(false);
    map_->FlushToList();
    ASSERT_EQ(500, list_->GetItemCount());
    ExpectConsistent();
    for (int row = 0; row < 500; ++row) {
        EXPECT_EQ(row, list_->GetItemData(row));
        EXPECT_EQ(QString::number(row + 1), list_->GetCellText(DEVCOL_NUMBER, row));
        // In address order, and the first answer's data.
        EXPECT_EQ(DevCellText(MakeDevice(row), DEVCOL_ADDRESS, 0),
                  list_->GetCellText(DEVCOL_ADDRESS, row).toStdString());
        EXPECT_EQ("cam-" + std::to_string(row), list_->GetCellText(DEVCOL_NAME, row).toStdString());
    }

    // A second flush replaces the rows instead of doubling them.
    map_->FlushToList();
    EXPECT_EQ(500, list_->GetItemCount());
    ExpectConsistent();
}

TEST_F(DevMapTest, DeferredArrayFollowsDescendingSort) {
    list_->Sort(DEVCOL_NAME, false);
    map_->SetDeferred(true);
    for (const uint32_t n : {3u, 1u, 2u}) {
        TDevItem item = MakeDevice(n);
        map_->AddOrUpdate(item);
    }
    map_->SetDeferred(false);
    map_->FlushToList();
    EXPECT_EQ("cam-3", list_->GetCellText(DEVCOL_NAME, 0));
    EXPECT_EQ("cam-2", list_->GetCellText(DEVCOL_NAME, 1));
    EXPECT_EQ("cam-1", list_->GetCellText(DEVCOL_NAME, 2));
}

TEST_F(DevMapTest, UpdateRewritesOnlyTheChangedCell) {
    TDevItem first = MakeDevice(1);
    TDevItem second = MakeDevice(2);
    EXPECT_EQ(-1, map_->AddOrUpdate(first));
    EXPECT_EQ(-1, map_->AddOrUpdate(second));
    ASSERT_EQ(2, list_->GetItemCount());
    ASSERT_EQ(2u, recorder_->Count(WM_DEV_ADDED));
    EXPECT_EQ(0, std::memcmp(&recorder_->entries[1].item, &second, sizeof(TDevItem)));

    std::vector<QModelIndex> written;
    QObject::connect(
        list_->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& topLeft, const QModelIndex&) { written.push_back(topLeft); });
    TDevItem renamed = MakeDevice(2);
    std::snprintf(renamed.szDevName, sizeof(renamed.szDevName), "lobby");
    EXPECT_EQ(1, map_->AddOrUpdate(renamed));
    ASSERT_EQ(1u, written.size());
    EXPECT_EQ(1, written[0].row());
    EXPECT_EQ(list_->ShownColumnOf(DEVCOL_NAME), written[0].column());
    EXPECT_EQ("lobby", list_->GetCellText(DEVCOL_NAME, 1));
    ASSERT_EQ(1u, recorder_->Count(WM_DEV_UPDATED));
    EXPECT_STREQ("lobby", recorder_->entries.back().item.szDevName);

    // The same answer again writes nothing but is still announced.
    written.clear();
    EXPECT_EQ(1, map_->AddOrUpdate(renamed));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(2u, recorder_->Count(WM_DEV_UPDATED));
    ExpectConsistent();
}

TEST_F(DevMapTest, SameMacAsIpv4AndIpv6GivesTwoDevices) {
    TDevItem v4 = MakeDevice(9);
    TDevItem v6 = MakeIpv6Device(9);
    map_->AddOrUpdate(v4);
    map_->AddOrUpdate(v6);
    ASSERT_EQ(2u, map_->GetDeviceCount());
    ASSERT_EQ(2, list_->GetItemCount());
    const uint8_t* mac = v4.tMac.abyMac;
    ASSERT_NE(nullptr, map_->FindDevice(mac, 0));
    ASSERT_NE(nullptr, map_->FindDevice(mac, 1));
    EXPECT_EQ(v4.dwIp, map_->FindDevice(mac, 0)->dwIp);
    EXPECT_EQ(1, map_->FindDevice(mac, 1)->tIpv6.byIpv6Mode);
    EXPECT_EQ(0, map_->FindRow(mac, 0));
    EXPECT_EQ(1, map_->FindRow(mac, 1));
    const uint8_t other[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(nullptr, map_->FindDevice(other, 0));
    EXPECT_EQ(-1, map_->FindRow(other, 0));
}

TEST_F(DevMapTest, RecordWithoutUsableAddressGetsNoRowButIsAnnounced) {
    TDevItem noAddress = MakeDevice(4);
    noAddress.dwIp = 0;
    TDevItem emptyV6 = MakeIpv6Device(5);
    std::memset(emptyV6.tIpv6.abyAddr, 0, 4);
    EXPECT_EQ(-1, map_->AddOrUpdate(noAddress));
    EXPECT_EQ(-1, map_->AddOrUpdate(emptyV6));
    EXPECT_EQ(0u, map_->GetDeviceCount());
    EXPECT_EQ(0, list_->GetItemCount());
    EXPECT_EQ(2u, recorder_->Count(WM_DEV_ADDED));
}

TEST_F(DevMapTest, ImportPlaceholderIsBoundToTheFirstDeviceThatAnswers) {
    const uint32_t x = kBaseIp + 100;
    TDevItem placeholder = MakePlaceholder(x, "first");
    EXPECT_EQ(-1, map_->AddOrUpdate(placeholder));
    ASSERT_EQ(1, list_->GetItemCount());

    // Importing the same address again keeps the first password.
    TDevItem again = MakePlaceholder(x, "second");
    EXPECT_EQ(0, map_->AddOrUpdate(again));
    EXPECT_STREQ("first", again.szPwd);
    EXPECT_STREQ("first", map_->CopyDevices()[0].szPwd);

    // The device answers from that address: same element and row, password kept.
    TDevItem device = MakeDevice(1);
    device.dwIp = x;
    EXPECT_EQ(0, map_->AddOrUpdate(device));
    EXPECT_EQ(1, device.dwPwdSaved);
    EXPECT_STREQ("first", device.szPwd);
    EXPECT_STREQ("first", recorder_->entries.back().item.szPwd);
    ASSERT_EQ(1u, map_->GetDeviceCount());
    EXPECT_EQ(FieldText(device.szDevKey), FieldText(map_->CopyDevices()[0].szDevKey));
    EXPECT_EQ(1, list_->GetItemCount());

    // It moves to another address: still found by its key, password still kept.
    TDevItem moved = MakeDevice(1);
    moved.dwIp = kBaseIp + 200;
    EXPECT_EQ(0, map_->AddOrUpdate(moved));
    EXPECT_STREQ("first", moved.szPwd);

    // Another device takes the address the first one now has: a new device, no password.
    TDevItem stranger = MakeDevice(2);
    stranger.dwIp = kBaseIp + 200;
    EXPECT_EQ(-1, map_->AddOrUpdate(stranger));
    EXPECT_EQ(0, stranger.dwPwdSaved);
    ASSERT_EQ(2u, map_->GetDeviceCount());
    EXPECT_EQ(0, map_->CopyDevices()[1].dwPwdSaved);
    EXPECT_EQ('\0', map_->CopyDevices()[1].szPwd[0]);
    ExpectConsistent();
}

TEST_F(DevMapTest, PlaceholderForAFoundAddressIsDropped) {
    TDevItem device = MakeDevice(3);
    map_->AddOrUpdate(device);
    const size_t announced = recorder_->entries.size();
    TDevItem placeholder = MakePlaceholder(device.dwIp, "secret");
    EXPECT_EQ(-1, map_->AddOrUpdate(placeholder));
    EXPECT_EQ(1u, map_->GetDeviceCount());
    EXPECT_EQ(1, list_->GetItemCount());
    EXPECT_EQ(announced, recorder_->entries.size());
    EXPECT_EQ(0, map_->CopyDevices()[0].dwPwdSaved);
}

TEST_F(DevMapTest, RemoveDeviceRebuildsRows) {
    for (uint32_t n = 0; n < 5; ++n) {
        TDevItem item = MakeDevice(n);
        map_->AddOrUpdate(item);
    }
    // The list shows the rows in descending order of their index.
    list_->SetCompareFunc(
        [](intptr_t a, intptr_t b, int, void*) { return static_cast<int>(b - a); }, nullptr);
    list_->Sort(DEVCOL_NUMBER, true);
    ASSERT_EQ(4, list_->GetItemData(0));

    const TDevItem gone = MakeDevice(2);
    map_->RemoveDevice(gone.tMac.abyMac, 0);
    EXPECT_EQ(4u, map_->GetDeviceCount());
    EXPECT_EQ(-1, map_->FindRow(gone.tMac.abyMac, 0));
    ExpectConsistent();
    EXPECT_EQ(3, list_->GetItemData(0));  // re-sorted after the rebuild

    // A key that is not listed, or the IPv6 key of an IPv4 device, changes nothing.
    map_->RemoveDevice(gone.tMac.abyMac, 0);
    const TDevItem kept = MakeDevice(1);
    map_->RemoveDevice(kept.tMac.abyMac, 1);
    EXPECT_EQ(4u, map_->GetDeviceCount());
    ExpectConsistent();

    // A batch of keys goes together; a key that is not listed is passed over.
    const std::vector<std::string> batch = {FormatDevKey(MakeDevice(0).tMac.abyMac, false),
                                            FormatDevKey(MakeDevice(4).tMac.abyMac, false),
                                            FormatDevKey(gone.tMac.abyMac, false)};
    map_->RemoveDevices(batch);
    EXPECT_EQ(2u, map_->GetDeviceCount());
    EXPECT_GE(map_->FindRow(MakeDevice(1).tMac.abyMac, 0), 0);
    EXPECT_GE(map_->FindRow(MakeDevice(3).tMac.abyMac, 0), 0);
    ExpectConsistent();

    // A row whose item data indexes nothing yields no device.
    list_->SetItemData(0, 77);
    EXPECT_EQ(nullptr, map_->GetItemOfRow(0));
    EXPECT_EQ(nullptr, map_->GetItemOfRow(-1));
    EXPECT_EQ(nullptr, map_->GetItemOfRow(2));
}

TEST_F(DevMapTest, AddressLookups) {
    TDevItem a = MakeDevice(1);
    TDevItem b = MakeIpv6Device(2);
    map_->AddOrUpdate(a);
    map_->AddOrUpdate(b);

    TDevItem probe = MakeDevice(3);
    probe.dwIp = a.dwIp;
    EXPECT_TRUE(map_->IsIpv4InUse(probe));  // another device has it
    EXPECT_FALSE(map_->IsIpv4InUse(a));     // the device itself
    probe.dwIp = kBaseIp + 250;
    EXPECT_FALSE(map_->IsIpv4InUse(probe));
    EXPECT_TRUE(map_->IsIpv6InUse(probe, b.tIpv6.abyAddr));
    EXPECT_FALSE(map_->IsIpv6InUse(b, b.tIpv6.abyAddr));

    const std::vector<TDevItem> devices = map_->CopyDevices();
    EXPECT_EQ(0, DevArrayIndexOfIpv4(devices, a.dwIp));
    EXPECT_EQ(-1, DevArrayIndexOfIpv4(devices, kBaseIp + 250));

    // The IPv6 look-up matches the address bytes as delivered, then the link-local address.
    EXPECT_EQ(1, DevArrayIndexOfIpv6(devices, "fd00::2"));
    EXPECT_EQ(1, DevArrayIndexOfIpv6(devices, "FD00:0:0:0:0:0:0:2"));
    EXPECT_EQ(-1, DevArrayIndexOfIpv6(devices, "fd00::3"));
    EXPECT_EQ(-1, DevArrayIndexOfIpv6(devices, "not an address"));
    EXPECT_EQ(-1, DevArrayIndexOfIpv6(devices, nullptr));
    std::vector<TDevItem> withLink = devices;
    const uint8_t link[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(withLink[0].tIpv6.abyLinkLocal, link, 16);
    EXPECT_EQ(0, DevArrayIndexOfIpv6(withLink, "fe80::1"));
}

TEST_F(DevMapTest, WithoutListNothingIsStored) {
    map_->SetList(nullptr);
    TDevItem item = MakeDevice(1);
    EXPECT_EQ(-1, map_->AddOrUpdate(item));
    EXPECT_EQ(0u, map_->GetDeviceCount());
    EXPECT_TRUE(recorder_->entries.empty());
    EXPECT_EQ(nullptr, map_->GetItemOfRow(0));
    EXPECT_EQ(nullptr, map_->FindDevice(item.tMac.abyMac, 0));
    EXPECT_EQ(-1, map_->FindRowByIndex(0));
    EXPECT_FALSE(map_->IsIpv4InUse(item));
    map_->FlushToList();
    map_->Clear();
}

TEST_F(DevMapTest, QueuedDevicesAreTakenInOnePassWithTheDecisionsOfAddOrUpdate) {
    list_->SetCompareFunc(&CompareAddresses, map_.get());
    list_->Sort(DEVCOL_ADDRESS, true);
    for (const uint32_t n : {10u, 20u}) {
        TDevItem item = MakeDevice(n);
        map_->AddOrUpdate(item);
    }
    recorder_->entries.clear();
    std::vector<size_t> passes;
    map_->SetPassHandler([&](size_t collected) { passes.push_back(collected); });
    // Every announcement comes after the whole pass is in the list, with no lock held.
    std::vector<int> rowsSeen;
    recorder_->onMessage = [&](const TDevItem&) { rowsSeen.push_back(list_->GetItemCount()); };

    // New devices in a scrambled order, an update of a listed one, one new device answering
    // twice, a record without an address.
    for (uint32_t i = 0; i < 30; ++i) {
        map_->Enqueue(MakeDevice((i * 7) % 30 + 30));
    }
    TDevItem renamed = MakeDevice(10);
    std::snprintf(renamed.szDevName, sizeof(renamed.szDevName), "lobby");
    map_->Enqueue(renamed);
    TDevItem again = MakeDevice(35);
    again.dwRunTime = 99;
    map_->Enqueue(again);
    TDevItem noAddress = MakeDevice(70);
    noAddress.dwIp = 0;
    map_->Enqueue(noAddress);
    EXPECT_EQ(33u, map_->QueuedCount());
    EXPECT_EQ(2, list_->GetItemCount());  // nothing happens before the event loop turns

    ASSERT_TRUE(QTest::qWaitFor([&] { return !passes.empty(); }));
    EXPECT_EQ(std::vector<size_t>{0}, passes);  // one pass; nothing collected outside a search
    EXPECT_EQ(0u, map_->QueuedCount());
    ASSERT_EQ(32, list_->GetItemCount());
    ExpectConsistent();
    for (int row = 1; row < list_->GetItemCount(); ++row) {
        EXPECT_LT(map_->GetItemOfRow(row - 1)->dwIp, map_->GetItemOfRow(row)->dwIp);
    }
    EXPECT_EQ("lobby", list_->GetCellText(DEVCOL_NAME, map_->FindRow(renamed.tMac.abyMac, 0)));
    const int row35 = map_->FindRow(again.tMac.abyMac, 0);
    EXPECT_EQ(QString::fromStdString(DevCellText(again, DEVCOL_RUNTIME, 0)),
              list_->GetCellText(DEVCOL_RUNTIME, row35));
    EXPECT_EQ(31u, recorder_->Count(WM_DEV_ADDED));  // the record without an address too
    EXPECT_EQ(2u, recorder_->Count(WM_DEV_UPDATED));
    EXPECT_EQ(std::vector<int>(33, 32), rowsSeen);

    // While a search collects, the pass reports the new devices so the search settles after
    // them; a repeat of a collected device is not counted.
    map_->SetDeferred(true);
    map_->Clear();
    for (const uint32_t n : {1u, 2u, 3u, 2u}) {
        map_->Enqueue(MakeDevice(n));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.size() == 2; }));
    EXPECT_EQ(3u, passes.back());
    EXPECT_EQ(3u, map_->GetDeviceCount());
    EXPECT_EQ(0, list_->GetItemCount());

    // A search start drops what is still queued.
    map_->Enqueue(MakeDevice(4));
    map_->Clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(0u, map_->GetDeviceCount());
}

TEST_F(DevMapTest, AnswersAfterAHeaderSortRewriteTheChangedCellsOfTheirRows) {
    list_->SetCompareFunc(&CompareAddresses, map_.get());
    map_->SetDeferred(true);
    for (uint32_t n = 0; n < 200; ++n) {
        map_->Enqueue(MakeDevice((n * 13) % 200));
    }
    map_->TakeQueued();
    map_->SetDeferred(false);
    map_->FlushToList();
    list_->Sort(DEVCOL_ADDRESS, false);  // the rows now run against the array
    ASSERT_EQ(MakeDevice(199).dwIp, map_->GetItemOfRow(0)->dwIp);
    ASSERT_NE(0, list_->GetItemData(0));

    std::vector<QModelIndex> written;
    QObject::connect(
        list_->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& topLeft, const QModelIndex&) { written.push_back(topLeft); });
    for (uint32_t n = 0; n < 200; ++n) {
        TDevItem later = MakeDevice(n);
        later.dwRunTime = 7200 + n;
        map_->Enqueue(later);
    }
    map_->TakeQueued();
    ASSERT_EQ(200u, written.size());
    for (const QModelIndex& cell : written) {
        EXPECT_EQ(list_->ShownColumnOf(DEVCOL_RUNTIME), cell.column());
    }
    for (int row = 0; row < 200; ++row) {
        const TDevItem* item = map_->GetItemOfRow(row);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(QString::fromStdString(DevCellText(*item, DEVCOL_RUNTIME, 0)),
                  list_->GetCellText(DEVCOL_RUNTIME, row));
        EXPECT_EQ(7200 + (199 - row), static_cast<int>(item->dwRunTime));
    }
    ExpectConsistent();
}

TEST_F(DevMapTest, APassRepaintsTheListOnce) {
    for (uint32_t n = 0; n < 20; ++n) {
        TDevItem item = MakeDevice(n);
        map_->AddOrUpdate(item);
    }
    list_->resize(900, 400);
    list_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    QCoreApplication::processEvents();
    PaintCounter paints(list_->viewport());

    // Every visible row changes in one pass.
    for (uint32_t n = 0; n < 20; ++n) {
        TDevItem later = MakeDevice(n);
        later.dwRunTime = 100 + n;
        std::snprintf(later.szDevName, sizeof(later.szDevName), "renamed-%u", n);
        map_->Enqueue(later);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }));
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(1, paints.count);
    EXPECT_EQ("renamed-19", list_->GetCellText(DEVCOL_NAME, 19));
}

// The discovery thread adds devices (waiting for the UI thread, or queuing them for its passes)
// while the UI thread clears, searches and flushes; the rows and the array stay in step.
TEST_F(DevMapTest, StaysConsistentWhileWorkerAddsAndUiClears) {
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "waiting");
        map_->SetDeferred(false);
        map_->Clear();
        recorder_->entries.clear();
        constexpr uint32_t kDevices = 1500;
        std::atomic<bool> done{false};
        int clears = 0;
        QTimer clearer;
        QObject::connect(&clearer, &QTimer::timeout, [&] {
            // Every few rounds a short deferred search, as the search command runs it.
            if (++clears % 5 == 0) {
                map_->SetDeferred(true);
                map_->Clear();
            } else if (map_->IsDeferred()) {
                map_->SetDeferred(false);
                map_->FlushToList();
            } else {
                map_->Clear();
            }
            ExpectConsistent();
        });
        clearer.start(1);
        // Handlers look the map up while the worker goes on: no lock is held while announcing.
        size_t lookups = 0;
        recorder_->onMessage = [&](const TDevItem& item) {
            lookups += map_->GetDeviceCount() > 0 ? 1 : 0;
            map_->FindDevice(item.tMac.abyMac, 0);
        };
        RunOnWorker([&] {
            for (uint32_t n = 0; n < kDevices; ++n) {
                TDevItem item = MakeDevice(n % 300);
                item.dwRunTime = n;  // repeats are updates with a changed cell
                if (queued) {
                    map_->Enqueue(item);
                } else {
                    map_->AddOrUpdate(item);
                }
            }
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return map_->QueuedCount() == 0; }));
        QCoreApplication::processEvents();
        clearer.stop();
        ASSERT_TRUE(done);
        EXPECT_GT(clears, 0);
        map_->SetDeferred(false);
        map_->FlushToList();
        ExpectConsistent();
        // The clears may have fallen so that no announcement met a filled map; one more device,
        // with nothing clearing, shows a handler's look-up during an announcement.
        RunOnWorker([&] {
            TDevItem last = MakeDevice(301);
            if (queued) {
                map_->Enqueue(last);
            } else {
                map_->AddOrUpdate(last);
            }
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return lookups > 0; }));
        // Announcements reached the window on its own thread.
        for (const auto& entry : recorder_->entries) {
            EXPECT_TRUE(entry.onUiThread);
        }
    }
}

}  // namespace
