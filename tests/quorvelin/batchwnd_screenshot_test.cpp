// Pictures of the batch window in English and Chinese, written as
// <build>/screenshots/batchwnd_<folder>.png for a person to look at: the window on its first
// tab with a page of the test's own after a send to twenty simulated devices, one of which
// refused the password, and on the password recovery page after codes went out
// (batchwnd_pwdrecover_<folder>.png).
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "dlgbatpropwdrecover.h"
#include "support/save_picture.h"

namespace {

class BatchWndScreenshotTest : public BatchTest {
protected:
    // The fleet listed in the main window, in the language of the command.
    void OpenFleetIn(int langCommand) {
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
    }

    // Grabs the window into <build>/screenshots/<name>_<language folder>.png.
    void SaveWindow(QWidget& wnd, const char* name) {
        const QString dir = QStringLiteral(SCREENSHOT_DIR "/screenshots");
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/%1_%2.png")
                                       .arg(QString::fromLatin1(name),
                                            QString::fromLatin1(LangFolderCode(g_nLangType)));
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
    }

    // As wide as every tab's caption needs (the offscreen screen is smaller than that).
    static void FitTabs(CDlgBatchWnd& wnd) {
        wnd.resize(std::max(wnd.width(), wnd.TabWnd()->tabBar()->sizeHint().width() + 40), 720);
    }

    void Shoot(int langCommand) {
        OpenFleetIn(langCommand);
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
        FitTabs(wnd);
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

        SaveWindow(wnd, "batchwnd");
        EXPECT_TRUE(wnd.close());
    }

    // The password recovery page after codes went to six devices: three reset, one refused
    // code, one device that never answered, one without a code.
    void ShootPwdRecover(int langCommand) {
        OpenFleetIn(langCommand);
        devsim::DiscoveryFaults silent;
        silent.dropAnswers = true;
        server_->SetDeviceFaults(2, silent);
        uint64_t now = 0;

        CDlgBatchWnd wnd(BATTAB_PWDRECOVER, &dlg_->DeviceMap());
        wnd.show();
        FitTabs(wnd);
        auto* page = dynamic_cast<CDlgBatProPwdRecover*>(wnd.Page(BATTAB_PWDRECOVER));
        ASSERT_NE(page, nullptr);
        page->SetClock([&] { return now; });
        page->List().Sort(0, true);  // by address: devices 0 to 6 on top
        std::vector<int> rows;
        for (const size_t i : {0u, 1u, 2u, 3u, 5u, 6u}) {
            rows.push_back(page->DevView().FindRow(profiles_[i].mac.data(), 0));
            ASSERT_GE(rows.back(), 0);
            page->List().SetCheck(rows.back(), true);
        }
        RunWhileModal<CDlgPwdRecoverBat>(
            [&] { ClickSend(*page); },
            [&](CDlgPwdRecoverBat& dialog) {
                dialog
                    .findChild<QPlainTextEdit*>(
                        QString::number(CDlgPwdRecoverBat::IDC_SECURITY_CODES))
                    ->setPlainText(
                        QStringLiteral("SC000000\nSC000001\nSC000002\nSC999999\nSC000005"));
                QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->AwaitedCount() == 1; }, kWaitMs));
        now += CDlgBatPro::kDefaultAckTimeoutMs;
        page->CheckAckTimeouts();
        EXPECT_EQ(page->OperaText(rows[0]), Bat("succeed3"));
        EXPECT_EQ(page->OperaText(rows[2]), Result(13));
        EXPECT_EQ(page->OperaText(rows[3]), Result(9));
        EXPECT_EQ(page->OperaText(rows[5]), Bat("nocode"));
        QApplication::processEvents();

        SaveWindow(wnd, "batchwnd_pwdrecover");
        EXPECT_TRUE(wnd.close());
    }
};

TEST_F(BatchWndScreenshotTest, English) {
    Shoot(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, Chinese) {
    Shoot(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

TEST_F(BatchWndScreenshotTest, PwdRecoverEnglish) {
    ShootPwdRecover(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, PwdRecoverChinese) {
    ShootPwdRecover(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

}  // namespace
