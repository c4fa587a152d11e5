// Pictures of the self-update dialog showing a newer version with its change log, in every
// language, written as <build>/screenshots/update_<folder>.png for a person to look at, and of
// the check in progress in English and Chinese (update_checking_<folder>.png). Every caption
// must fit its control.

#include <string>

#include "dialog_picture.h"
#include "dlg_fixture.h"
#include "dlgupdate.h"
#include "update_site.h"

namespace {

class DlgUpdateScreenshotTest : public DlgTest {
protected:
    void SetUp() override {
        DlgTest::SetUp();
        ClearSettings();
        // The check (to a port nobody listens on) shows "checking" for a second at least.
        theApp.WriteString(kUpdateHostEntry, QStringLiteral("127.0.0.1:9"));
        SetAppDirA(m_program.Path());
        ResetUpdateIni();
        const std::string text =
            "[FILE_VER]\r\nFILE_VER=3.0.441100.0"
            "\r\n[Log]\r\nLog=1. 修复了批量升级时的进度显示\\n"
            "2. 新增设备列表导出\\n3. 提高搜索速度"
            "\r\n[Log_en]\r\nLog_en=1. Upgrade progress shown correctly in "
            "batches\\n2. Device list export\\n3. Faster search"
            "\r\n[Log_tw]\r\nLog_tw=1. 修正批次升級時的進度顯示\\n2. 新增裝置清單匯出"
            "\r\n[Log_ru]\r\nLog_ru=1. Исправлен показ хода обновления\\n"
            "2. Экспорт списка устройств\r\n";
        testsupport::WriteFileBytes(m_program.Add("update.ini"), text);
    }
    void TearDown() override {
        ResetUpdateIni();
        DlgTest::TearDown();
    }

    UpdateProgramFolder m_program;
};

TEST_F(DlgUpdateScreenshotTest, NewerVersionInEveryLanguage) {
    for (unsigned index = 0; index <= 10; ++index) {
        g_nLangType = static_cast<uint8_t>(index);
        const std::string folder = LangFolderCode(index);
        {
            CDlgUpdate dlg;
            dlg.m_bCheckMode = 0;
            ShootDialog(dlg, "update_" + folder);
        }
        if (index <= 1) {
            CDlgUpdate dlg;
            ShootDialog(dlg, "update_checking_" + folder);
        }
    }
}

}  // namespace
