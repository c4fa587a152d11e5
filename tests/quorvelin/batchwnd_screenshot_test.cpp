// Pictures of the batch window in English and Chinese, written as
// <build>/screenshots/batchwnd_<folder>.png for a person to look at: the window on its first
// tab with a page of the test's own after a send to twenty simulated devices, one of which
// refused the password, on the password recovery page after codes went out
// (batchwnd_pwdrecover_<folder>.png), on each page of one command, activation and password
// after a send to six devices, one of which refused the password and one of which never
// answered (batchwnd_<page>_<folder>.png), on the network page (IPv4 and IPv6) and the
// registration server page after a send (batchwnd_net_<folder>.png, batchwnd_net6_<folder>.png,
// batchwnd_falmor_<folder>.png), and on the upgrade page with packages chosen
// (batchwnd_upgrade_<folder>.png) and mid-run (batchwnd_upgrade_run_<folder>.png), and on the
// import page mid-run (batchwnd_import_run_<folder>.png).
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include <arpa/inet.h>

#include <compat/file_dialog.h>

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "dlgbatproimport.h"
#include "dlgbatpropwdrecover.h"
#include "dlgbatproupgrade.h"
#include "fetch_gate.h"
#include "ftp/ftp_progress_receivers.h"
#include "netaddr_probe.h"
#include "support/temp_dir.h"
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

    // Ticks the rows of these devices of the fleet.
    void TickRows(CDlgBatPro& page, const std::vector<size_t>& devices) {
        for (const size_t i : devices) {
            const int row = page.DevView().FindRow(profiles_[i].mac.data(), 0);
            ASSERT_GE(row, 0);
            page.List().SetCheck(row, true);
        }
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
        EXPECT_GT(testsupport::SampledColourCount(image), 20);
    }

    // As wide as every tab's caption needs (the offscreen screen is smaller than that).
    static void FitTabs(CDlgBatchWnd& wnd) {
        wnd.resize(std::max(wnd.width(), wnd.TabWnd()->tabBar()->sizeHint().width() + 40), 720);
    }

    void Shoot(int langCommand) {
        OpenFleetIn(langCommand);
        SetWrongPassword(2);
        SetSilent(4);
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

    // The upgrade page with six devices ticked and two packages chosen: the devices that no
    // package fits show it.
    void ShootUpgrade(int langCommand) {
        OpenFleetIn(langCommand);
        testsupport::TempDir packages;
        QStringList files;
        for (const char* id : {"HW0001", "HW0002"}) {
            const std::string path = packages.Path() + "/" + id + "_8.1.0.0.pkg";
            std::ofstream(path, std::ios::binary)
                << std::string("\x01\x02\x03\x04", 4) << id << "&8.1.0.0" << std::string(1, '\0');
            files << QString::fromStdString(path);
        }
        compat::SetFileDialogAnswerer([files](const compat::FileDialogCall&) { return files; });
        // The upgrade folder lies in a data folder of the test's own.
        testsupport::TempDir data;
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);

        CDlgBatchWnd wnd(BATTAB_UPGRADE, &dlg_->DeviceMap());
        wnd.show();
        FitTabs(wnd);
        auto* page = dynamic_cast<CDlgBatProUpgrade*>(wnd.Page(BATTAB_UPGRADE));
        ASSERT_NE(page, nullptr);
        page->List().Sort(0, true);  // by address: devices 0 to 5 on top
        // Devices 0 to 6, and 10 and 14 of the type of 2 and 6.
        const std::vector<size_t> ticked = {0, 1, 2, 3, 4, 5, 6, 10, 14};
        ASSERT_NO_FATAL_FAILURE(TickRows(*page, ticked));
        QTest::mouseClick(qobject_cast<QPushButton*>(page->Control(CDlgBatPro::IDC_FILE_BROWSE)),
                          Qt::LeftButton);
        EXPECT_EQ(page->PackagesFit(), 0);
        QApplication::processEvents();
        SaveWindow(wnd, "batchwnd_upgrade");

        // Mid-run: a package for every device; the fetches of the first type's devices are held
        // while their transfers show.
        const std::string any = packages.Path() + "/any_8.1.0.0.tar";
        std::ofstream(any, std::ios::binary)
            << std::string("\x01\x02\x03\x04", 4) << "888&8.1.0.0" << std::string(1, '\0');
        files << QString::fromStdString(any);
        compat::SetFileDialogAnswerer([files](const compat::FileDialogCall&) { return files; });
        QTest::mouseClick(qobject_cast<QPushButton*>(page->Control(CDlgBatPro::IDC_FILE_BROWSE)),
                          Qt::LeftButton);
        compat::SetFileDialogAnswerer({});
        ASSERT_EQ(page->PackagesFit(), 1);
        CFetchGate fetches;
        server_->SetFetchHook(fetches.Hook());
        ::TypePassword(*page, devsim::kGeneratedPassword);
        ClickSend(*page);
        ASSERT_FALSE(page->States().Empty());
        int percent = 20;
        for (const size_t i : ticked) {
            if (page->States().Find(MacToText(profiles_[i].mac.data())) != nullptr) {
                ftp::DeliverFtpPercent(htonl(profiles_[i].ip), percent);
                percent += 25;
            }
        }
        QApplication::processEvents();
        SaveWindow(wnd, "batchwnd_upgrade_run");

        // The transfers end; the window closes.
        for (const size_t i : ticked) {
            ftp::DeliverFtpPercent(htonl(profiles_[i].ip), 100);
        }
        fetches.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsUploading(); }, kWaitMs));
        EXPECT_TRUE(wnd.close());
        server_->SetFetchHook({});
    }

    // The import page mid-run: six devices told to import a configuration file, their fetches
    // held; four show their import percent, one refused the password.
    void ShootImport(int langCommand) {
        OpenFleetIn(langCommand);
        testsupport::TempDir files;
        const std::string conf = files.Path() + "/camera.conf";
        std::ofstream(conf, std::ios::binary) << "[network]\ndhcp=0\n";
        compat::SetFileDialogAnswerer([conf](const compat::FileDialogCall&) {
            return QStringList{QString::fromStdString(conf)};
        });
        testsupport::TempDir data;
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        devsim::DiscoveryFaults refuses;
        refuses.packageAnswerCode = 9;
        server_->SetDeviceFaults(3, refuses);
        CFetchGate fetches;
        server_->SetFetchHook(fetches.Hook());

        CDlgBatchWnd wnd(BATTAB_IMPORT, &dlg_->DeviceMap());
        wnd.show();
        FitTabs(wnd);
        auto* page = dynamic_cast<CDlgBatProImport*>(wnd.Page(BATTAB_IMPORT));
        ASSERT_NE(page, nullptr);
        page->List().Sort(0, true);  // by address: devices 0 to 5 on top
        const std::vector<size_t> ticked = {0, 1, 2, 3, 4, 5};
        ASSERT_NO_FATAL_FAILURE(TickRows(*page, ticked));
        QTest::mouseClick(qobject_cast<QPushButton*>(page->Control(CDlgBatPro::IDC_FILE_BROWSE)),
                          Qt::LeftButton);
        compat::SetFileDialogAnswerer({});
        ::TypePassword(*page, devsim::kGeneratedPassword);
        ClickSend(*page);
        const int refusedRow = page->DevView().FindRow(profiles_[3].mac.data(), 0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->OperaText(refusedRow) == Bat("authenfail"); }, kWaitMs));
        for (const size_t i : {0u, 1u, 2u, 4u}) {
            ftp::DeliverFtpPercent(htonl(profiles_[i].ip), 10);
        }
        const int firstRow = page->DevView().FindRow(profiles_[0].mac.data(), 0);
        const QString importing = Bat("importpercent").section(QLatin1Char('%'), 0, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->OperaText(firstRow).startsWith(importing); },
                                    kWaitMs));
        SaveWindow(wnd, "batchwnd_import_run");

        fetches.Release();
        server_->ClearDeviceFaults(3);
        wnd.close();
        server_->SetFetchHook({});
    }

    // The password recovery page after codes went to six devices: three reset, one refused
    // code, one device that never answered, one without a code.
    void ShootPwdRecover(int langCommand) {
        OpenFleetIn(langCommand);
        SetSilent(2);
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

    // The network page (IPv4, then IPv6) and the registration server page of the program,
    // filled in and sent to a few devices, of which device 2 refuses the password.
    void ShootNetPages(int langCommand) {
        OpenFleetIn(langCommand);
        SetWrongPassword(2);
        SetNetAddressProbe([](const char*, int) { return 0; });
        const struct {
            int tab;
            int ipv6;
            const char* name;
            std::vector<size_t> devices;
            std::vector<std::pair<int, const char*>> entries;
        } pages[] = {
            {BATTAB_NET,
             0,
             "batchwnd_net",
             {0, 1, 2, 3},
             {{CDlgBatPro::IDC_IPV4_ADDR, "127.1.0.100"},
              {CDlgBatPro::IDC_IPV4_MASK, "255.255.0.0"},
              {CDlgBatPro::IDC_IPV4_GATEWAY, "127.1.0.254"}}},
            {BATTAB_NET,
             1,
             "batchwnd_net6",
             {0, 4},
             {{CDlgBatPro::IDC_IPV6_ADDR, "2001:db8::7f01:100"},
              {CDlgBatPro::IDC_IPV6_PREFIX, "64"},
              {CDlgBatPro::IDC_IPV6_GATEWAY, "2001:db8::1"}}},
            {BATTAB_FALMOR,
             0,
             "batchwnd_falmor",
             {2, 5, 6, 7},
             {{CDlgBatPro::IDC_IPV6_ADDR, "reg.example.com"}, {CDlgBatPro::IDC_PORT, "7000"}}},
        };
        for (const auto& p : pages) {
            SCOPED_TRACE(p.name);
            g_bBatchIpv6 = p.ipv6;
            CDlgBatchWnd wnd(p.tab, &dlg_->DeviceMap());
            wnd.show();
            FitTabs(wnd);
            CDlgBatPro* page = wnd.Page(p.tab);
            ASSERT_NE(page, nullptr);
            page->List().Sort(0, true);
            std::vector<int> rows;
            for (const size_t i : p.devices) {
                rows.push_back(page->DevView().FindRow(profiles_[i].mac.data(), p.ipv6));
                ASSERT_GE(rows.back(), 0);
                page->List().SetCheck(rows.back(), true);
            }
            for (const auto& [id, text] : p.entries) {
                ASSERT_TRUE(TypeText(*page, id, QString::fromLatin1(text))) << id;
            }
            ::TypePassword(*page, devsim::kGeneratedPassword);
            ClickSend(*page);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return std::none_of(rows.begin(), rows.end(), [&](int row) {
                        return page->OperaText(row).isEmpty() ||
                               page->OperaText(row) == Bat("cmdsend");
                    });
                },
                kWaitMs));
            QApplication::processEvents();
            SaveWindow(wnd, p.name);
            EXPECT_TRUE(wnd.close());
        }
        SetNetAddressProbe({});
    }
};

// The inputs of a page, filled in before its send.
using PageInputs = void (*)(CDlgBatPro& page);

void TypeInto(CDlgBatPro& page, int id, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(page.Control(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

void TypedPassword(CDlgBatPro& page) {
    ::TypePassword(page, devsim::kGeneratedPassword);
}

void NewPasswordAndMail(CDlgBatPro& page) {
    TypeInto(page, CDlgBatPro::IDC_MAIL, "installer@example.org");
    TypeInto(page, CDlgBatPro::IDC_NEWPWD, "Install-2024");
    TypeInto(page, CDlgBatPro::IDC_NEWPWDCONF, "Install-2024");
}

void CurrentAndNewPassword(CDlgBatPro& page) {
    TypedPassword(page);
    TypeInto(page, CDlgBatPro::IDC_NEWPWD, "Changed-2024");
    TypeInto(page, CDlgBatPro::IDC_NEWPWDCONF, "Changed-2024");
}

struct TPageShot {
    const char* name;  // of the test and the picture
    int tab;
    PageInputs inputs;
};

const TPageShot kPageShots[] = {
    {"reboot", BATTAB_REBOOT, &TypedPassword},      {"reset", BATTAB_RESET, &TypedPassword},
    {"pwd", BATTAB_PWD, &CurrentAndNewPassword},    {"bwlist", BATTAB_BWLIST, &TypedPassword},
    {"active", BATTAB_ACTIVE, &NewPasswordAndMail}, {"ssh", BATTAB_SSH, &TypedPassword},
};

class BatchWndPageScreenshotTest : public BatchWndScreenshotTest,
                                   public ::testing::WithParamInterface<TPageShot> {
protected:
    // The page of the tab after a send to its first six rows (by address): the third refuses
    // the password, the fifth never answers.
    void ShootPage(int langCommand) {
        const TPageShot& shot = GetParam();
        // Devices 1, 3, 6, 8, 11 and 13 are new, for the activation page; every device can
        // reboot.
        m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& fleet) {
            for (devsim::DeviceProfile& device : fleet) {
                device.ability |= DEV_ABILITY_REBOOT;
            }
            for (const size_t i : {1u, 3u, 6u, 8u, 11u, 13u}) {
                fleet[i].activated = false;
                fleet[i].password.clear();
            }
        };
        OpenFleetIn(langCommand);
        uint64_t now = 0;

        CDlgBatchWnd wnd(shot.tab, &dlg_->DeviceMap());
        wnd.show();
        FitTabs(wnd);
        CDlgBatPro* page = wnd.Page(shot.tab);
        ASSERT_NE(page, nullptr);
        page->SetClock([&] { return now; });
        page->List().Sort(0, true);
        const int checked = std::min(page->List().GetItemCount(), 6);
        ASSERT_GE(checked, 5);
        for (int row = 0; row < checked; ++row) {
            const uint8_t* mac = page->DevView().GetItemOfRow(row)->tMac.abyMac;
            const size_t device = (size_t{mac[3]} << 16) | (size_t{mac[4]} << 8) | mac[5];
            devsim::DiscoveryFaults faults;
            faults.holdReboot = true;
            faults.wrongPassword = row == 2;
            faults.dropAnswers = row == 4;
            server_->SetDeviceFaults(device, faults);
            page->List().SetCheck(row, true);
        }
        shot.inputs(*page);
        ClickSend(*page);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int row = 0; row < checked; ++row) {
                    if (row != 4 && page->OperaText(row) == Bat("cmdsend")) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs));
        now += CDlgBatPro::kDefaultAckTimeoutMs;
        page->CheckAckTimeouts();
        EXPECT_EQ(page->OperaText(2), Result(9));
        EXPECT_EQ(page->OperaText(4), Result(13));
        QApplication::processEvents();

        SaveWindow(wnd, ("batchwnd_" + std::string(shot.name)).c_str());
        EXPECT_TRUE(wnd.close());
    }
};

TEST_P(BatchWndPageScreenshotTest, English) {
    ShootPage(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_P(BatchWndPageScreenshotTest, Chinese) {
    ShootPage(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, BatchWndPageScreenshotTest, ::testing::ValuesIn(kPageShots),
                         [](const ::testing::TestParamInfo<TPageShot>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BatchWndScreenshotTest, English) {
    Shoot(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, Chinese) {
    Shoot(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

TEST_F(BatchWndScreenshotTest, UpgradeEnglish) {
    ShootUpgrade(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, UpgradeChinese) {
    ShootUpgrade(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

TEST_F(BatchWndScreenshotTest, ImportEnglish) {
    ShootImport(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, ImportChinese) {
    ShootImport(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

TEST_F(BatchWndScreenshotTest, PwdRecoverEnglish) {
    ShootPwdRecover(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, PwdRecoverChinese) {
    ShootPwdRecover(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

TEST_F(BatchWndScreenshotTest, NetworkPagesInEnglish) {
    ShootNetPages(CQuorvelinDlg::ID_LANG_FIRST + 1);
}

TEST_F(BatchWndScreenshotTest, NetworkPagesInChinese) {
    ShootNetPages(CQuorvelinDlg::ID_LANG_FIRST + 0);
}

}  // namespace
