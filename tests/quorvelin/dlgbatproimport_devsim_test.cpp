// The configuration import page in the batch window against simulated devices on loopback,
// driven through its controls: the file choice and the buttons it enables, and an import to ten
// devices that really fetch the file over FTP from the page's service, with the import percent
// in their rows, the reboot wait, their return, and one device refusing the password.
#include <compat/file_dialog.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dlgbatproimport.h"
#include "devsim/package_fetch.h"
#include "support/temp_dir.h"
#include "upgrade_tab_fixture.h"
#include "wire/ostrawick_wire.h"

namespace fs = std::filesystem;

namespace {

class ImportPageFleetTest : public UpgradeTabTest {
protected:
    CDlgBatProImport& OpenImportTab() {
        m_page = OpenTab<CDlgBatProImport>(BATTAB_IMPORT);
        return *m_page;
    }

    int Row(size_t i) { return m_page->DevView().FindRow(profiles_[i].mac.data(), 0); }
    QString Text(size_t i) { return m_page->OperaText(Row(i)); }
    bool Enabled(int id) { return m_page->Control(id)->isEnabled(); }

    std::string MakeFile(const char* name, size_t size) {
        std::string bytes;
        for (size_t i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>(i * 13 + (i >> 9)));
        }
        const fs::path path = fs::path(m_files.Path()) / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Button 1030 with the dialog answered by this file.
    void Choose(const std::string& file) {
        compat::SetFileDialogAnswerer([file, this](const compat::FileDialogCall& call) {
            m_dialogCalls.push_back(call);
            return QStringList{QString::fromStdString(file)};
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(m_page->Control(CDlgBatPro::IDC_FILE_BROWSE)),
                          Qt::LeftButton);
    }

    testsupport::TempDir m_files;
    std::vector<compat::FileDialogCall> m_dialogCalls;
    CDlgBatProImport* m_page = nullptr;
};

TEST_F(ImportPageFleetTest, FileChoiceDecidesTheButtons) {
    OpenMainWithFleet();
    CDlgBatProImport& page = OpenImportTab();
    EXPECT_EQ(page.Control(CDlgBatPro::IDC_SEND)->property("text").toString(), Bat("idimport"));
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_LANGPACK)->isVisible());  // no config.ini
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_UNLOCK)->isVisible());
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_TYPE_CHECK)->isVisible());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_TYPE)->isVisible());
    page.List().SetCheck(Row(1), true);
    ::TypePassword(page, devsim::kGeneratedPassword);

    struct Case {
        const char* file;
        bool send;
        bool language;
    } const cases[] = {
        {"language.tar", false, true},
        {"cam.conf", true, true},  // the language button stays enabled
        {"notes.txt", false, true},
        {"plain", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = MakeFile(c.file, 10);
        Choose(path);
        ASSERT_FALSE(m_dialogCalls.empty());
        EXPECT_EQ(m_dialogCalls.back().defaultSuffix, "conf");
        EXPECT_EQ(m_dialogCalls.back().filter, Bat("impfile"));
        EXPECT_FALSE(m_dialogCalls.back().multiple);
        EXPECT_EQ(Enabled(CDlgBatPro::IDC_SEND), c.send);
        EXPECT_EQ(Enabled(CDlgBatPro::IDC_LANGPACK), c.language);
        EXPECT_EQ(qobject_cast<QLineEdit*>(page.Control(CDlgBatPro::IDC_FILE))->text(),
                  QString::fromStdString(path));
    }
}

// Ten devices fetch the file byte for byte from the page's FTP service and show the import
// percent climbing, then the reboot wait, then "doned" once a search finds them again; the
// device that refuses the password shows "authenfail" and never a percent.
TEST_F(ImportPageFleetTest, TenDevicesImportTheFileWithTheirPercent) {
    constexpr size_t kRefuses = 4;
    const std::vector<size_t> fleet = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};  // 9: not activated
    OpenMainWithFleet();
    {
        devsim::DiscoveryFaults faults;
        faults.packageAnswerCode = 9;
        server_->SetDeviceFaults(kRefuses, faults);
    }
    CDlgBatProImport& page = OpenImportTab();
    for (const size_t i : fleet) {
        ASSERT_GE(Row(i), 0) << i;
        page.List().SetCheck(Row(i), true);
    }
    const std::string file = MakeFile("camera.conf", 300000);
    server_->SetExpectedPackage(devsim::ExpectedPackageOfFile(file));
    Choose(file);
    ::TypePassword(page, devsim::kGeneratedPassword);
    ASSERT_TRUE(Enabled(CDlgBatPro::IDC_SEND));
    ClickSend(page);
    EXPECT_EQ(page.FtpServiceCount(), 1u);
    EXPECT_TRUE(page.PercentTimerRunning());

    // Every row's texts as they come, until each device waits for its reboot or has failed.
    const QString importing = Bat("importpercent").section(QLatin1Char('%'), 0, 0);
    const QString upgrading = Bat("uppercent").section(QLatin1Char('%'), 0, 0);
    std::map<size_t, std::set<QString>> seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bool all = true;
            for (const size_t i : fleet) {
                const QString text = Text(i);
                seen[i].insert(text);
                const QString end = i == kRefuses ? Bat("authenfail") : Bat("sucessed");
                all = all && text == end;
            }
            return all;
        },
        kWaitMs));
    for (const size_t i : fleet) {
        SCOPED_TRACE(i);
        bool percent = false;
        for (const QString& text : seen[i]) {
            percent = percent || (!importing.isEmpty() && text.startsWith(importing));
            EXPECT_FALSE(text.startsWith(upgrading)) << text.toStdString();  // not an upgrade
        }
        EXPECT_EQ(percent, i != kRefuses);
        const std::optional<devsim::FetchRecord> fetch = server_->Device(i)->effects.lastFetch;
        if (i == kRefuses) {
            EXPECT_FALSE(fetch.has_value());
            continue;
        }
        ASSERT_TRUE(fetch.has_value());
        EXPECT_FALSE(fetch->upgrade);
        EXPECT_EQ(fetch->path, "/VTL Update Files/camera.conf");
        EXPECT_TRUE(fetch->ok) << fetch->problem;  // size and digest of the chosen file
        EXPECT_EQ(server_->Device(i)->effects.executed[ostrawick::wire::kCmdImportCfg], 1u);
    }
    EXPECT_EQ(server_->Device(fleet.back() + 1)->effects.executed[ostrawick::wire::kCmdImportCfg],
              0u);  // not ticked
    // Every percent reached its end: the percent timer has stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.PercentTimerRunning(); }, kWaitMs));

    // The devices restart; a search finds them again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dlg_->OnTimer(CQuorvelinDlg::kTimerTimedSearch);
            for (const size_t i : fleet) {
                if (i != kRefuses && Text(i) != Bat("doned")) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    EXPECT_EQ(Text(kRefuses), Bat("authenfail"));
}

}  // namespace
