// Pictures of the batch window in English and Chinese, written as
// <build>/screenshots/batchwnd_<folder>.png for a person to look at: the window on its first
// tab with a page of the test's own after a send to twenty simulated devices, one of which
// refused the password.
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "support/save_picture.h"

namespace {

class BatchWndScreenshotTest : public BatchTest {
protected:
    void Shoot(int langCommand) {
        OpenMainWithFleet();
        const int records = Rows();
        dlg_->OnLanguage(langCommand);  // searches again
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Rows() == records && !dlg_->DeviceMap().IsDeferred() &&
                       SearchButton()->isEnabled();
            },
            kWaitMs));
        g_langBatch.Load("BatchPro.xml", g_nLangType);
        g_strBatchDevType = Bat("all");
        devsim::DiscoveryFaults wrong;
        wrong.wrongPassword = true;
        server_->SetDeviceFaults(2, wrong);
        devsim::DiscoveryFaults silent;
        silent.dropAnswers = true;
        server_->SetDeviceFaults(4, silent);
        uint64_t now = 0;

        BatPageMakers makers;
        makers[BATTAB_REBOOT] = [] { return std::make_unique<CTestRebootPage>(); };
        CDlgBatchWnd wnd(BATTAB_REBOOT, &dlg_->DeviceMap(), nullptr, makers);
        wnd.show();
        // As wide as every tab's caption needs (the offscreen screen is smaller than that).
        wnd.resize(std::max(wnd.width(), wnd.TabWnd()->tabBar()->sizeHint().width() + 40), 720);
        auto* page = static_cast<CTestRebootPage*>(wnd.Page(BATTAB_REBOOT));
        ASSERT_NE(page, nullptr);
        page->SetClock([&] { return now; });
        ASSERT_GT(page->List().GetItemCount(), 10);
        // Devices 0 to 5: one refuses the password, one never answers.
        std::vector<int> rows;
        for (size_t i = 0; i < 6; ++i) {
            rows.push_back(page->DevView().FindRow(profiles_[i].mac.data(), 0));
            ASSERT_GE(rows.back(), 0);
            page->List().SetCheck(rows.back(), true);
        }
        ::TypePassword(*page, devsim::kGeneratedPassword);
        ClickSend(*page);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const int row : rows) {
                    if (row != rows[4] && page->OperaText(row) == Bat("cmdsend")) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs));
        now += CDlgBatPro::kDefaultAckTimeoutMs;
        page->CheckAckTimeouts();
        EXPECT_EQ(page->OperaText(rows[2]), Result(9));
        EXPECT_EQ(page->OperaText(rows[4]), Result(13));
        page->List().Sort(0, true);  // by address: devices 0 to 5 on top
        QApplication::processEvents();

        const QString dir = QStringLiteral(SCREENSHOT_DIR "/screenshots");
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/batchwnd_") +
                             QString::fromLatin1(LangFolderCode(g_nLangType)) +
                             QStringLiteral(".png");
        ASSERT_TRUE(testsupport::SavePicture(wnd.grab().toImage(), path));
        const QImage image(path);
        EXPECT_EQ(image.size(), wnd.size());
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 20);
        EXPECT_TRUE(wnd.close());
    }
};

TEST_F(BatchWndScreenshotTest, English) {
    Shoot(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, Chinese) {
    Shoot(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

}  // namespace
