#pragma once
// A batch window opened on one tab of the upgrade family (upgrade, configuration import) over
// the simulated fleet, with the upgrade folder in a data folder of the test's own. The window
// closes, and the file dialog's answerer goes, at the end of each test.
#include <compat/file_dialog.h>

#include <memory>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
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
