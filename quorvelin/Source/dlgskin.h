#pragma once
// The skin dialog: the program's theme, whether the windows draw their frame, a background image
// or colour for the dialogs, and the frame, accent and main-button colours of the Visual Studio
// 2012 style family. Every change applies at once to this dialog and to the main window; nothing
// is stored, so the next start shows the defaults again. It has no Cancel: OK closes it.
#include <QPointer>

#include "dlgparent.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class CColorButton;

class CDlgSkin : public CDlgParent {
public:
    static constexpr int IDD = 145;

    // Control ids (object names).
    static constexpr int IDC_NCAREA = 1078;      // check box: the windows draw their frame
    static constexpr int IDC_BKIMAGE = 1079;     // check box: background image
    static constexpr int IDC_BKCOLOR = 1080;     // colour button: dialog background
    static constexpr int IDC_BKCOLOR_SW = 1090;  // check box: use the background colour
    static constexpr int IDC_FRAMEFILL = 1082;   // colour buttons of the frame
    static constexpr int IDC_FRAMEACTIVE = 1085;
    static constexpr int IDC_FRAMEINACTIVE = 1087;
    static constexpr int IDC_THEME = 1089;      // combo box of the themes
    static constexpr int IDC_MAINBTN = 1091;    // colour button: main button (hidden)
    static constexpr int IDC_ACCENT = 1093;     // colour button: accent
    static constexpr int IDC_IMAGEPATH = 1099;  // edit: background image file
    // The edits that show each colour button's colour as "RGB(r,g,b)".
    static constexpr int IDC_BKCOLOR_TEXT = 1077;
    static constexpr int IDC_FRAMEFILL_TEXT = 1081;
    static constexpr int IDC_FRAMEACTIVE_TEXT = 1086;
    static constexpr int IDC_FRAMEINACTIVE_TEXT = 1088;
    static constexpr int IDC_MAINBTN_TEXT = 1092;
    static constexpr int IDC_ACCENT_TEXT = 1094;

    // mainWnd is the main window the changes also apply to (may be null).
    explicit CDlgSkin(CDlgParent* mainWnd, QWidget* parent = nullptr);
    ~CDlgSkin() override;
    CDlgSkin(const CDlgSkin&) = delete;
    CDlgSkin& operator=(const CDlgSkin&) = delete;

    // Background and font, then: 1078 ticked, 1079 after g_bSkinImage, the theme list with the
    // current theme selected, and every colour button with its current colour.
    bool OnInitDialog() override;

    void OnOK();
    void OnThemeSelEndOk();
    void OnSkinNcArea();
    void OnBackgroundImage();
    void OnBackgroundColorSwitch();
    void OnBackgroundColor();
    void OnFrameFillColor();
    void OnFrameActiveColor();
    void OnFrameInactiveColor();
    void OnMainButtonColor();
    void OnAccentColor();

private:
    void CreateControls();
    // Reads the combo box and the two check boxes into the members.
    void UpdateData();
    // Runs on this dialog and on the main window.
    template <typename Fn>
    void ForBoth(Fn fn);
    void RepaintBackgrounds();
    void ApplyFrameColors();
    // Shows a colour in an edit as "RGB(r,g,b)".
    void ShowRgb(int editId, COLORREF color);
    // The colour the button shows, also shown in its edit.
    COLORREF TakeColor(const CColorButton& button, int editId);

    QPointer<CDlgParent> m_pMainWnd;

    QComboBox* m_pTheme = nullptr;
    QCheckBox* m_pChkNcArea = nullptr;
    QCheckBox* m_pChkImage = nullptr;
    QCheckBox* m_pChkBkColor = nullptr;
    QLineEdit* m_pImagePath = nullptr;
    CColorButton* m_pBtnBkColor = nullptr;
    CColorButton* m_pBtnFrameFill = nullptr;
    CColorButton* m_pBtnFrameActive = nullptr;
    CColorButton* m_pBtnFrameInactive = nullptr;
    CColorButton* m_pBtnMainButton = nullptr;
    CColorButton* m_pBtnAccent = nullptr;

    int m_nTheme = 0;  // selected index of the combo box
    int m_bNcArea = 1;
    int m_bImage = 0;
    COLORREF m_clrFrameFill = 0;
    COLORREF m_clrFrameActive = 0;
    COLORREF m_clrFrameInactive = 0;
    COLORREF m_clrMainButton = 0;
    COLORREF m_clrAccent = 0;
};
