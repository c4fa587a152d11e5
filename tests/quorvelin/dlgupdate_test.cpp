// The self-update dialog against an update host on loopback: no newer version, newer optional
// and mandatory versions with their change logs, downloads that are refused (short, wrong hash,
// missing, unsigned) and leave nothing behind, and a good download that starts the setup program
// and asks a running instance of the program (a real second process) to quit.
#include "dlgupdate.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "support/child_process.h"
#include "update_site.h"

namespace {

constexpr int kWaitMs = 30000;

class DlgUpdateTest : public DlgTest {
protected:
    void SetUp() override {
        DlgTest::SetUp();
        ASSERT_TRUE(m_site.Started()) << "the test's http.server did not start";
        ClearSettings();
        m_site.Use();
        SetAppDirA(m_program.Path());
        ResetUpdateIni();
    }
    void TearDown() override {
        ResetUpdateIni();
        DlgTest::TearDown();
    }

    static QString Message(CDlgUpdate& dlg) { return Ctrl<QLabel>(&dlg, 1037)->text(); }
    static QString Info(CDlgUpdate& dlg) { return Ctrl<QPlainTextEdit>(&dlg, 1004)->toPlainText(); }
    static bool Shown(CDlgUpdate& dlg, int id) { return Ctrl<QWidget>(&dlg, id)->isVisible(); }

    // Waits for the state text of key in the dialog's language.
    bool WaitForMessage(CDlgUpdate& dlg, const char* key) {
        CLangXml lang;
        lang.Load("Update.xml", g_nLangType);
        const QString text = QString::fromStdString(lang.GetText(key));
        return QTest::qWaitFor([&] { return Message(dlg) == text; }, kWaitMs);
    }

    // Installs the description as the program's own update.ini (what show mode reads).
    void Install(const UpdateSite::Description& d) {
        testsupport::WriteFileBytes(m_program.Add("update.ini"), m_site.Text(d));
    }

    UpdateSite m_site;
    UpdateProgramFolder m_program;
};

TEST_F(DlgUpdateTest, CheckFindsNoNewerVersion) {
    // Only the fourth number differs from the program's version: not newer.
    m_site.Serve(UpdateSite::Of("3.0.441020.9"));
    CDlgUpdate dlg;
    dlg.show();
    EXPECT_TRUE(Shown(dlg, 1012));
    EXPECT_FALSE(Shown(dlg, 1004));
    ASSERT_TRUE(WaitForMessage(dlg, "latest")) << Message(dlg).toStdString();
    EXPECT_FALSE(Shown(dlg, 1000));
    EXPECT_FALSE(Shown(dlg, 1004));
    // The downloaded copy is kept beside the program.
    EXPECT_EQ(m_program.Entries(), std::vector<std::string>{"updateback.ini"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.WorkerRunning(); }, kWaitMs));
}

TEST_F(DlgUpdateTest, CheckThatCannotFetchTheDescriptionFails) {
    CDlgUpdate dlg;
    dlg.show();
    ASSERT_TRUE(WaitForMessage(dlg, "checkfailed"));
    EXPECT_FALSE(Shown(dlg, 1000));
    EXPECT_TRUE(m_program.Entries().empty());
}

TEST_F(DlgUpdateTest, CheckShowsANewerVersionWithTheChangeLogOfTheLanguage) {
    const struct {
        uint8_t lang;
        const char* log;  // as the edit shows it; empty = no change log
    } cases[] = {
        {1, "Faster search\nNew export"},
        {0, "修复了搜索\n新增导出"},
        {3, ""},  // French: the version block alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lang));
        g_nLangType = c.lang;
        ResetUpdateIni();
        // An installed description older than the downloaded one gives way to it.
        Install(UpdateSite::Of("3.0.441050.0"));
        m_site.Serve(UpdateSite::Of("3.0.441100.0"));
        CDlgUpdate dlg;
        dlg.show();
        ASSERT_TRUE(WaitForMessage(dlg, "checksuccess"));
        EXPECT_TRUE(Shown(dlg, 1000));
        EXPECT_TRUE(Shown(dlg, 1078));
        EXPECT_FALSE(Shown(dlg, 1012));
        CLangXml lang;
        lang.Load("Update.xml", c.lang);
        const std::string expected = lang.GetText("verlatest") + ":\n  3.0.441100.0\n" +
                                     lang.GetText("vercur") + ":\n  3.0.441020\n" +
                                     lang.GetText("modify") + ":\n" + c.log;
        EXPECT_EQ(Info(dlg).toStdString(), expected);
        EXPECT_EQ(g_strUpdateIni.Path(), g_strUpdateBackIni.Path());
        // An optional update: Cancel closes.
        Click(&dlg, 2);
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DlgUpdateTest, MandatoryUpdateCannotBeCancelledInShowMode) {
    Install(UpdateSite::Of("3.0.441100.0", 1));
    const struct {
        uint8_t lang;
        const char* log;
    } languages[] = {{1, "Faster search\nNew export"}, {0, "修复了搜索\n新增导出"}};
    for (const auto& language : languages) {
        g_nLangType = language.lang;
        CLangXml lang;
        lang.Load("Update.xml", language.lang);
        for (const int checkMode : {0, 1}) {
            SCOPED_TRACE(std::to_string(language.lang) + " " + std::to_string(checkMode));
            m_boxes.clear();
            m_site.Serve(UpdateSite::Of("3.0.441100.0", 1));
            CDlgUpdate dlg;
            dlg.m_bCheckMode = checkMode;
            dlg.m_nParam = checkMode == 0 ? ReadUpdateParam(m_program.Add("update.ini")) : 0;
            dlg.show();
            ASSERT_TRUE(WaitForMessage(dlg, "checksuccess"));
            EXPECT_NE(Info(dlg).indexOf(QString::fromUtf8(language.log)), -1)
                << Info(dlg).toStdString();
            // Clearing the check box switches the start-up check off at once.
            Ctrl<QCheckBox>(&dlg, 1078)->click();
            EXPECT_EQ(theApp.GetInt(kDisAutoUpdateEntry, 0), 1);
            Ctrl<QCheckBox>(&dlg, 1078)->click();
            EXPECT_EQ(theApp.GetInt(kDisAutoUpdateEntry, 1), 0);
            Click(&dlg, 2);
            dlg.close();  // the close box acts as Cancel
            if (checkMode == 0) {
                EXPECT_TRUE(dlg.isVisible());
                ASSERT_EQ(m_boxes.size(), 2u);
                EXPECT_EQ(m_boxes[0].text.toStdString(), lang.GetText("forcever"));
                dlg.done(QDialog::Rejected);
            } else {
                EXPECT_FALSE(dlg.isVisible());  // from the menu, Cancel always closes
                EXPECT_TRUE(m_boxes.empty());
            }
        }
    }
}

TEST_F(DlgUpdateTest, RefusedDownloadsAreDeletedAndReported) {
    const struct {
        const char* name;
        const char* file;
        bool wrongHash;
    } cases[] = {
        {"truncated", "setup.sh.truncated", false},
        {"wrong hash", "setup.sh", true},
        {"missing file", "missing.sh", false},
        {"no publisher's signature", "unsigned.sh", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetUpdateIni();
        Install(UpdateSite::Of("3.0.441100.0", 0, c.file,
                               c.wrongHash ? std::string(64, 'a') : std::string()));
        bool ended = false;
        CDlgUpdate dlg;
        dlg.SetInstanceEnder([&] { ended = true; });
        dlg.m_bCheckMode = 0;
        dlg.show();
        ASSERT_TRUE(Shown(dlg, 1000));
        Click(&dlg, 1000);
        EXPECT_FALSE(Shown(dlg, 1000));
        ASSERT_TRUE(WaitForMessage(dlg, "updatefailed"));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(m_program.Entries(), std::vector<std::string>{"update.ini"});
        EXPECT_FALSE(ended);
        EXPECT_FALSE(m_site.SetupRan());
    }
}

TEST_F(DlgUpdateTest, GoodDownloadStartsTheSetupAndAsksTheRunningInstanceToQuit) {
    testsupport::TempDir runtime;
    setenv("QUORVELIN_RUNTIME_DIR", runtime.Path().c_str(), 1);
    testsupport::ChildProcess other;
    ASSERT_TRUE(other.Start({APP_INSTANCE_EXE}));
    ASSERT_TRUE(other.WaitForLine("@@ started")) << other.Output();

    Install(UpdateSite::Of("3.0.441100.0", 0, "setup.sh", m_site.SetupSha256()));
    {
        CDlgUpdate dlg;
        dlg.m_bCheckMode = 0;
        dlg.show();
        Click(&dlg, 1000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, kWaitMs))
            << Message(dlg).toStdString();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.ProgressShown(), 100);
    }
    const std::string setup = m_program.Add(kSetupFileName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_site.SetupRan(); }, kWaitMs));
    EXPECT_EQ(m_site.SetupRecord(), std::vector<std::string>{setup});
    EXPECT_EQ(m_program.Entries(), (std::vector<std::string>{kSetupFileName, "update.ini"}));
    // The other instance closed its main window and ended normally.
    EXPECT_EQ(other.Wait(), 0) << other.Output();
    EXPECT_EQ(other.CountLines("@@ exited 0"), 1) << other.Output();
    unsetenv("QUORVELIN_RUNTIME_DIR");
}

}  // namespace
