#pragma once
// A batch page of the test's own over a device map that the test fills by hand (no discovery
// library): the program's English texts, settings in the test's own folder, message boxes
// answered and recorded.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <compat/message_box.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch_test_page.h"
#include "devmap.h"
#include "langxml.h"
#include "listctrlex.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelinapp.h"
#include "qt_app_fixture.h"
#include "support/found_device.h"
#include "support/temp_dir.h"

// Device n of the hand-filled map: a camera of one model, activated, IPv4.
inline TDevItem HandDevice(uint32_t n) {
    TDevItem item = MakeFoundDevice(n);
    item.byModelKind = 1;
    std::snprintf(item.szModel, sizeof(item.szModel), "QB-2120");
    return item;
}

class BatchPageTest : public QtAppTest {
protected:
    static constexpr uint32_t kDevices = 5;

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        QtAppTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetAppDirA(std::string(QUORVELIN_PROGRAM_DIR) + "/");
        m_savedLang = g_nLangType;
        g_nLangType = 1;
        g_langPublic.Load("public.xml", g_nLangType);
        g_langBatch.Load("BatchPro.xml", g_nLangType);
        g_strBatchDevType = Bat("all");
        g_bBatchIpv6 = 0;
        g_arrBatchSelKeys.clear();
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
        m_page.reset();
        m_map.reset();
        m_mainList.reset();
        compat::SetMessageBoxAnswerer({});
        g_strBatchDevType.clear();
        g_arrBatchSelKeys.clear();
        g_nLangType = m_savedLang;
        SetAppDirA("");
        QtAppTest::TearDown();
    }

    CTestRebootPage& OpenPage() {
        m_page = std::make_unique<CTestRebootPage>();
        m_page->SetDevMap(m_map.get());
        m_page->resize(1000, 640);
        m_page->show();
        m_page->ReloadDevices();
        return *m_page;
    }

    static QString Bat(const char* key) { return QString::fromStdString(g_langBatch.GetText(key)); }
    static QString Result(int code) { return QString::fromStdString(GetResultText(code)); }

    QPushButton* Button(int id) { return qobject_cast<QPushButton*>(m_page->Control(id)); }
    QPushButton* SendButton() { return Button(CDlgBatPro::IDC_SEND); }
    QCheckBox* SelectAll() {
        return qobject_cast<QCheckBox*>(m_page->Control(CDlgBatPro::IDC_CHECKALL));
    }
    // A click on the box's square (the box is wider than its text).
    void ClickSelectAll() {
        QTest::mouseClick(SelectAll(), Qt::LeftButton, {}, QPoint(6, SelectAll()->height() / 2));
    }
    void TypePassword(const char* password) {
        auto* edit = qobject_cast<QLineEdit*>(m_page->Control(CDlgBatPro::IDC_PWD));
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(password));
    }
    int RowOf(uint32_t n) { return m_page->DevView().FindRow(HandDevice(n).tMac.abyMac, 0); }
    QString Cell(uint32_t n) { return m_page->OperaText(RowOf(n)); }
    void Check(std::initializer_list<uint32_t> devices) {
        for (const uint32_t n : devices) {
            m_page->List().SetCheck(RowOf(n), true);
        }
    }

    testsupport::TempDir m_config;
    uint8_t m_savedLang = 0;
    std::unique_ptr<CListCtrlEx> m_mainList;
    std::unique_ptr<CDevMap> m_map;
    std::unique_ptr<CTestRebootPage> m_page;
    std::vector<QString> m_boxes;
};
