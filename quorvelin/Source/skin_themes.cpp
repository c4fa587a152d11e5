// The themes of the skin dialog and their looks.
#include "skin_themes.h"

#include <QColor>

#include <iterator>

namespace {

// Rows follow the dialog's list order, not number order: 3 comes before 0, and 15 before 14. The
// numbers have gaps (1, 2, 4, 7, 10 and 12 are absent), so a row's position must not be used as a
// theme number.
constexpr TSkinTheme kThemes[] = {
    {"MS Office 2003", 3},
    {"Windows Native Theme", 0},
    {"MS Office 2007 Blue", 5},
    {"MS Office 2007 Black", 6},
    {"MS Office 2007 Aqua", 8},
    {"Carbon", 9},
    {"Visual Studio 2010", 11},
    {"MS Office 2010 Blue", 13},
    {"MS Office 2010 Silver", 15},
    {"MS Office 2010 Black", 14},
    {"Visual Studio 2012 Light", 16},
    {"Visual Studio 2012 Dark", 17},
    {"Visual Studio 2012 Blue", 18},
    {"MS Office 2013 White", 19},
    {"MS Office 2013 Light Gray", 20},
    {"MS Office 2013 Dark Gray", 21},
    {"Visual Studio 2013 Light", 22},
    {"Visual Studio 2013 Dark", 23},
    {"Visual Studio 2013 Blue", 24},
};

// QRgb values are laid out 0xAARRGGBB, so FF in front means opaque. QColor built from a QRgb
// ignores that byte, which is why a plain 0 in the table below comes out as opaque black.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
// The family's frame is the skin dialog's; these stand in its place and are never drawn.
constexpr TFrameColors kFamilyFrame = {0, 0, 0};

// number, style, framed, vs2012, standard palette, window, base, text, button, highlight, frame
constexpr TThemeLook kLooks[] = {
    {3,
     "Fusion",
     true,
     false,
     false,
     0xFFD5E4F9,
     kWhite,
     kBlack,
     0xFFE3EEFD,
     0xFF316AC5,
     {0xFF7BA4DF, 0xFF2A5CA8, 0xFFA9C3E8}},
    {0, "Windows", false, false, true, 0, 0, 0, 0, 0, {0, 0, 0}},
    {5,
     "Fusion",
     true,
     false,
     false,
     0xFFBFDBFF,
     kWhite,
     0xFF15428B,
     0xFFDAE9FD,
     0xFF3D7BAD,
     {0xFF8DB2E3, 0xFF3B6AA8, 0xFFC2D9F5}},
    {6,
     "Fusion",
     true,
     false,
     false,
     0xFFD6D6D6,
     kWhite,
     kBlack,
     0xFFE8E8E8,
     0xFF5A5A5A,
     {0xFF353535, 0xFF0A0A0A, 0xFF777777}},
    {8,
     "Fusion",
     true,
     false,
     false,
     0xFFD0D4DD,
     kWhite,
     kBlack,
     0xFFE4E7ED,
     0xFF5B6F8F,
     {0xFF8E96A9, 0xFF4D5668, 0xFFB8BECC}},
    {9,
     "Fusion",
     true,
     false,
     false,
     0xFF404040,
     0xFF2E2E2E,
     0xFFE6E6E6,
     0xFF555555,
     0xFFC86E00,
     {0xFF1E1E1E, 0xFFFF9F1A, 0xFF5A5A5A}},
    {11,
     "Fusion",
     true,
     false,
     false,
     0xFFCFD6E5,
     kWhite,
     kBlack,
     0xFFE7EBF3,
     0xFF3E5A8C,
     {0xFF293955, 0xFF4D6082, 0xFF8E9BB5}},
    {13,
     "Fusion",
     true,
     false,
     false,
     0xFFDFE9F5,
     kWhite,
     0xFF1E395B,
     0xFFEEF4FB,
     0xFF2B6CB5,
     {0xFFCFDDEE, 0xFF6F93C4, 0xFFB8CBE2}},
    {15,
     "Fusion",
     true,
     false,
     false,
     0xFFE9ECEE,
     kWhite,
     0xFF3B3B3B,
     0xFFF4F5F6,
     0xFF5C6F86,
     {0xFFDDE1E6, 0xFF8D97A5, 0xFFC8CDD3}},
    {14,
     "Fusion",
     true,
     false,
     false,
     0xFFBFBFBF,
     0xFFF2F2F2,
     kBlack,
     0xFFD4D4D4,
     0xFF4A4A4A,
     {0xFF444444, 0xFF161616, 0xFF7C7C7C}},
    {16, "Fusion", true, true, false, 0xFFEFEFF2, kWhite, 0xFF1E1E1E, 0xFFF5F5F7, 0, kFamilyFrame},
    {17, "Fusion", true, true, false, 0xFF2D2D30, 0xFF252526, 0xFFF1F1F1, 0xFF3E3E42, 0,
     kFamilyFrame},
    {18, "Fusion", true, true, false, 0xFFD6DBE9, kWhite, 0xFF1E1E1E, 0xFFE6EBF5, 0, kFamilyFrame},
    {19, "Fusion", true, true, true, 0, 0, 0, 0, 0, kFamilyFrame},
    {20, "Fusion", true, true, false, 0xFFF1F1F1, kWhite, 0xFF262626, 0xFFF8F8F8, 0, kFamilyFrame},
    {21, "Fusion", true, true, false, 0xFFD4D4D4, 0xFFF3F3F3, 0xFF262626, 0xFFE3E3E3, 0,
     kFamilyFrame},
    {22, "Fusion", true, true, false, 0xFFEEEEF2, kWhite, 0xFF1E1E1E, 0xFFF5F5F7, 0, kFamilyFrame},
    {23, "Fusion", true, true, false, 0xFF2D2D30, 0xFF252526, 0xFFF1F1F1, 0xFF3F3F46, 0,
     kFamilyFrame},
    {24, "Fusion", true, true, false, 0xFFD6DBE9, kWhite, 0xFF1E1E1E, 0xFFCFD6E5, 0, kFamilyFrame},
};
// Only the counts are compared. A number that differs between the tables still compiles, and
// FindThemeLook then returns null for the listed theme, so a new theme needs a row in both tables
// with the same number.
static_assert(std::size(kLooks) == std::size(kThemes));

// qGray weighs the channels as (11 r + 16 g + 5 b) / 32. For 0xFFC86E00 that is (2200 + 1760 + 0)
// / 32 = 123, just under 128, so this orange counts as dark and gets white text.
bool IsDark(QRgb color) {
    return qGray(color) < 128;
}

// Text that stands out on the colour.
QRgb TextOn(QRgb color) {
    return IsDark(color) ? kWhite : kBlack;
}

}  // namespace

// The span views a constant table with static storage, so it stays valid for the whole run and
// nothing is copied.
std::span<const TSkinTheme> SkinThemes() {
    return kThemes;
}

const TThemeLook* FindThemeLook(int number) {
    // Searched by number because the numbers have gaps. The pointer handed out leads into the
    // constant table: it stays valid, and the caller must not free it.
    for (const TThemeLook& look : kLooks) {
        if (look.number == number) {
            return &look;
        }
    }
    return nullptr;
}

// The two flags of the look act independently. Theme 0 has only standardPalette and returns the
// standard palette unchanged, theme 19 has both and changes just the highlight pair, and the
// others start from their own colours.
QPalette ThemePalette(const TThemeLook& look, const QPalette& standard, QRgb accent) {
    QPalette pal = standard;
    if (!look.standardPalette) {
        // Light, midlight, dark and shadow shades follow from the button and window colours.
        pal = QPalette(QColor(look.button), QColor(look.window));
        const QColor text(look.text);
        // The grey for disabled text depends on the window colour: the window 0xFF2D2D30 has a
        // grey value of 45 and takes 0x80, while a light window takes the paler 0x9E.
        const QColor disabled =
            IsDark(look.window) ? QColor(0x80, 0x80, 0x80) : QColor(0x9E, 0x9E, 0x9E);
        // The text roles are set group by group because disabled text needs its own grey; the
        // calls without a group further down set the active, inactive and disabled groups alike.
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            pal.setColor(QPalette::Active, role, text);
            pal.setColor(QPalette::Inactive, role, text);
            pal.setColor(QPalette::Disabled, role, disabled);
        }
        pal.setColor(QPalette::Base, QColor(look.base));
        pal.setColor(QPalette::AlternateBase, QColor(look.button));
        pal.setColor(QPalette::ToolTipBase, QColor(look.base));
        pal.setColor(QPalette::ToolTipText, QColor(TextOn(look.base)));
        pal.setColor(QPalette::PlaceholderText, disabled);
        // Rows of the vs2012 family hold 0 here, so for them this sets a black highlight that the
        // accent replaces below.
        pal.setColor(QPalette::Highlight, QColor(look.highlight));
        pal.setColor(QPalette::HighlightedText, QColor(TextOn(look.highlight)));
    }
    // Must stay after the block above, which would otherwise overwrite the accent, and outside it,
    // so that theme 19 gets the accent on the standard palette too.
    if (look.vs2012) {
        pal.setColor(QPalette::Highlight, QColor(accent));
        pal.setColor(QPalette::HighlightedText, QColor(TextOn(accent)));
    }
    return pal;
}
