// A picture of the device list as the program draws it: a dialog holding the list, filled
// through the device map with devices of every kind and state, grabbed offscreen and written as
// a PNG into the build folder. The picture must have the dialog's size and show the red text of
// the device that is not activated and the bar of the upgrading one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "devmap.h"
#include "dlgparent.h"
#include "langxml.h"
#include "listctrlex.h"
#include "public.h"
#include "qt_app_fixture.h"
#include "support/found_device.h"
#include "support/save_picture.h"

namespace {

// Logical number of an operation column after the main list's columns, where the batch lists
// show an upgrade's progress.
constexpr int kOperaCol = DEVCOL_COUNT;
constexpr int kUpgradingDevice = 6;

// Device n of the picture: a model, state and address family that vary with n.
TDevItem PictureDevice(uint32_t n) {
    static const char* const kModels[] = {"QNV-3208", "QDC-2120",   "QPTZ-220", "QIPC-FSH12",
                                          "QTH-0384", "QIPC-B2120", "QDV-1104", "QIPC-T4430",
                                          "QNV-6416", "QDC-5231"};
    TDevItem item = MakeFoundDevice(n);
    item.byModelKind = 1;
    std::snprintf(item.szModel, sizeof(item.szModel), "%s", kModels[n % 10]);
    std::snprintf(item.szDevName, sizeof(item.szDevName), "%s-%02u",
                  n % 3 == 0 ? "gate" : (n % 3 == 1 ? "hall" : "yard"), n);
    std::snprintf(item.szSerial, sizeof(item.szSerial), "S%08u", 40213 + n * 7);
    std::snprintf(item.szVersion, sizeof(item.szVersion), "%s.%u", n % 4 == 0 ? "6.0.2" : "7.1.10",
                  n);
    item.dwRunTime = 3661 + n * 86000;
    if (n == 13) {  // no model text and an unknown type code
        item.byModelKind = 0;
        std::memset(item.szModel, 0, sizeof(item.szModel));
        item.dwDevType = 0xFFFF;
    }
    return item;
}

class ScreenshotTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        SetAppDirA(std::string(QUORVELIN_PROGRAM_DIR) + "/");
        m_savedLang = g_nLangType;
        g_nLangType = 1;  // English
        g_langPublic.Load("public.xml", g_nLangType);
        m_lang.Load("QuorvelinDlg.xml", g_nLangType);
    }
    void TearDown() override {
        m_map.reset();
        m_dlg.reset();
        g_nLangType = m_savedLang;
        SetAppDirA("");
        QtAppTest::TearDown();
    }

    QString Text(const char* key) const { return QString::fromStdString(m_lang.GetText(key)); }

    // The dialog with the list and its columns as the main window sets them up, plus the
    // operation column.
    void BuildDialog() {
        m_dlg = std::make_unique<CDlgParent>();
        m_list = new CListCtrlEx(m_dlg.get());
        auto* layout = new QVBoxLayout(m_dlg.get());
        layout->addWidget(m_list);
        m_dlg->resize(1270, 560);

        const struct {
            int col;
            QString caption;
            int width;
        } columns[] = {
            {DEVCOL_NUMBER, Text("ID"), 40},          {DEVCOL_ADDRESS, QStringLiteral("IP"), 150},
            {DEVCOL_NAME, Text("devicename"), 90},    {DEVCOL_TYPE, Text("devicetype"), 120},
            {DEVCOL_MASK, Text("subnetmask"), 90},    {DEVCOL_GATEWAY, Text("gateway"), 90},
            {DEVCOL_MAC, QStringLiteral("MAC"), 125}, {DEVCOL_VERSION, Text("version"), 80},
            {DEVCOL_SERIAL, Text("serial"), 85},      {DEVCOL_RUNTIME, Text("runtime"), 110},
            {DEVCOL_STATE, Text("activestate"), 120}, {kOperaCol, Text("operastate"), 110},
        };
        m_list->m_arrColMap.assign(kOperaCol + 1, -1);
        for (const auto& c : columns) {
            m_list->AddShownColumn(c.col, c.caption, c.width);
        }
        m_list->m_nStateCol = DEVCOL_STATE;
        m_list->m_nProgressCol = kOperaCol;
        m_list->EnableMarkSortedColumn(true);
        m_list->CreateScrollBars();
        m_map = std::make_unique<CDevMap>();
        m_map->SetList(m_list);
    }

    void Fill() {
        for (uint32_t n = 0; n < 20; ++n) {
            TDevItem item = PictureDevice(n);
            switch (n) {
                case 3:
                    item.wActState = DEV_ACT_NOT_ACTIVATED;
                    break;
                case 9:
                    item.wActState = DEV_ACT_OFFLINE;
                    break;
                case 15:
                    item.wActState = DEV_ACT_ABNORMAL;
                    break;
                case 11: {  // an IPv6 device
                    item.dwIp = 0;
                    item.tIpv6.byIpv6Mode = 1;
                    const uint8_t addr[16] = {0xFD, 0x12, 0, 0, 0, 0, 0, 0,
                                              0,    0,    0, 0, 0, 0, 0, 0x0B};
                    std::memcpy(item.tIpv6.abyAddr, addr, 16);
                    item.tIpv6.dwPrefix = 64;
                    const std::string key = FormatDevKey(item.tMac.abyMac, true);
                    std::memset(item.szDevKey, 0, sizeof(item.szDevKey));
                    std::memcpy(item.szDevKey, key.c_str(), key.size());
                    break;
                }
                default:
                    break;
            }
            m_map->AddOrUpdate(item);
        }
        const int upgradingRow = m_map->FindRow(PictureDevice(kUpgradingDevice).tMac.abyMac, 0);
        ASSERT_GE(upgradingRow, 0);
        m_list->SetCellText(kOperaCol, upgradingRow, QStringLiteral("45%"));
    }

    uint8_t m_savedLang = 0;
    CLangXml m_lang;
    std::unique_ptr<CDlgParent> m_dlg;
    CListCtrlEx* m_list = nullptr;  // owned by the dialog
    std::unique_ptr<CDevMap> m_map;
};

TEST_F(ScreenshotTest, DeviceListPicture) {
    BuildDialog();
    Fill();
    ASSERT_EQ(m_list->GetItemCount(), 20);
    m_dlg->show();
    QApplication::processEvents();

    const QString path = QStringLiteral(SCREENSHOT_DIR "/screenshot_devlist.png");
    const QPixmap shot = m_dlg->grab();
    ASSERT_TRUE(testsupport::SavePicture(shot.toImage(), path));

    QImage image;
    ASSERT_TRUE(QFileInfo::exists(path));
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(image.size(), m_dlg->size());

    // Not blank: many colours, red text of the device that is not activated, and the progress
    // bar's colour over part of its cell.
    const QColor progress = ColorFromRef(m_list->m_clrProgress);
    QSet<QRgb> colours;
    int red = 0;
    int bar = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            colours.insert(c.rgb());
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                ++red;
            }
            if (c.rgb() == progress.rgb()) {
                ++bar;
            }
        }
    }
    EXPECT_GT(colours.size(), 20);
    EXPECT_GT(red, 20);
    EXPECT_GT(bar, 100);
}

}  // namespace
