// A batch page's device view over a small fixture of devices: which devices each page's filters
// let through, the type combo boxes, rows kept current when the device map announces a change,
// devices the filters leave out staying out, and the look-ups of the send loop.
#include <gtest/gtest.h>

#include <QComboBox>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "batch_lang_fixture.h"
#include "checkcombobox.h"
#include "devlistview.h"
#include "langxml.h"
#include "listctrlex.h"
#include "program_globals.h"
#include "public.h"
#include "support/found_device.h"

namespace {

// Device n of the fixture: a model text, an activation state, the extended marker or not, and
// an IPv4 or IPv6 record.
struct TFixtureDevice {
    const char* model;  // nullptr: an unknown type code
    uint16_t state;
    bool ext;
    bool ipv6;
};

constexpr TFixtureDevice kFixture[] = {
    {"QNV-3208", DEV_ACT_ACTIVATED, true, false},       // 0: recorder, class 2
    {"QDC-2120", DEV_ACT_NOT_ACTIVATED, true, false},   // 1: dome, class 8, not activated
    {"QB-2120", DEV_ACT_ACTIVATED, false, false},       // 2: camera, class 1
    {"QIPC-FSH12", DEV_ACT_ACTIVATED, true, false},     // 3: fisheye, class 0x20
    {"QTH-0384", DEV_ACT_ACTIVATED, false, false},      // 4: thermal, class 0x80
    {"QB-2120", DEV_ACT_ACTIVATED, true, true},         // 5: camera, IPv6 record
    {"QB-2120", DEV_ACT_ABNORMAL, false, false},        // 6: camera, abnormal state
    {"QB-2120", DEV_ACT_OFFLINE, true, false},          // 7: camera, offline
    {nullptr, DEV_ACT_ACTIVATED, true, false},          // 8: unknown type, class 1
    {"3516-X", DEV_ACT_ACTIVATED, true, false},         // 9: platform, class 4
    {"QDC-2120", DEV_ACT_NOT_ACTIVATED, false, false},  // 10: dome, not activated, no marker
};

TDevItem FixtureDevice(uint32_t n) {
    const TFixtureDevice& f = kFixture[n];
    TDevItem item = MakeFoundDevice(n);
    if (f.model != nullptr) {
        item.byModelKind = 1;
        std::snprintf(item.szModel, sizeof(item.szModel), "%s", f.model);
    } else {
        item.dwDevType = 0xFFFFFFFF;
    }
    item.wActState = f.state;
    item.wExtMark = f.ext ? kExtDeviceMark : 0;
    if (f.ipv6) {
        item.dwIp = 0;
        item.tIpv6.byIpv6Mode = 1;
        const uint8_t addr[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05};
        const uint8_t link[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05};
        std::memcpy(item.tIpv6.abyAddr, addr, 16);
        std::memcpy(item.tIpv6.abyLinkLocal, link, 16);
        const std::string key = FormatDevKey(item.tMac.abyMac, true);
        std::memset(item.szDevKey, 0, sizeof(item.szDevKey));
        std::memcpy(item.szDevKey, key.c_str(), key.size());
    }
    return item;
}

std::vector<TDevItem> Fixture() {
    std::vector<TDevItem> devices;
    for (uint32_t n = 0; n < std::size(kFixture); ++n) {
        devices.push_back(FixtureDevice(n));
    }
    return devices;
}

// The fixture number of a device (its MAC's last byte).
int NumberOf(const TDevItem& item) {
    return item.tMac.abyMac[5];
}

class DevListViewTest : public BatchEnglishTest {
protected:
    void SetUp() override {
        BatchEnglishTest::SetUp();
        g_strBatchDevType.clear();

        m_list = std::make_unique<CListCtrlEx>();
        m_list->m_arrColMap.assign(BATCOL_COUNT, -1);
        for (int col = 0; col < BATCOL_COUNT; ++col) {
            m_list->AddShownColumn(col, QString::number(col), 80);
        }
        m_list->SetCheckBoxes(true);
        m_check = std::make_unique<CCheckComboBox>(nullptr, 1014);
        m_plain = std::make_unique<QComboBox>();
        m_devices = Fixture();
        m_view.m_pList = m_list.get();
        m_view.m_pTypeCheckCombo = m_check.get();
        m_view.m_pTypeCombo = m_plain.get();
        m_view.m_fnMainDevices = [this] { return m_devices; };
    }

    void TearDown() override {
        m_list.reset();
        m_check.reset();
        m_plain.reset();
        BatchEnglishTest::TearDown();
    }

    // Fixture numbers of the listed devices, in row order.
    std::vector<int> Listed() {
        std::vector<int> numbers;
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            const TDevItem* item = m_view.GetItemOfRow(row);
            EXPECT_NE(item, nullptr);
            if (item != nullptr) {
                numbers.push_back(NumberOf(*item));
            }
        }
        return numbers;
    }

    static QString All() { return Bat("all"); }

    std::unique_ptr<CListCtrlEx> m_list;
    std::unique_ptr<CCheckComboBox> m_check;
    std::unique_ptr<QComboBox> m_plain;
    std::vector<TDevItem> m_devices;
    CDevListView m_view;
};

TEST_F(DevListViewTest, FiltersLetThroughExactlyTheirDevices) {
    const struct {
        const char* what;
        uint16_t state;
        int extOnly;
        int classMask;
        QString filter;  // empty: the "all" text
        int ipv6;
        std::vector<int> listed;
    } cases[] = {
        // The abnormal state passes every state filter; offline passes none of these.
        {"default filters, all types", 1, 0, 11, QString(), 0, {0, 2, 6, 8}},
        {"fisheye and thermal added", 1, 0, 11 | 0x20 | 0x80, QString(), 0, {0, 2, 3, 4, 6, 8}},
        {"not activated devices", 0, 0, 11, QString(), 0, {1, 6, 10}},
        {"extended devices only", 0, 1, 11, QString(), 0, {1}},
        {"extended, activated", 1, 1, 11 | 0x20, QString(), 0, {0, 3, 8}},
        {"IPv6 page", 1, 0, 11, QString(), 1, {5}},
        {"one type", 1, 0, 11, QStringLiteral("QB-2120"), 0, {2, 6}},
        {"two types ticked", 1, 0, 11, QStringLiteral("QB-2120,QNV-3208"), 0, {0, 2, 6}},
        {"no type", 1, 0, 11, QStringLiteral(""), 0, {}},
        {"a type of another class", 1, 0, 11, QStringLiteral("QTH-0384"), 0, {}},
        {"platform class", 1, 0, 4, QString(), 0, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_view.m_filter.wStateFilter = c.state;
        m_view.m_filter.bExtOnly = c.extOnly;
        m_view.m_filter.dwClassMask = c.classMask;
        m_view.Refill(c.filter.isNull() ? All() : c.filter, c.ipv6);
        EXPECT_EQ(Listed(), c.listed);
        EXPECT_EQ(m_view.Devices().size(), c.listed.size());
    }
}

TEST_F(DevListViewTest, RowsShowTheDevicesTexts) {
    m_view.m_filter.dwClassMask = 0xFF;
    m_view.Refill(All(), 0);
    const int row = m_view.FindRow(FixtureDevice(0).tMac.abyMac, 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_list->GetCellText(BATCOL_ADDRESS, row), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m_list->GetCellText(BATCOL_NAME, row), QStringLiteral("cam-0"));
    EXPECT_EQ(m_list->GetCellText(BATCOL_TYPE, row), QStringLiteral("QNV-3208"));
    EXPECT_EQ(m_list->GetCellText(BATCOL_MAC, row), QStringLiteral("00-1A-2B-00-00-00"));
    EXPECT_EQ(m_list->GetCellText(BATCOL_VERSION, row), QStringLiteral("7.1.0.0"));
    EXPECT_FALSE(m_list->GetCellText(BATCOL_RUNTIME, row).isEmpty());
    EXPECT_EQ(m_list->GetCellText(BATCOL_STATE, row),
              QString::fromStdString(g_langPublic.GetText("actived")));
    EXPECT_TRUE(m_list->GetCellText(BATCOL_OPERA, row).isEmpty());

    m_view.Refill(All(), 1);
    ASSERT_EQ(m_list->GetItemCount(), 1);
    EXPECT_EQ(m_list->GetCellText(BATCOL_ADDRESS, 0), QStringLiteral("2001:db8:0:0:0:0:0:5"));
}

TEST_F(DevListViewTest, TypeCombosOfferTheShownClassesAndPreselect) {
    g_strBatchDevType = QStringLiteral("QB-2120");
    m_view.FillTypeCombos(0);
    // Types of the classes in the mask (1, 2, 8), unknown types left out; "All" last in the check
    // combo box and sorted into the plain one.
    ASSERT_EQ(m_check->count(), 4);
    EXPECT_EQ(m_check->itemText(0), QStringLiteral("QNV-3208"));
    EXPECT_EQ(m_check->itemText(1), QStringLiteral("QDC-2120"));
    EXPECT_EQ(m_check->itemText(2), QStringLiteral("QB-2120"));
    EXPECT_EQ(m_check->itemText(3), All());
    QStringList plain;
    for (int i = 0; i < m_plain->count(); ++i) {
        plain << m_plain->itemText(i);
    }
    EXPECT_EQ(plain, (QStringList{All(), QStringLiteral("QB-2120"), QStringLiteral("QDC-2120"),
                                  QStringLiteral("QNV-3208")}));
    // The main window's type is ticked, chosen and listed.
    EXPECT_EQ(m_check->GetCheck(2), 1);
    EXPECT_EQ(m_plain->currentText(), QStringLiteral("QB-2120"));
    EXPECT_EQ(Listed(), (std::vector<int>{2, 6}));

    // A reload keeps the plain box's type.
    m_devices.push_back(FixtureDevice(2));
    std::snprintf(m_devices.back().szDevKey, sizeof(m_devices.back().szDevKey), "other");
    m_view.FillTypeCombos(0);
    EXPECT_EQ(Listed(), (std::vector<int>{2, 6, 2}));

    // A type no box offers leaves the list as it was.
    m_plain->clear();
    g_strBatchDevType = QStringLiteral("QTH-0384");
    m_view.FillTypeCombos(0);
    EXPECT_EQ(Listed(), (std::vector<int>{2, 6, 2}));
}

TEST_F(DevListViewTest, ListedDevicesFollowTheMapAndFilteredOutOnesStayOut) {
    m_view.Refill(All(), 0);
    ASSERT_EQ(Listed(), (std::vector<int>{0, 2, 6, 8}));

    // A listed device changes: its row shows the change, nothing is added.
    TDevItem changed = FixtureDevice(2);
    std::snprintf(changed.szDevName, sizeof(changed.szDevName), "renamed");
    changed.dwIp = 0x7F000063;
    m_view.AddOrUpdate(changed);
    const int row = m_view.FindRow(changed.tMac.abyMac, 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_list->GetCellText(BATCOL_NAME, row), QStringLiteral("renamed"));
    EXPECT_EQ(m_list->GetCellText(BATCOL_ADDRESS, row), QStringLiteral("127.0.0.99"));
    EXPECT_EQ(m_list->GetItemCount(), 4);

    // Devices the filters leave out are not added when the map announces them.
    for (const uint32_t n : {1u, 3u, 5u, 7u}) {  // not activated, fisheye, IPv6, offline
        SCOPED_TRACE(n);
        m_view.AddOrUpdate(FixtureDevice(n));
        EXPECT_EQ(m_list->GetItemCount(), 4);
    }

    // A new device that passes them is added.
    TDevItem fresh = MakeFoundDevice(40);
    fresh.byModelKind = 1;
    std::snprintf(fresh.szModel, sizeof(fresh.szModel), "QB-2120");
    m_view.AddOrUpdate(fresh);
    EXPECT_EQ(Listed(), (std::vector<int>{0, 2, 6, 8, 40}));

    // On a page of one type, a device of another type stays out.
    m_view.Refill(QStringLiteral("QNV-3208"), 0);
    m_view.AddOrUpdate(fresh);
    EXPECT_EQ(Listed(), (std::vector<int>{0}));
}

TEST_F(DevListViewTest, LookUps) {
    m_view.m_filter.dwClassMask = 0xFF;
    m_view.Refill(All(), 0);
    const TDevItem two = FixtureDevice(2);

    const int row = m_view.FindRow(two.tMac.abyMac, 0);
    ASSERT_GE(row, 0);
    ASSERT_NE(m_view.GetItemOfRow(row), nullptr);
    EXPECT_EQ(NumberOf(*m_view.GetItemOfRow(row)), 2);
    EXPECT_EQ(m_view.FindRowByIndex(m_list->GetItemData(row)), row);
    EXPECT_EQ(m_view.FindDevice(two.tMac.abyMac, 0), m_view.GetItemOfRow(row));
    // The IPv6 key of the same MAC is not listed on an IPv4 page.
    EXPECT_EQ(m_view.FindRow(two.tMac.abyMac, 1), -1);
    EXPECT_EQ(m_view.FindDevice(two.tMac.abyMac, 1), nullptr);
    EXPECT_EQ(m_view.GetItemOfRow(-1), nullptr);
    EXPECT_EQ(m_view.GetItemOfRow(m_list->GetItemCount()), nullptr);
    EXPECT_EQ(m_view.FindRowByIndex(1000), -1);

    EXPECT_EQ(m_view.IndexOfIpv4(two.dwIp), m_list->GetItemData(row));
    EXPECT_EQ(m_view.IndexOfIpv4(0x01020304), -1);

    // Ticking by key.
    m_view.CheckRowByKey(QString::fromLatin1(two.szDevKey));
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        EXPECT_EQ(m_list->GetCheck(r), r == row);
    }

    // The IPv6 device by its address and by its link-local address.
    m_view.Refill(All(), 1);
    EXPECT_EQ(m_view.IndexOfIpv6("2001:db8::5"), 0);
    EXPECT_EQ(m_view.IndexOfIpv6("fe80::5"), 0);
    EXPECT_EQ(m_view.IndexOfIpv6("2001:db8::6"), -1);
    EXPECT_NE(m_view.FindDevice(FixtureDevice(5).tMac.abyMac, 1), nullptr);
}

}  // namespace
