/*
 * Gives tests a batch page over a known device map, with no network behind it. SetUp loads the
 * texts, resets the batch globals and fills the map; OpenPage then builds the page on that map.
 * The helpers that click, type or look up rows go through m_page, so a test calls OpenPage first.
 * A device is named by its number throughout, and its row is found again from the MAC address that
 * number yields.
 */
#pragma once
// A batch page of the test's own over a device map that the test fills by hand (no discovery
// library): the program's English texts, settings in the test's own folder, message boxes
// answered and recorded.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <compat/message_box.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch_lang_fixture.h"
#include "batch_test_page.h"
#include "devmap.h"
#include "langxml.h"
#include "listctrlex.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelinapp.h"
#include "support/found_device.h"
#include "support/temp_dir.h"

// Device n of the hand-filled map: a camera of one model, activated, IPv4.
inline TDevItem HandDevice(uint32_t n) {
    TDevItem item = MakeFoundDevice(n);
    item.byModelKind = 1;
    std::snprintf(item.szModel, sizeof(item.szModel), "QB-2120");
    return item;
}

class BatchPageTest : public BatchEnglishTest {
protected:
    static constexpr uint32_t kDevices = 5;

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        BatchEnglishTest::SetUp();
        // Needs the batch texts, which the base SetUp has just loaded.
        g_strBatchDevType = Bat("all");
        g_bBatchIpv6 = 0;
        g_arrBatchSelKeys.clear();
        // The answerer captures this fixture, so TearDown has to remove it before the fixture goes
        // away.
        compat::SetMessageBoxAnswerer([this](const compat::MessageBoxCall& call) {
            m_boxes.push_back(call.text);
            return compat::IDOK;
        });
        m_mainList = std::make_unique<CListCtrlEx>();
        m_mainList->m_arrColMap.assign(DEVCOL_COUNT, -1);
        m_map = std::make_unique<CDevMap>();
        m_map->SetList(m_mainList.get());
        for (uint32_t n = 0; n < kDevices; ++n) {
            TDevItem item = HandDevice(n);
            m_map->AddOrUpdate(item);
        }
    }

    void TearDown() override {
        // Page, map, list: each was handed a raw pointer to the next, so the user goes before what
        // it uses.
        m_page.reset();
        m_map.reset();
        m_mainList.reset();
        compat::SetMessageBoxAnswerer({});
        g_arrBatchSelKeys.clear();
        BatchEnglishTest::TearDown();
    }

    CTestRebootPage& OpenPage() {
        // A second call destroys the earlier page, and references to it dangle.
        m_page = std::make_unique<CTestRebootPage>();
        m_page->SetDevMap(m_map.get());
        m_page->resize(1000, 640);
        m_page->show();
        m_page->ReloadDevices();
        return *m_page;
    }

    QPushButton* Button(int id) { return qobject_cast<QPushButton*>(m_page->Control(id)); }
    QPushButton* SendButton() { return Button(CDlgBatPro::IDC_SEND); }
    QCheckBox* SelectAll() {
        return qobject_cast<QCheckBox*>(m_page->Control(CDlgBatPro::IDC_CHECKALL));
    }
    void ClickSelectAll() { ::ClickSelectAll(*m_page); }
    void TypePassword(const char* password) { ::TypePassword(*m_page, password); }
    // Looks up the IPv4 key (0); devices 0 to 4 are in the map.
    int RowOf(uint32_t n) { return m_page->DevView().FindRow(HandDevice(n).tMac.abyMac, 0); }
    QString Cell(uint32_t n) { return m_page->OperaText(RowOf(n)); }
    void Check(std::initializer_list<uint32_t> devices) {
        // Only adds ticks; rows already checked stay so.
        for (const uint32_t n : devices) {
            m_page->List().SetCheck(RowOf(n), true);
        }
    }

    testsupport::TempDir m_config;
    std::unique_ptr<CListCtrlEx> m_mainList;
    std::unique_ptr<CDevMap> m_map;
    std::unique_ptr<CTestRebootPage> m_page;
    // Texts of the boxes shown, oldest first; each was answered with OK.
    std::vector<QString> m_boxes;
};
