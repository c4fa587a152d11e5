// The skin dialog on the main window: each choice puts its style, palette, style sheet, frame
// or background on the dialog and the main window at once; reopening shows the current values;
// the system menu reaches it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <functional>
#include <string>

#include "colorref.h"
#include "dlgabout.h"
#include "skin_fixture.h"

namespace {

// Drives the skin dialog through its own controls and reads the outcome back from palettes,
// rendered pixels, the visual manager and the program's globals. The first test walks a table that
// pairs an action with the TLook it should leave, and ExpectLook compares that look with the
// dialog and then the main window. Style, palette and style sheet belong to the application, so
// each pass resets them before opening a dialog and destroys the dialog at its end. The later
// tests let picks accumulate in one dialog, reopen it to see what survives, and enter through the
// menu.
constexpr QRgb kSkip = 0;

// What a choice leaves on both windows. kSkip leaves a colour unchecked.
struct TLook {
    const char* style;
    // Colours are 0xAARRGGBB. An opaque colour has alpha FF, so even black is 0xFF000000 and
    // cannot be mistaken for kSkip.
    QRgb window;
    QRgb highlight;
    // When false, the three frame colours below are not read, which is why such cases can leave
    // them 0.
    bool frame;
    QRgb band;      // the frame's band along the top edge
    QRgb active;    // its rim on the active window
    QRgb inactive;  // and on the others
    // An image also hides the plain background, so the top-edge pixel is not compared with the
    // window colour when this is set without a frame.
    bool image;
    QRgb buttonFill;  // the default button's face (kSkip: the style's own)
};

// COLORREF keeps red in its low byte, while QRgb keeps it above green and blue with alpha FF on
// top, so the raw numbers cannot be compared. RGB(101,161,218) becomes 0xFF65A1DA.
QRgb Rgb(COLORREF color) {
    return ColorFromRef(color).rgb();
}

// The answer depends on the application style in force at the call, so it has to be taken before a
// case switches to another style.
QRgb StandardWindow() {
    return QApplication::style()->standardPalette().color(QPalette::Window).rgb();
}

class SkinChoiceTest : public SkinTest {
protected:
    // The checks are non-fatal, so one run reports every mismatch of a window; the trace says
    // which of the two windows it was.
    void ExpectLook(CDlgParent& wnd, const TLook& look, const char* which) {
        SCOPED_TRACE(which);
        // Palette, focus and activation changes can still be waiting as events; reading before
        // they are handled would see the previous look.
        QApplication::processEvents();
        if (look.window != kSkip) {
            EXPECT_EQ(wnd.palette().color(QPalette::Window).rgb(), look.window);
        }
        // Children take the highlight from the application's palette.
        for (QWidget* w : {static_cast<QWidget*>(&wnd), static_cast<QWidget*>(wnd.focusWidget())}) {
            // focusWidget() is null when no child has had the focus, and then the window alone is
            // checked.
            if (w != nullptr && look.highlight != kSkip) {
                EXPECT_EQ(w->palette().color(QPalette::Highlight).rgb(), look.highlight);
            }
        }
        EXPECT_EQ(wnd.DrawsFrame(), look.frame);
        EXPECT_EQ(!wnd.GetBackgroundImage().isNull(), look.image);

        // grab() renders the widget itself, so windows lying over it do not matter. The middle
        // column stays clear of the corners; row 0 is the frame's rim and row 2 lies in its band.
        const QImage shot = wnd.grab().toImage();
        const int x = shot.width() / 2;
        if (look.frame) {
            EXPECT_EQ(shot.pixelColor(x, 2).rgb(), look.band);
            // The dialog and the main window share one look but are not both active, so the rim
            // colour is chosen for each window when it is checked.
            EXPECT_EQ(shot.pixelColor(x, 0).rgb(),
                      wnd.isActiveWindow() ? look.active : look.inactive);
        } else if (!look.image && look.window != kSkip) {
            // With no frame the same pixel must show the bare window colour, which proves the band
            // is really gone and not merely reported as off.
            EXPECT_EQ(shot.pixelColor(x, 2).rgb(), look.window);
        }
    }
};

TEST_F(SkinChoiceTest, EachChoiceAppliesToTheDialogAndTheMainWindow) {
    OpenMainWindow();
    testsupport::TempDir dir;
    // A single colour makes any pixel identify the picture, and PNG is lossless, so the colour can
    // be compared exactly after loading.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    const QString picturePath = QString::fromStdString(dir.Add("skin.png"));
    ASSERT_TRUE(picture.save(picturePath));

    const QRgb fill = Rgb(CVisualManager::kFrameFill);
    const QRgb active = Rgb(CVisualManager::kFrameActive);
    const QRgb inactive = Rgb(CVisualManager::kFrameInactive);
    const QRgb accent = Rgb(CQuorvelinApp::kAccentColor);
    // Read once, while the start-up style is still active; the native case later replaces that
    // style.
    const QRgb standard = StandardWindow();

    struct Case {
        const char* name;
        // std::function lets the lambda that captures picturePath sit in the same table as those
        // that capture nothing.
        std::function<void(CDlgSkin&)> choose;
        TLook look;
    };
    const Case cases[] = {
        {"start-up look",
         [](CDlgSkin&) {},
         {"fusion", standard, accent, true, fill, active, inactive, false, kSkip}},
        {"dark theme of the family",
         [](CDlgSkin& d) { ChooseTheme(d, 17); },
         {"fusion", 0xFF2D2D30, accent, true, fill, active, inactive, false, kSkip}},
        {"theme with its own colours",
         [](CDlgSkin& d) { ChooseTheme(d, 5); },
         {"fusion", 0xFFBFDBFF, 0xFF3D7BAD, true, 0xFF8DB2E3, 0xFF3B6AA8, 0xFFC2D9F5, false,
          kSkip}},
        {"native theme draws no frame",
         [](CDlgSkin& d) { ChooseTheme(d, kThemeNative); },
         {"windows", kSkip, kSkip, false, 0, 0, 0, false, kSkip}},
        {"frame switched off",
         [](CDlgSkin& d) { Tick(d, CDlgSkin::IDC_NCAREA); },
         {"fusion", standard, accent, false, 0, 0, 0, false, kSkip}},
        {"frame colours",
         [](CDlgSkin& d) {
             // Three clearly different colours expose a mix-up of band and rims: 200,30,30 is
             // C81E1E, 0,0,160 is 0000A0 and 90,90,0 is 5A5A00.
             ChooseColor(d, CDlgSkin::IDC_FRAMEFILL, RGB(200, 30, 30));
             ChooseColor(d, CDlgSkin::IDC_FRAMEACTIVE, RGB(0, 0, 160));
             ChooseColor(d, CDlgSkin::IDC_FRAMEINACTIVE, RGB(90, 90, 0));
         },
         {"fusion", standard, accent, true, 0xFFC81E1E, 0xFF0000A0, 0xFF5A5A00, false, kSkip}},
        {"family frame colours leave other themes alone",
         [](CDlgSkin& d) {
             // The fill is picked first and the theme second. Theme 9 must then show its own band
             // 1E1E1E, not the picked C81E1E.
             ChooseColor(d, CDlgSkin::IDC_FRAMEFILL, RGB(200, 30, 30));
             ChooseTheme(d, 9);
         },
         {"fusion", 0xFF404040, 0xFFC86E00, true, 0xFF1E1E1E, 0xFFFF9F1A, 0xFF5A5A5A, false,
          kSkip}},
        {"accent colour",
         [](CDlgSkin& d) { ChooseColor(d, CDlgSkin::IDC_ACCENT, RGB(0, 160, 80)); },
         {"fusion", standard, 0xFF00A050, true, fill, active, inactive, false, kSkip}},
        {"main-button colour",
         [](CDlgSkin& d) { ChooseColor(d, CDlgSkin::IDC_MAINBTN, RGB(250, 200, 0)); },
         {"fusion", standard, accent, true, fill, active, inactive, false, 0xFFFAC800}},
        {"theme after a main-button colour",
         [](CDlgSkin& d) {
             // Same order as in the frame case but the opposite result: the button colour FAC800
             // outlives the theme change.
             ChooseColor(d, CDlgSkin::IDC_MAINBTN, RGB(250, 200, 0));
             ChooseTheme(d, 17);
         },
         {"fusion", 0xFF2D2D30, accent, true, fill, active, inactive, false, 0xFFFAC800}},
        {"built-in background image",
         [](CDlgSkin& d) { Tick(d, CDlgSkin::IDC_BKIMAGE); },
         {"fusion", standard, accent, true, fill, active, inactive, true, kSkip}},
        {"background image from a file",
         [&picturePath](CDlgSkin& d) {
             // The path is filled in before the switch is ticked, so that the image comes from
             // this file and not from the built-in picture of the previous case.
             Find<QLineEdit>(d, CDlgSkin::IDC_IMAGEPATH)->setText(picturePath);
             Tick(d, CDlgSkin::IDC_BKIMAGE);
         },
         {"fusion", standard, accent, true, fill, active, inactive, true, kSkip}},
        {"background colour",
         [](CDlgSkin& d) {
             // 240,230,140 is F0E68C, expected as the window colour; highlight and frame must stay
             // as they were at start-up.
             ChooseColor(d, CDlgSkin::IDC_BKCOLOR, RGB(240, 230, 140));
             Tick(d, CDlgSkin::IDC_BKCOLOR_SW);
         },
         {"fusion", 0xFFF0E68C, accent, true, fill, active, inactive, false, kSkip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLook();  // each choice starts from the look of a fresh start

        CDlgSkin& skin = OpenSkin();
        c.choose(skin);
        const QString sheet = qApp->styleSheet();
        // A style sheet wraps the style in one of its own; the theme's style is underneath.
        if (sheet.isEmpty()) {
            // The two main-button cases have a style sheet and pass over this check.
            EXPECT_EQ(QApplication::style()->name(), QString::fromLatin1(c.look.style));
        }
        ExpectLook(skin, c.look, "skin dialog");
        ExpectLook(*dlg_, c.look, "main window");
        auto* progress = qobject_cast<QProgressBar*>(dlg_->Control(CQuorvelinDlg::IDC_PROGRESS));
        if (c.look.highlight != kSkip) {
            // The focus widget may be another control, so this checks that the highlight also
            // reaches one particular child of the main window.
            EXPECT_EQ(progress->palette().color(QPalette::Highlight).rgb(), c.look.highlight);
        }

        // The main button is the window's default button: the style sheet colours it.
        auto* ok = Find<QPushButton>(skin, 1);
        if (c.look.buttonFill != kSkip) {
            EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton:default")))
                << sheet.toStdString();
            // Four pixels in at half height lies within the border and left of the centred
            // caption, so the sample is the button's face.
            const QImage face = ok->grab().toImage();
            EXPECT_EQ(face.pixelColor(4, face.height() / 2).rgb(), c.look.buttonFill);
        } else {
            // This also shows that a sheet set by an earlier main-button case did not survive
            // ResetLook.
            EXPECT_TRUE(sheet.isEmpty()) << sheet.toStdString();
        }
        // The stored path tells the two image cases apart: it is empty for the built-in picture.
        if (c.look.image && !g_strSkinImage.isEmpty()) {
            EXPECT_EQ(dlg_->GetBackgroundImage().pixelColor(1, 1), QColor(10, 200, 30));
        } else if (c.look.image) {
            // QImage compares by content, so a separately loaded copy is equal if its pixels are.
            EXPECT_EQ(dlg_->GetBackgroundImage(),
                      QImage(QString::fromLatin1(CDlgParent::kDefaultSkinImage)));
        }
        // The dialog goes before the next pass resets the look, and the reference skin must not be
        // used after this.
        skin_.reset();
    }
}

TEST_F(SkinChoiceTest, ColourPicksShowTheirTextAndSetTheProgramsColours) {
    OpenMainWindow();
    CDlgSkin& skin = OpenSkin();
    struct Case {
        int button;
        int edit;
        COLORREF color;
        // A function rather than a value, because the colour has to be read after the pick.
        std::function<COLORREF()> stored;
    };
    const CVisualManager& vm = CVisualManager::Instance();
    // No two rows share a colour, so a button wired to the wrong edit or the wrong setting fails.
    const Case cases[] = {
        {CDlgSkin::IDC_BKCOLOR, CDlgSkin::IDC_BKCOLOR_TEXT, RGB(1, 2, 3),
         [] { return g_clrSkinBk; }},
        {CDlgSkin::IDC_FRAMEFILL, CDlgSkin::IDC_FRAMEFILL_TEXT, RGB(10, 20, 30),
         [&vm] { return vm.GetFrameFill(); }},
        {CDlgSkin::IDC_FRAMEACTIVE, CDlgSkin::IDC_FRAMEACTIVE_TEXT, RGB(40, 50, 60),
         [&vm] { return vm.GetFrameActive(); }},
        {CDlgSkin::IDC_FRAMEINACTIVE, CDlgSkin::IDC_FRAMEINACTIVE_TEXT, RGB(70, 80, 90),
         [&vm] { return vm.GetFrameInactive(); }},
        {CDlgSkin::IDC_MAINBTN, CDlgSkin::IDC_MAINBTN_TEXT, RGB(100, 110, 120),
         [&vm] { return vm.GetMainButtonColor(); }},
        {CDlgSkin::IDC_ACCENT, CDlgSkin::IDC_ACCENT_TEXT, RGB(255, 0, 128),
         [&vm] { return vm.GetAccentColor(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ChooseColor(skin, c.button, c.color);
        EXPECT_EQ(EditText(skin, c.edit), RgbText(c.color));
        EXPECT_EQ(c.stored(), c.color);
    }
    // The accent is held in a global as well as in the visual manager, and both must follow the
    // pick.
    EXPECT_EQ(g_clrAccent, RGB(255, 0, 128));
    // The frame colours stay together as one set.
    EXPECT_EQ(vm.FrameColors().fill, Rgb(RGB(10, 20, 30)));
    EXPECT_EQ(vm.FrameColors().inactive, Rgb(RGB(70, 80, 90)));
    // "Automatic" is the colour the button had when the dialog opened.
    auto* fillButton = Find<CColorButton>(skin, CDlgSkin::IDC_FRAMEFILL);
    // The dialog opened with the default fill, so the automatic colour is still that one although
    // RGB(10,20,30) has been picked since.
    EXPECT_EQ(fillButton->GetAutomaticColor(), CVisualManager::kFrameFill);
    // The palette's first action is the automatic entry; it must change the stored colour and the
    // text, as a pick does.
    fillButton->Palette()->actions().first()->trigger();
    EXPECT_EQ(vm.GetFrameFill(), CVisualManager::kFrameFill);
    EXPECT_EQ(EditText(skin, CDlgSkin::IDC_FRAMEFILL_TEXT), QStringLiteral("RGB(101,161,218)"));
    // A cell of the standard colours (the first is black).
    const auto cells = fillButton->Palette()->findChildren<QToolButton*>();
    // The exact count guards the click below, which relies on the first button found being the
    // black cell.
    ASSERT_EQ(cells.size(), 40);
    cells.first()->click();
    EXPECT_EQ(vm.GetFrameFill(), RGB(0, 0, 0));
    EXPECT_EQ(EditText(skin, CDlgSkin::IDC_FRAMEFILL_TEXT), QStringLiteral("RGB(0,0,0)"));
    // Only the inactive frame colour offers any colour beyond the palette.
    EXPECT_EQ(fillButton->Palette()->actions().last()->text(), QString());
    EXPECT_EQ(
        Find<CColorButton>(skin, CDlgSkin::IDC_FRAMEINACTIVE)->Palette()->actions().last()->text(),
        QStringLiteral("Other"));
}

TEST_F(SkinChoiceTest, ReopeningShowsTheCurrentValuesAndARestartTheDefaults) {
    OpenMainWindow();
    {
        CDlgSkin& skin = OpenSkin();
        EXPECT_TRUE(Find<QCheckBox>(skin, CDlgSkin::IDC_NCAREA)->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(skin, CDlgSkin::IDC_BKIMAGE)->isChecked());
        EXPECT_EQ(Find<QComboBox>(skin, CDlgSkin::IDC_THEME)->currentText(),
                  QStringLiteral("MS Office 2013 White"));
        EXPECT_EQ(EditText(skin, CDlgSkin::IDC_FRAMEFILL_TEXT), QStringLiteral("RGB(101,161,218)"));
        EXPECT_EQ(EditText(skin, CDlgSkin::IDC_FRAMEACTIVE_TEXT),
                  QStringLiteral("RGB(255,255,255)"));
        EXPECT_EQ(EditText(skin, CDlgSkin::IDC_FRAMEINACTIVE_TEXT),
                  QStringLiteral("RGB(216,216,216)"));
        EXPECT_EQ(EditText(skin, CDlgSkin::IDC_MAINBTN_TEXT), QStringLiteral("RGB(216,216,216)"));
        EXPECT_EQ(EditText(skin, CDlgSkin::IDC_ACCENT_TEXT), QStringLiteral("RGB(101,170,240)"));
        // The button is hidden, yet the other tests pick colours through it, so it must exist and
        // keep working.
        EXPECT_FALSE(Find<QPushButton>(skin, CDlgSkin::IDC_MAINBTN)->isVisible());
        EXPECT_EQ(Find<QComboBox>(skin, CDlgSkin::IDC_THEME)->count(), 19);

        // The list has only 19 entries, so 23 is a theme's number and cannot be a row.
        ChooseTheme(skin, 23);
        // Tick flips a box: this one was checked and goes off, while the two background boxes
        // below go on.
        Tick(skin, CDlgSkin::IDC_NCAREA);
        Find<QLineEdit>(skin, CDlgSkin::IDC_IMAGEPATH)->setText(QStringLiteral("/no/such.png"));
        Tick(skin, CDlgSkin::IDC_BKIMAGE);
        Tick(skin, CDlgSkin::IDC_BKCOLOR_SW);
        ChooseColor(skin, CDlgSkin::IDC_ACCENT, RGB(1, 2, 3));
        ChooseColor(skin, CDlgSkin::IDC_FRAMEINACTIVE, RGB(4, 5, 6));
        // An image file that cannot be read paints no image.
        EXPECT_TRUE(dlg_->GetBackgroundImage().isNull());
        skin_.reset();
    }
    CDlgSkin& again = OpenSkin();
    EXPECT_EQ(Find<QComboBox>(again, CDlgSkin::IDC_THEME)->currentText(),
              QStringLiteral("Visual Studio 2013 Dark"));
    // The image switch comes back ticked, but the frame box, the colour switch and the path below
    // return to their starting state.
    EXPECT_TRUE(Find<QCheckBox>(again, CDlgSkin::IDC_BKIMAGE)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(again, CDlgSkin::IDC_NCAREA)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(again, CDlgSkin::IDC_BKCOLOR_SW)->isChecked());
    EXPECT_TRUE(EditText(again, CDlgSkin::IDC_IMAGEPATH).isEmpty());
    EXPECT_EQ(EditText(again, CDlgSkin::IDC_ACCENT_TEXT), QStringLiteral("RGB(1,2,3)"));
    EXPECT_EQ(EditText(again, CDlgSkin::IDC_FRAMEINACTIVE_TEXT), QStringLiteral("RGB(4,5,6)"));
    // The main window keeps the frame it was told to leave off; the new dialog draws its own.
    EXPECT_FALSE(dlg_->IsNonClientSkinned());
    EXPECT_TRUE(again.DrawsFrame());
    skin_.reset();

    // A new start: nothing was stored.
    CVisualManager::Instance().Reset();
    // Theme 23 and the picked accent and inactive colours were in force until the reset, so these
    // checks cannot pass by chance.
    EXPECT_EQ(CVisualManager::Instance().GetTheme(), kThemeOffice2013);
    EXPECT_EQ(CVisualManager::Instance().GetAccentColor(), CQuorvelinApp::kAccentColor);
    EXPECT_EQ(CVisualManager::Instance().GetFrameInactive(), CVisualManager::kFrameInactive);
}

TEST_F(SkinChoiceTest, SystemMenuOpensTheSkinDialogAndTheAboutBox) {
    OpenMainWindow();
    QMenu* menu = dlg_->SystemMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QList<int> commands;
    for (QAction* action : menu->actions()) {
        // Separators carry no command, so they are left out of both lists.
        if (!action->isSeparator()) {
            texts << action->text();
            commands << action->data().toInt();
        }
    }
    // The order matters too: the skin command must come first because the test later triggers the
    // menu's first action. The parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(commands, (QList<int>{CQuorvelinDlg::ID_SYS_SKIN, CQuorvelinDlg::ID_SYS_ABOUT}));
    EXPECT_EQ(texts.last(), QStringLiteral("&About Quorvelin(&A)..."));

    // A right click on the window outside its controls opens the menu.
    const QPoint inside(dlg_->width() / 2, 3);
    // The event needs the point both in window and in screen coordinates. Three pixels below the
    // top edge lies above the controls.
    QContextMenuEvent click(QContextMenuEvent::Mouse, inside, dlg_->mapToGlobal(inside));
    QApplication::sendEvent(dlg_.get(), &click);
    // sendEvent returns only after the handler has run, so the menu must be open already and must
    // not have blocked the handler.
    EXPECT_TRUE(menu->isVisible());
    // Closed so that no popup is left open when the modal dialog starts.
    menu->hide();

    // The skin item runs the dialog modally on the main window; OK closes it.
    WhileModal<CDlgSkin>(
        [&] { menu->actions().first()->trigger(); },
        [](CDlgSkin& skin) { QTest::mouseClick(Find<QPushButton>(skin, 1), Qt::LeftButton); });
    // The About command with low bits set still opens the About box.
    WhileModal<CAboutDlg>([&] { dlg_->OnSysCommand(CQuorvelinDlg::ID_SYS_ABOUT | 0x3); },
                          [](CAboutDlg& about) { about.accept(); });
}

}  // namespace
