#pragma once
// A batch window opened on one tab of the upgrade family (upgrade, configuration import) over
// the simulated fleet, with the upgrade folder in a data folder of the test's own. The window
// closes, and the file dialog's answerer goes, at the end of each test.
#include <compat/file_dialog.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "dlgbatproupgrade.h"
#include "support/temp_dir.h"

class UpgradeTabTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
    }
    void TearDown() override {
        compat::SetFileDialogAnswerer({});
        if (m_wnd != nullptr) {
            m_wnd->close();
            m_wnd.reset();
        }
        BatchTest::TearDown();
    }

    // The window on the tab; its rows sorted by address, in the order of the fleet.
    template <class Page>
    Page* OpenTab(int tab) {
        m_wnd = std::make_unique<CDlgBatchWnd>(tab, &dlg_->DeviceMap());
        m_wnd->show();
        auto* page = dynamic_cast<Page*>(m_wnd->Page(tab));
        EXPECT_NE(page, nullptr);
        if (page != nullptr) {
            page->List().Sort(0, true);
        }
        return page;
    }

    testsupport::TempDir m_data;
    std::unique_ptr<CDlgBatchWnd> m_wnd;
};

// The upgrade tab with packages of the test's own, chosen through the page's file dialog.
class UpgradePageTest : public UpgradeTabTest {
protected:
    int Row(size_t i) { return m_upgrade->DevView().FindRow(profiles_[i].mac.data(), 0); }
    QString Text(size_t i) { return m_upgrade->OperaText(Row(i)); }

    // A package file outside the upgrade folder: 4 bytes, the header, a NUL, then filler.
    std::string MakePackage(const char* name, const std::string& header, size_t size = 100000) {
        std::string bytes = std::string("\x01\x02\x03\x04", 4) + header + std::string(1, '\0');
        for (size_t i = bytes.size(); i < size; ++i) {
            bytes.push_back(static_cast<char>(i * 7 + name[0]));
        }
        const std::filesystem::path path = std::filesystem::path(m_packages.Path()) / name;
        std::ofstream(path, std::ios::binary) << bytes;
        m_contents[name] = bytes;
        return path.string();
    }

    // Button 1030 with the dialog answered by these files.
    void Choose(const std::vector<std::string>& files) {
        compat::SetFileDialogAnswerer([files, this](const compat::FileDialogCall& call) {
            m_dialogCalls.push_back(call);
            QStringList chosen;
            for (const std::string& f : files) {
                chosen << QString::fromStdString(f);
            }
            return chosen;
        });
        QTest::mouseClick(
            qobject_cast<QPushButton*>(m_upgrade->Control(CDlgBatPro::IDC_FILE_BROWSE)),
            Qt::LeftButton);
    }

    testsupport::TempDir m_packages;
    std::map<std::string, std::string> m_contents;  // package name -> bytes
    std::vector<compat::FileDialogCall> m_dialogCalls;
    CDlgBatProUpgrade* m_upgrade = nullptr;
};
