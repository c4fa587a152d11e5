// Pictures of the main window and the skin dialog before and after each kind of choice of the
// skin dialog, written as <build>/screenshots/skin_<choice>_main.png and _dialog.png for a
// person to look at. Each picture must show its window at its size and not blank.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <functional>
#include <string>

#include "langxml.h"
#include "skin_fixture.h"
#include "support/save_picture.h"

namespace {

// Walks one main window through a table of skin choices and saves a picture of it and of the
// dialog after each. Every round puts the look back to a fresh start, opens a new dialog, makes
// the choice through the dialog's own controls and shoots both windows. The device list and the
// window size are set up once and carry over between rounds. A last round repeats this after a
// language switch.
class SkinScreenshotTest : public SkinTest {
protected:
    static constexpr int kMainWidth = 1200;
    static constexpr int kMainHeight = 320;

    // Checks the file read back from disk, not the grabbed image, so a bad write shows too. A
    // failed ASSERT leaves only this function, so the remaining pictures are still taken.
    static void Save(QWidget& widget, const std::string& name) {
        SCOPED_TRACE(name);
        QApplication::processEvents();
        const QString dir = QStringLiteral(SCREENSHOT_DIR "/screenshots");
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path =
            dir + QStringLiteral("/skin_") + QString::fromStdString(name) + QStringLiteral(".png");
        ASSERT_TRUE(testsupport::SavePicture(widget.grab().toImage(), path));
        const QImage image(path);
        // Holds at a device pixel ratio of 1, since grab() yields device pixels while size() is in
        // logical ones.
        EXPECT_EQ(image.size(), widget.size());
        EXPECT_GT(testsupport::SampledColourCount(image), 20);
    }

    // Needs a dialog opened by OpenSkin, as skin_ is dereferenced.
    void Shoot(const std::string& name) {
        Save(*dlg_, name + "_main");
        Save(*skin_, name + "_dialog");
    }
};

TEST_F(SkinScreenshotTest, BeforeAndAfterEachKindOfChoice) {
    OpenMainWindow();
    dlg_->resize(kMainWidth, kMainHeight);
    // A picture of the user's own: a diagonal gradient.
    testsupport::TempDir dir;
    QImage picture(240, 160, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is saved. The fill covers every pixel
        // of the uninitialised image; its centre (120, 80) lies halfway, at about (217, 230, 235).
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 240, 160);
        gradient.setColorAt(0, QColor(255, 250, 230));
        gradient.setColorAt(1, QColor(180, 210, 240));
        painter.fillRect(picture.rect(), gradient);
    }
    const QString picturePath = QString::fromStdString(dir.Add("picture.png"));
    ASSERT_TRUE(picture.save(picturePath));
    struct Case {
        const char* name;
        std::function<void(CDlgSkin&)> choose;
    };
    const Case cases[] = {
        {"before", [](CDlgSkin&) {}},
        {"theme_vs2012dark", [](CDlgSkin& d) { ChooseTheme(d, 17); }},
        {"theme_office2007blue", [](CDlgSkin& d) { ChooseTheme(d, 5); }},
        {"theme_carbon", [](CDlgSkin& d) { ChooseTheme(d, 9); }},
        {"theme_native", [](CDlgSkin& d) { ChooseTheme(d, kThemeNative); }},
        {"frame_off", [](CDlgSkin& d) { Tick(d, CDlgSkin::IDC_NCAREA); }},
        {"frame_colours",
         [](CDlgSkin& d) {
             ChooseColor(d, CDlgSkin::IDC_FRAMEFILL, RGB(204, 0, 0));
             ChooseColor(d, CDlgSkin::IDC_FRAMEACTIVE, RGB(255, 204, 0));
             ChooseColor(d, CDlgSkin::IDC_FRAMEINACTIVE, RGB(128, 0, 0));
         }},
        {"accent", [](CDlgSkin& d) { ChooseColor(d, CDlgSkin::IDC_ACCENT, RGB(0, 128, 0)); }},
        {"mainbutton",
         [](CDlgSkin& d) { ChooseColor(d, CDlgSkin::IDC_MAINBTN, RGB(255, 204, 0)); }},
        {"image", [](CDlgSkin& d) { Tick(d, CDlgSkin::IDC_BKIMAGE); }},
        {"image_file",
         [&picturePath](CDlgSkin& d) {
             // The path goes in first, so the box is ticked with the picture already named.
             Find<QLineEdit>(d, CDlgSkin::IDC_IMAGEPATH)->setText(picturePath);
             Tick(d, CDlgSkin::IDC_BKIMAGE);
         }},
        {"colour",
         [](CDlgSkin& d) {
             ChooseColor(d, CDlgSkin::IDC_BKCOLOR, RGB(255, 239, 213));
             Tick(d, CDlgSkin::IDC_BKCOLOR_SW);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLook();
        CDlgSkin& skin = OpenSkin();
        c.choose(skin);
        Shoot(c.name);
        // Ends the life of the reference skin; the next round's dialog is then built after
        // ResetLook.
        skin_.reset();
    }

    // The main window in Chinese under a theme of its own colours.
    dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST);
    // Waits for the list, the search button and the device map to settle, so that no half-updated
    // window is pictured.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Rows() == static_cast<int>(kSkinDevices) && SearchButton()->isEnabled() &&
                   !dlg_->DeviceMap().IsDeferred();
        },
        kWaitMs));
    dlg_->DeviceList().selectRow(0);
    ResetLook();
    // Stays open at the end; TearDown destroys it before the main window.
    CDlgSkin& skin = OpenSkin();
    ChooseTheme(skin, 13);
    Shoot(std::string("theme_office2010blue_") + LangFolderCode(0));
}

}  // namespace
