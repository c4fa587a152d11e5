// The base dialog: Esc never closes it while Enter and closing still do, it is set up once
// before it first shows, and its background follows the appearance settings.
#include <gtest/gtest.h>

#include <QColor>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "dlgparent.h"
#include "qt_app_fixture.h"
#include "support/temp_dir.h"

namespace {

// A dialog with an edit field and a default OK button, as the program's dialogs have.
class TestDialog : public CDlgParent {
public:
    TestDialog() : CDlgParent(137) {
        // Both controls are plain members that also have the dialog as Qt parent. They are
        // destroyed before the QDialog base and take themselves off its child list then, so Qt
        // does not delete them a second time.
        edit.setParent(this);
        edit.setObjectName("1016");
        edit.setGeometry(10, 10, 120, 22);
        ok.setParent(this);
        ok.setObjectName("1");
        ok.setGeometry(10, 40, 80, 24);
        // Return pressed in the dialog clicks the default button, and its handler below calls
        // accept(). The modal loop test depends on this path.
        ok.setDefault(true);
        QObject::connect(&ok, &QPushButton::clicked, this, [this]() { accept(); });
        resize(200, 100);
    }

    // Counts its own runs, so that a test can tell set-up at the first show from set-up in the
    // constructor or at every show.
    bool OnInitDialog() override {
        CDlgParent::OnInitDialog();
        ++initCount;
        // A control made during set-up shows with the dialog, like a control of a template.
        made = std::make_unique<QLabel>(this);
        made->setObjectName("1100");
        return true;
    }

    QLineEdit edit;
    QPushButton ok;
    std::unique_ptr<QLabel> made;
    int initCount = 0;
};

// Restores the appearance globals after a test changed them.
class SkinGlobals {
public:
    // Copies the four globals on construction and writes them back on destruction, so they are
    // restored even when a failed ASSERT leaves the test early. Declared ahead of the dialogs, it
    // is destroyed after them.
    SkinGlobals()
        : m_image(g_bSkinImage),
          m_path(g_strSkinImage),
          m_useColor(g_bSkinBkColor),
          m_color(g_clrSkinBk) {}
    ~SkinGlobals() {
        g_bSkinImage = m_image;
        g_strSkinImage = m_path;
        g_bSkinBkColor = m_useColor;
        g_clrSkinBk = m_color;
    }
    // A copy would write the globals back a second time, so copying is ruled out.
    SkinGlobals(const SkinGlobals&) = delete;
    SkinGlobals& operator=(const SkinGlobals&) = delete;

private:
    int m_image;
    QString m_path;
    int m_useColor;
    COLORREF m_color;
};

using DlgParentTest = QtAppTest;

TEST_F(DlgParentTest, EscNeverClosesTheDialog) {
    struct Case {
        const char* name;
        bool toEdit;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"dialog", false, Qt::NoModifier},
        {"focused edit", true, Qt::NoModifier},
        {"shift", false, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dlg;
        dlg.show();
        QWidget* target = &dlg;
        if (c.toEdit) {
            // The key then goes to the edit field. A key press that a child does not accept
            // travels on to its parent, so this row also reaches the dialog's own handling.
            dlg.edit.setFocus();
            target = &dlg.edit;
        }
        QTest::keyClick(target, Qt::Key_Escape, c.modifiers);
        // This check decides the case: Rejected is 0, which is also the result of a dialog that
        // has not ended.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);  // untouched since show
    }
}

TEST_F(DlgParentTest, EscInModalLoopIsIgnoredAndEnterStillAccepts) {
    TestDialog dlg;
    bool visibleAfterEsc = false;
    // exec() blocks, so the keys are queued first and run once its event loop turns.
    QTimer::singleShot(0, &dlg, [&dlg, &visibleAfterEsc]() {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        // Noted here because the dialog is hidden again by the time exec() returns.
        visibleAfterEsc = dlg.isVisible();
        QTest::keyClick(&dlg, Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(visibleAfterEsc);
}

TEST_F(DlgParentTest, CloseStillRejects) {
    TestDialog dlg;
    QTimer::singleShot(0, &dlg, [&dlg]() { dlg.close(); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST_F(DlgParentTest, InitialisesOnceBeforeFirstShow) {
    TestDialog dlg;
    // Construction alone must not run the set-up, because the derived part of the object is not
    // ready while the base constructor runs.
    EXPECT_EQ(dlg.initCount, 0);
    dlg.show();
    EXPECT_EQ(dlg.initCount, 1);
    EXPECT_TRUE(dlg.IsInitialized());
    ASSERT_NE(dlg.made, nullptr);
    // A child made after its parent is shown stays hidden until it is shown itself, so a visible
    // label proves that the set-up ran before the show.
    EXPECT_TRUE(dlg.made->isVisible());
    dlg.hide();
    dlg.show();
    // A second show and a direct call both have to leave the count at 1.
    dlg.InitDialog();
    EXPECT_EQ(dlg.initCount, 1);
    EXPECT_EQ(dlg.font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

TEST_F(DlgParentTest, BackgroundFollowsTheAppearanceSettings) {
    SkinGlobals restore;
    testsupport::TempDir dir;
    // One flat colour stays the same when stretched, so a single pixel is enough to recognise the
    // picture.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    const std::string picturePath = dir.Add("skin.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(picturePath)));
    const QString brokenPath = QString::fromStdString(dir.Write("broken.png", "not an image"));

    TestDialog probe;
    // This is the application's palette for the widget's class, not the widget's own, so the skin
    // settings do not alter the reference.
    const QColor styleColor = QApplication::palette(&probe).color(QPalette::Window);

    struct Case {
        const char* name;
        int image;
        QString path;
        int useColor;
        COLORREF color;
        bool expectImage;
        QColor expectColor;
    };
    const Case cases[] = {
        {"image file", 1, QString::fromStdString(picturePath), 0, 0, true, styleColor},
        {"image switched off", 0, QString::fromStdString(picturePath), 0, 0, false, styleColor},
        {"unreadable image", 1, brokenPath, 0, 0, false, styleColor},
        {"missing file", 1, QString::fromStdString(dir.Add("none.png")), 0, 0, false, styleColor},
        {"own colour", 0, QString(), 1, RGB(200, 16, 64), false, QColor(200, 16, 64)},
        {"image over own colour", 1, QString::fromStdString(picturePath), 1, RGB(1, 2, 3), true,
         QColor(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_bSkinImage = c.image;
        g_strSkinImage = c.path;
        g_bSkinBkColor = c.useColor;
        g_clrSkinBk = c.color;
        TestDialog dlg;
        dlg.show();
        EXPECT_EQ(!dlg.GetBackgroundImage().isNull(), c.expectImage);
        EXPECT_EQ(dlg.palette().color(QPalette::Window), c.expectColor);
        // What is painted: the image stretched over the whole dialog, else the colour.
        const QImage shot = dlg.grab().toImage();
        // In the 200 by 100 dialog this is pixel (198, 98) at a pixel ratio of 1. It lies clear of
        // the controls, and an 8 by 8 picture drawn once at its own size would end at pixel 7.
        const QColor corner = shot.pixelColor(shot.width() - 2, shot.height() - 2);
        EXPECT_EQ(corner, c.expectImage ? QColor(10, 200, 30) : c.expectColor);
    }
}

TEST_F(DlgParentTest, SkinChangeAppliesToAnOpenDialog) {
    SkinGlobals restore;
    // Both switches start at off, so the later colour can come from nothing but the change made
    // while the dialog is open.
    g_bSkinImage = 0;
    g_bSkinBkColor = 0;
    TestDialog dlg;
    dlg.show();
    g_bSkinBkColor = 1;
    g_clrSkinBk = RGB(0, 0, 255);
    dlg.SetSkinBackground();
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(0, 0, 255));
    g_bSkinBkColor = 0;
    dlg.SetSkinBackground();
    EXPECT_EQ(dlg.palette().color(QPalette::Window),
              QApplication::palette(&dlg).color(QPalette::Window));
}

TEST_F(DlgParentTest, OnlyAWindowDrawsTheFrame) {
    // A dialog shown inside another window (a batch page) leaves the frame to that window.
    TestDialog outer;
    // Declared after outer, so it is destroyed first and detaches itself. In the other order outer
    // would delete a child that lives on the stack.
    TestDialog inner;
    // The Qt::Widget flag makes the dialog an ordinary child instead of a window of its own.
    inner.setParent(&outer, Qt::Widget);
    outer.show();
    EXPECT_TRUE(outer.DrawsFrame());
    EXPECT_FALSE(inner.DrawsFrame());
    outer.EnableVisualManagerStyle(false);
    EXPECT_FALSE(outer.DrawsFrame());
}

}  // namespace
