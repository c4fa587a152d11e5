// The About box: its title by user-interface language and its version line.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "dlgabout.h"
#include "qt_app_fixture.h"

namespace {

// Checks the About box by building a fresh dialog in each case and reading its title, its labels
// or its result. Controls are looked up by object name, which is the control's id in decimal. The
// default locale is shared by the whole process, so TearDown puts back the C locale and a title
// case cannot affect later tests.
class AboutDlgTest : public QtAppTest {
protected:
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        QtAppTest::TearDown();
    }
};

TEST_F(AboutDlgTest, TitleFollowsTheUserInterfaceLanguage) {
    struct Case {
        QLocale locale;
        const char* title;
    };
    // Chinese has no title of its own here and gets the English one.
    const Case cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "О программе Quorvelin"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "About Quorvelin"},
        {QLocale(QLocale::Chinese, QLocale::China), "About Quorvelin"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        // Built after setDefault, so the title is set under this case's locale.
        CAboutDlg dlg;
        dlg.InitDialog();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.title)) << c.locale.name().toStdString();
    }
}

TEST_F(AboutDlgTest, VersionLineHoldsNameBuildDateAndVersion) {
    EXPECT_EQ(CAboutDlg::VersionLine("Dec 17 2026"), "Quorvelin(Dec 17 2026-3.0.441020)");

    CAboutDlg dlg;
    dlg.InitDialog();
    auto* version = dlg.findChild<QLabel*>("1100");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), CAboutDlg::VersionLine(__DATE__));
    auto* icon = dlg.findChild<QLabel*>("128");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
}

TEST_F(AboutDlgTest, OkClosesTheBox) {
    CAboutDlg dlg;
    dlg.show();
    auto* ok = dlg.findChild<QPushButton*>("1");
    ASSERT_NE(ok, nullptr);
    // The click is delivered before mouseClick returns, so the result can be read without running
    // an event loop.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
