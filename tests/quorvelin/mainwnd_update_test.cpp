// The main window's roads into the self-update dialog: the start-up check (after its delay, on a
// thread of its own; the dialog shows on the UI thread in show mode) and the help menu's command
// (check mode); the window closes cleanly whatever the check is doing.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include "dlgupdate.h"
#include "mainwnd_fixture.h"
#include "update_site.h"

namespace {

class MainWndUpdateTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        ASSERT_TRUE(m_site.Started()) << "the test's http.server did not start";
        for (const char* library : {"libOstrawick.so", "libvopkit.so"}) {
            m_program.Link(QUORVELIN_BIN_DIR, library);
        }
        SetAppDirA(m_program.Path());
        ResetUpdateIni();
        m_site.Use();
        theApp.WriteInt(kDisAutoUpdateEntry, 0);
        theApp.WriteInt(CQuorvelinDlg::kUpdateDelayMsEntry, 0);
        StartDevices(20000, 3);
    }
    void TearDown() override {
        MainWndTest::TearDown();
        ResetUpdateIni();
    }

    // Runs work on the update dialog once one runs modally (whichever event loop runs then).
    void OnUpdateDialog(std::function<void(CDlgUpdate&)> work) {
        auto* timer = new QTimer(app_.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, work] {
            if (auto* dlg = dynamic_cast<CDlgUpdate*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                m_ran = true;
                work(*dlg);
            }
        });
        timer->start();
    }

    static QString Message(CDlgUpdate& dlg) {
        return dlg.findChild<QLabel*>(QStringLiteral("1037"))->text();
    }

    UpdateSite m_site;
    UpdateProgramFolder m_program;
    bool m_ran = false;
};

TEST_F(MainWndUpdateTest, StartUpCheckShowsAMandatoryUpdateThatCannotBeCancelled) {
    m_site.Serve(UpdateSite::Of("3.0.441100.0", 1));
    bool closed = false;
    OnUpdateDialog([&](CDlgUpdate& dlg) {
        EXPECT_EQ(dlg.m_bCheckMode, 0);
        EXPECT_EQ(dlg.m_nParam, 1);
        EXPECT_EQ(dlg.parentWidget(), dlg_.get());
        EXPECT_EQ(Message(dlg).toStdString(), "A new version is available.");
        const QString info = dlg.findChild<QPlainTextEdit*>(QStringLiteral("1004"))->toPlainText();
        EXPECT_NE(info.indexOf(QStringLiteral("3.0.441100.0")), -1) << info.toStdString();
        EXPECT_NE(info.indexOf(QStringLiteral("Faster search\nNew export")), -1);
        dlg.reject();
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].toStdString(), "This update is mandatory and cannot be skipped.");
        dlg.done(QDialog::Rejected);
        closed = true;
    });
    OpenWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->IsUpdateThreadRunning(); }, kWaitMs));
    // Later reads take the downloaded, newer description.
    EXPECT_EQ(g_strUpdateIni.Path(), g_strUpdateBackIni.Path());
}

TEST_F(MainWndUpdateTest, StartUpCheckOfTheSameVersionShowsNothing) {
    m_site.Serve(UpdateSite::Of("3.0.441020.0"));
    OpenWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->IsUpdateThreadRunning(); }, kWaitMs));
    EXPECT_EQ(m_program.Entries(), std::vector<std::string>{"updateback.ini"});
    EXPECT_TRUE(dlg_->findChildren<CDlgUpdate*>().empty());
}

TEST_F(MainWndUpdateTest, SwitchedOffOrClosedEarlyTheCheckFetchesNothing) {
    m_site.Serve(UpdateSite::Of("3.0.441100.0"));
    theApp.WriteInt(kDisAutoUpdateEntry, 1);
    OpenWindow();
    EXPECT_FALSE(dlg_->IsUpdateThreadRunning());
    dlg_.reset();

    // A window closed before the check's delay is over ends the check at once.
    theApp.WriteInt(kDisAutoUpdateEntry, 0);
    theApp.WriteInt(CQuorvelinDlg::kUpdateDelayMsEntry, 3600 * 1000);
    OpenWindow();
    EXPECT_TRUE(dlg_->IsUpdateThreadRunning());
    dlg_->DestroyWindow();
    EXPECT_FALSE(dlg_->IsUpdateThreadRunning());
    EXPECT_TRUE(m_program.Entries().empty());
}

TEST_F(MainWndUpdateTest, WindowClosedWhileTheStartUpDialogIsOpenEndsTheCheck) {
    m_site.Serve(UpdateSite::Of("3.0.441100.0", 1));
    OnUpdateDialog([&](CDlgUpdate& dlg) {
        // The window closes first (another instance's update asks it to), then the dialog.
        dlg_->DestroyWindow();
        EXPECT_FALSE(dlg_->IsUpdateThreadRunning());
        dlg.done(QDialog::Rejected);
    });
    OpenWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ran && dlg_->IsDestroyed(); }, kWaitMs));
}

TEST_F(MainWndUpdateTest, HelpCommandChecksInCheckMode) {
    m_site.Serve(UpdateSite::Of("3.0.441020.0"));
    theApp.WriteInt(kDisAutoUpdateEntry, 1);
    OpenWindow();
    WhileModal<CDlgUpdate>(
        [&] { dlg_->OnHelp(CQuorvelinDlg::ID_HELP_UPDATE); },
        [&](CDlgUpdate& dlg) {
            EXPECT_EQ(dlg.m_bCheckMode, 1);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Message(dlg) == QStringLiteral("You are using the latest version."); },
                kWaitMs));
            dlg.reject();
        });
}

}  // namespace
