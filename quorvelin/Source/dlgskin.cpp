// The skin dialog.
#include "dlgskin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "colorbutton.h"
#include "colorref.h"
#include "control_texts.h"
#include "visual_manager.h"

namespace {

// Builds the skin dialog's widgets, fills them from CVisualManager and the skin globals, and turns
// clicks and choices into immediate changes. The constructor creates the controls, so OnInitDialog
// and the handlers can use the widget pointers without tests. A handler reads its control, writes
// the value to the visual manager or a global, and where windows must follow goes through ForBoth,
// which reaches this dialog and the main window. The three frame colours are also kept as members,
// because the manager takes them together.
constexpr const char* kAutomatic = "Automatic";
constexpr const char* kOther = "Other";
constexpr int kRgbEditWidth = 130;

}  // namespace

CDlgSkin::CDlgSkin(CDlgParent* mainWnd, QWidget* parent)
    : CDlgParent(IDD, parent), m_pMainWnd(mainWnd) {
    CreateControls();
}

CDlgSkin::~CDlgSkin() = default;

void CDlgSkin::CreateControls() {
    setWindowTitle(QStringLiteral("Skin"));

    auto* labelTheme = new QLabel(QStringLiteral("Theme:"), this);
    m_pTheme = Named(new QComboBox(this), IDC_THEME);
    m_pChkNcArea = Named(new QCheckBox(QStringLiteral("Skin the window frame"), this), IDC_NCAREA);
    m_pChkImage = Named(new QCheckBox(QStringLiteral("Background image"), this), IDC_BKIMAGE);
    m_pImagePath = Named(new QLineEdit(this), IDC_IMAGEPATH);
    m_pChkBkColor = Named(new QCheckBox(QStringLiteral("Background color"), this), IDC_BKCOLOR_SW);

    // One row per colour button. member is the address of the pointer that the loop below fills,
    // and handler is the method run when a colour is chosen.
    struct TColorRow {
        int button;
        int edit;
        const char* caption;
        CColorButton** member;
        void (CDlgSkin::*handler)();
    };
    const TColorRow rows[] = {
        {IDC_BKCOLOR, IDC_BKCOLOR_TEXT, "SetColor", &m_pBtnBkColor, &CDlgSkin::OnBackgroundColor},
        {IDC_FRAMEFILL, IDC_FRAMEFILL_TEXT, "SetFrameFillColor", &m_pBtnFrameFill,
         &CDlgSkin::OnFrameFillColor},
        {IDC_FRAMEACTIVE, IDC_FRAMEACTIVE_TEXT, "SetFrameActiveColor", &m_pBtnFrameActive,
         &CDlgSkin::OnFrameActiveColor},
        {IDC_FRAMEINACTIVE, IDC_FRAMEINACTIVE_TEXT, "SetFrameInActiveColor", &m_pBtnFrameInactive,
         &CDlgSkin::OnFrameInactiveColor},
        {IDC_MAINBTN, IDC_MAINBTN_TEXT, "SetMainBtnColor", &m_pBtnMainButton,
         &CDlgSkin::OnMainButtonColor},
        {IDC_ACCENT, IDC_ACCENT_TEXT, "SetAccentColor", &m_pBtnAccent, &CDlgSkin::OnAccentColor},
    };

    auto* top = new QGridLayout;
    top->addWidget(labelTheme, 0, 0);
    top->addWidget(m_pTheme, 0, 1, 1, 2);
    top->addWidget(m_pChkNcArea, 1, 0, 1, 3);
    top->addWidget(m_pChkImage, 2, 0);
    top->addWidget(m_pImagePath, 2, 1, 1, 2);
    top->addWidget(m_pChkBkColor, 3, 0);
    int line = 3;
    for (const TColorRow& row : rows) {
        auto* button = Named(new CColorButton(this), row.button);
        button->setText(QString::fromLatin1(row.caption));
        // The handler is copied into the lambda because rows is a local array. A captured
        // reference to row would dangle once CreateControls returns.
        button->SetOnColorChosen([this, handler = row.handler] { (this->*handler)(); });
        *row.member = button;
        auto* edit = Named(new QLineEdit(this), row.edit);
        edit->setReadOnly(true);
        edit->setFixedWidth(kRgbEditWidth);
        // The background colour sits beside its switch; the frame, main-button and accent
        // colours follow one per line.
        if (row.button != IDC_BKCOLOR) {
            ++line;
        }
        top->addWidget(button, line, 1);
        top->addWidget(edit, line, 2);
    }
    top->setColumnStretch(1, 1);

    // The main button's colour is kept but not offered.
    m_pBtnMainButton->hide();
    // Button and edit are hidden rather than left out, so OnInitDialog can fill them like the
    // other rows. The lookup result is used without a null test, so it relies on the loop above
    // having created this edit.
    findChild<QLineEdit*>(QString::number(IDC_MAINBTN_TEXT))->hide();

    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // activated and clicked report user actions, not setCurrentIndex or setChecked. Filling the
    // controls in OnInitDialog therefore does not run these handlers.
    connect(m_pTheme, &QComboBox::activated, this, [this] { OnThemeSelEndOk(); });
    connect(m_pChkNcArea, &QCheckBox::clicked, this, [this] { OnSkinNcArea(); });
    connect(m_pChkImage, &QCheckBox::clicked, this, [this] { OnBackgroundImage(); });
    connect(m_pChkBkColor, &QCheckBox::clicked, this, [this] { OnBackgroundColorSwitch(); });
}

bool CDlgSkin::OnInitDialog() {
    CDlgParent::OnInitDialog();
    const CVisualManager& vm = CVisualManager::Instance();

    m_pChkNcArea->setChecked(true);
    // Disabling leaves the tick in place, and UpdateData reads the tick only. A greyed box still
    // counts as 1 in m_bNcArea.
    m_pChkNcArea->setEnabled(vm.CanDrawNonClient());
    m_pChkImage->setChecked(g_bSkinImage != 0);

    m_pTheme->clear();
    for (const TSkinTheme& theme : SkinThemes()) {
        // The theme's number travels as item data, since the list index is only its position.
        // OnThemeSelEndOk turns the index back into the number.
        m_pTheme->addItem(QString::fromLatin1(theme.text), theme.number);
        if (theme.number == vm.GetTheme()) {
            // The entry just added is the last one: after the third addItem, count() is 3 and the
            // index is 2. If no number matches, Qt keeps the first entry selected.
            m_pTheme->setCurrentIndex(m_pTheme->count() - 1);
        }
    }

    // These copies must be loaded before any frame colour changes, because ApplyFrameColors sends
    // all three and would otherwise overwrite the two untouched ones with 0.
    m_clrFrameFill = vm.GetFrameFill();
    m_clrFrameActive = vm.GetFrameActive();
    m_clrFrameInactive = vm.GetFrameInactive();
    m_clrMainButton = vm.GetMainButtonColor();
    m_clrAccent = vm.GetAccentColor();
    const struct {
        CColorButton* button;
        int edit;
        COLORREF color;
    } colors[] = {
        {m_pBtnBkColor, IDC_BKCOLOR_TEXT, g_clrSkinBk},
        {m_pBtnFrameFill, IDC_FRAMEFILL_TEXT, m_clrFrameFill},
        {m_pBtnFrameActive, IDC_FRAMEACTIVE_TEXT, m_clrFrameActive},
        {m_pBtnFrameInactive, IDC_FRAMEINACTIVE_TEXT, m_clrFrameInactive},
        {m_pBtnMainButton, IDC_MAINBTN_TEXT, m_clrMainButton},
        {m_pBtnAccent, IDC_ACCENT_TEXT, m_clrAccent},
    };
    for (const auto& c : colors) {
        // The colour given to the automatic button is the one in force as the dialog is filled,
        // not a fixed default.
        c.button->EnableAutomaticButton(QString::fromLatin1(kAutomatic), c.color);
        c.button->SetColor(c.color);
        ShowRgb(c.edit, c.color);
    }
    m_pBtnFrameInactive->EnableOtherButton(QString::fromLatin1(kOther));
    UpdateData();
    return true;
}

void CDlgSkin::OnOK() {
    accept();
}

void CDlgSkin::UpdateData() {
    // An empty list gives index -1.
    m_nTheme = m_pTheme->currentIndex();
    m_bNcArea = m_pChkNcArea->isChecked() ? 1 : 0;
    m_bImage = m_pChkImage->isChecked() ? 1 : 0;
}

template <typename Fn>
void CDlgSkin::ForBoth(Fn fn) {
    fn(*this);
    // The QPointer turns null when the main window is destroyed, so a late change reaches this
    // dialog only. The second test keeps fn from running twice if the dialog was given itself as
    // main window.
    if (m_pMainWnd != nullptr && m_pMainWnd != this) {
        fn(*m_pMainWnd);
    }
}

void CDlgSkin::OnThemeSelEndOk() {
    UpdateData();
    CVisualManager& vm = CVisualManager::Instance();
    // The theme is set before anything else asks the manager, so that the frame check box and both
    // windows follow the new theme and not the previous one.
    vm.SetTheme(m_pTheme->itemData(m_nTheme).toInt());
    m_pChkNcArea->setEnabled(vm.CanDrawNonClient());
    const bool nc = m_bNcArea != 0;
    ForBoth([nc](CDlgParent& wnd) {
        wnd.EnableVisualManagerStyle(nc);
        wnd.SetSkinBackground();
        wnd.repaint();
    });
}

void CDlgSkin::OnSkinNcArea() {
    UpdateData();
    const bool nc = m_bNcArea != 0;
    ForBoth([nc](CDlgParent& wnd) { wnd.EnableVisualManagerStyle(nc); });
}

void CDlgSkin::OnBackgroundImage() {
    UpdateData();
    g_bSkinImage = m_bImage;
    // The path is read only when the check box is clicked. Typing in the edit has no effect by
    // itself.
    g_strSkinImage = m_pImagePath->text();
    RepaintBackgrounds();
}

void CDlgSkin::OnBackgroundColorSwitch() {
    // Only the switch changes here. The colour stays in g_clrSkinBk, so switching off and on again
    // brings back the same one.
    g_bSkinBkColor = m_pChkBkColor->isChecked() ? 1 : 0;
    RepaintBackgrounds();
}

void CDlgSkin::OnBackgroundColor() {
    // The colour is stored whether or not the switch is ticked, and choosing one does not tick it.
    g_clrSkinBk = TakeColor(*m_pBtnBkColor, IDC_BKCOLOR_TEXT);
    RepaintBackgrounds();
}

void CDlgSkin::OnFrameFillColor() {
    m_clrFrameFill = TakeColor(*m_pBtnFrameFill, IDC_FRAMEFILL_TEXT);
    ApplyFrameColors();
}

void CDlgSkin::OnFrameActiveColor() {
    m_clrFrameActive = TakeColor(*m_pBtnFrameActive, IDC_FRAMEACTIVE_TEXT);
    ApplyFrameColors();
}

void CDlgSkin::OnFrameInactiveColor() {
    m_clrFrameInactive = TakeColor(*m_pBtnFrameInactive, IDC_FRAMEINACTIVE_TEXT);
    ApplyFrameColors();
}

void CDlgSkin::OnMainButtonColor() {
    m_clrMainButton = TakeColor(*m_pBtnMainButton, IDC_MAINBTN_TEXT);
    CVisualManager::Instance().SetMainButtonColor(m_clrMainButton);
    ForBoth([](CDlgParent& wnd) { wnd.repaint(); });
}

void CDlgSkin::OnAccentColor() {
    m_clrAccent = TakeColor(*m_pBtnAccent, IDC_ACCENT_TEXT);
    CVisualManager::Instance().SetAccentColor(m_clrAccent);
    // The accent is held both by the manager and in this global, so the two must be written
    // together.
    g_clrAccent = m_clrAccent;
}

void CDlgSkin::RepaintBackgrounds() {
    ForBoth([](CDlgParent& wnd) { wnd.SetSkinBackground(); });
}

void CDlgSkin::ApplyFrameColors() {
    // The manager gets the colours first, because repaint() paints at once and would otherwise
    // draw the old ones.
    CVisualManager::Instance().SetFrameColors(m_clrFrameFill, m_clrFrameActive, m_clrFrameInactive);
    ForBoth([](CDlgParent& wnd) { wnd.repaint(); });
}

COLORREF CDlgSkin::TakeColor(const CColorButton& button, int editId) {
    const COLORREF color = button.GetColor();
    ShowRgb(editId, color);
    return color;
}

void CDlgSkin::ShowRgb(int editId, COLORREF color) {
    // The edits are found by object name, which is the id as text. An id without an edit is
    // ignored.
    if (auto* edit = findChild<QLineEdit*>(QString::number(editId))) {
        edit->setText(RgbText(color));
    }
}
