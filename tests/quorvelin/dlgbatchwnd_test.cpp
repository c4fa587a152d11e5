// The batch window: its eleven tabs and captions, pages made on a tab's first activation only,
// the size kept between sessions, the device-update subscription on the page in view, the
// preselected devices, and a close refused while the upgrade page reports a transfer.
#include <QTabWidget>

#include <array>

#include "batch_page_fixture.h"
#include "batchwnd_tabs.h"
#include "dlgbatchwnd.h"

namespace {

class BatchWndTest : public BatchPageTest {
protected:
    void TearDown() override {
        m_wnd.reset();
        BatchPageTest::TearDown();
    }

    // The window with a page of the test's own on every tab.
    CDlgBatchWnd& OpenWindow(int initTab) {
        BatPageMakers makers;
        for (auto& make : makers) {
            make = [] { return std::make_unique<CTestRebootPage>(); };
        }
        m_wnd = std::make_unique<CDlgBatchWnd>(initTab, m_map.get(), nullptr, makers);
        m_wnd->show();
        return *m_wnd;
    }

    CTestRebootPage* Page(int tab) { return static_cast<CTestRebootPage*>(m_wnd->Page(tab)); }

    std::vector<int> PagesMade() {
        std::vector<int> tabs;
        for (int tab = 0; tab < BATTAB_COUNT; ++tab) {
            if (m_wnd->Page(tab) != nullptr) {
                tabs.push_back(tab);
            }
        }
        return tabs;
    }

    std::unique_ptr<CDlgBatchWnd> m_wnd;
};

TEST_F(BatchWndTest, ElevenTabsWithTheirCaptions) {
    CDlgBatchWnd& wnd = OpenWindow(0);
    EXPECT_EQ(wnd.windowTitle(), Bat("title"));
    const char* keys[BATTAB_COUNT] = {"tabreboot", "tabrecover",    "tabupgrade", "tabpwd",
                                      "tabimp",    "tabbwlst",      "tabactive",  "debug",
                                      "tabnet",    "tabpwdrecover", "tabfalmor"};
    ASSERT_EQ(wnd.TabWnd()->count(), BATTAB_COUNT);
    for (int tab = 0; tab < BATTAB_COUNT; ++tab) {
        EXPECT_EQ(wnd.TabWnd()->tabText(tab), Bat(keys[tab])) << tab;
        EXPECT_FALSE(Bat(keys[tab]).isEmpty());
        EXPECT_EQ(g_strBatTabName[tab], Bat(keys[tab]));
    }
}

TEST_F(BatchWndTest, PagesAreMadeOnFirstActivationOnly) {
    CDlgBatchWnd& wnd = OpenWindow(6);
    EXPECT_EQ(wnd.TabWnd()->currentIndex(), 6);
    EXPECT_EQ(PagesMade(), (std::vector<int>{0, 6}));
    // What the window sets on a page it makes: the reboot page also lists fisheye and thermal
    // devices, the activation page only extended ones.
    EXPECT_EQ(Page(0)->DevView().m_filter.dwClassMask, 11 | 0x20 | 0x80);
    EXPECT_EQ(Page(6)->DevView().m_filter.bExtOnly, 1);
    // The pages fill their placeholders and list the map's devices.
    EXPECT_EQ(Page(6)->parentWidget(), wnd.Placeholder(6));
    EXPECT_EQ(Page(0)->List().GetItemCount(), static_cast<int>(kDevices));

    CTestRebootPage* six = Page(6);
    wnd.TabWnd()->setCurrentIndex(3);
    wnd.TabWnd()->setCurrentIndex(6);
    EXPECT_EQ(Page(6), six);  // the same page again
    EXPECT_EQ(PagesMade(), (std::vector<int>{0, 3, 6}));

    // The program's own tab table: tabs without a built page keep their placeholder.
    m_wnd = std::make_unique<CDlgBatchWnd>(4, m_map.get());
    m_wnd->show();
    EXPECT_TRUE(m_wnd->TabVisited(0));
    EXPECT_TRUE(m_wnd->TabVisited(4));
    EXPECT_FALSE(m_wnd->TabVisited(5));
    EXPECT_NE(m_wnd->Placeholder(4), nullptr);
}

TEST_F(BatchWndTest, SizeIsKeptBetweenSessions) {
    CDlgBatchWnd& first = OpenWindow(0);
    EXPECT_GE(first.width(), CDlgBatchWnd::kMinWidth);
    EXPECT_GE(first.height(), CDlgBatchWnd::kMinHeight);
    first.resize(100, 100);  // never below the smallest size
    EXPECT_EQ(first.size(), QSize(CDlgBatchWnd::kMinWidth, CDlgBatchWnd::kMinHeight));
    first.resize(930, 610);
    EXPECT_TRUE(first.close());
    EXPECT_EQ(theApp.GetInt(CDlgBatchWnd::kWidthEntry, 0), 930);
    EXPECT_EQ(theApp.GetInt(CDlgBatchWnd::kHeightEntry, 0), 610);

    CDlgBatchWnd& second = OpenWindow(0);
    EXPECT_EQ(second.size(), QSize(930, 610));
    // A page follows the window's size.
    QApplication::processEvents();
    EXPECT_LT(Page(0)->ListRect().right(), Page(0)->width());
    EXPECT_GT(Page(0)->ListRect().width(), 600);
}

TEST_F(BatchWndTest, DeviceUpdatesGoToThePageInView) {
    CDlgBatchWnd& wnd = OpenWindow(3);
    wnd.TabWnd()->setCurrentIndex(5);
    TDevItem renamed = HandDevice(1);
    std::snprintf(renamed.szDevName, sizeof(renamed.szDevName), "renamed");
    theApp.BroadcastMsg(static_cast<uint16_t>(WM_DEV_UPDATED), 0,
                        reinterpret_cast<intptr_t>(&renamed));
    // The reboot page keeps its subscription; the page left (3) has lost it.
    EXPECT_EQ(Page(0)->updates, 1);
    EXPECT_EQ(Page(3)->updates, 0);
    EXPECT_EQ(Page(5)->updates, 1);

    wnd.TabWnd()->setCurrentIndex(3);
    theApp.BroadcastMsg(static_cast<uint16_t>(WM_DEV_UPDATED), 0,
                        reinterpret_cast<intptr_t>(&renamed));
    EXPECT_EQ(Page(0)->updates, 2);
    EXPECT_EQ(Page(3)->updates, 1);
    EXPECT_EQ(Page(5)->updates, 1);
}

TEST_F(BatchWndTest, PreselectedDevicesAreCheckedUntilTheWindowCloses) {
    g_arrBatchSelKeys = QStringList{QString::fromLatin1(HandDevice(1).szDevKey),
                                    QString::fromLatin1(HandDevice(3).szDevKey)};
    CDlgBatchWnd& wnd = OpenWindow(0);
    CTestRebootPage& page = *Page(0);
    for (uint32_t n = 0; n < kDevices; ++n) {
        const int row = page.DevView().FindRow(HandDevice(n).tMac.abyMac, 0);
        EXPECT_EQ(page.List().GetCheck(row), n == 1 || n == 3) << n;
    }
    EXPECT_TRUE(wnd.close());
    EXPECT_TRUE(g_arrBatchSelKeys.isEmpty());
    EXPECT_EQ(wnd.Page(0), nullptr);
}

TEST_F(BatchWndTest, CloseIsRefusedWhileTheUpgradePageTransfers) {
    CDlgBatchWnd& wnd = OpenWindow(0);
    // The upgrade page never opened: nobody is asked.
    EXPECT_TRUE(wnd.close());
    EXPECT_TRUE(m_boxes.empty());

    CDlgBatchWnd& again = OpenWindow(BATTAB_UPGRADE);
    Page(BATTAB_UPGRADE)->uploading = 1;
    EXPECT_FALSE(again.close());
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(m_boxes, (std::vector<QString>{Bat("isuploading")}));
    ASSERT_NE(Page(BATTAB_UPGRADE), nullptr);
    EXPECT_EQ(Page(BATTAB_UPGRADE)->queries, 1);

    Page(BATTAB_UPGRADE)->uploading = 0;
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.Page(BATTAB_UPGRADE), nullptr);
    EXPECT_EQ(m_boxes.size(), 1u);
}

}  // namespace
