#pragma once
// The visual themes the program offers, in the order the skin dialog lists them, and how each
// one looks on Qt: the widget style, the colours of its palette and of its window frame.
#include <QPalette>
#include <QRgb>

#include <span>

struct TSkinTheme {
    const char* text;  // name in the skin dialog's list
    int number;        // theme number
};

// The nineteen themes, in list order.
std::span<const TSkinTheme> SkinThemes();

// Theme numbers the program names itself.
inline constexpr int kThemeNative = 0;       // "Windows Native Theme"
inline constexpr int kThemeOffice2013 = 19;  // "MS Office 2013 White", the theme at start-up

// Colours of a window frame drawn by the program: a band along the top edge in the fill colour
// and a one-pixel rim in the active or inactive colour.
struct TFrameColors {
    QRgb fill;
    QRgb active;
    QRgb inactive;
};

struct TThemeLook {
    int number;
    const char* style;  // Qt widget style ("Fusion", "Windows")
    // Draws its own window frame (every theme but the native one).
    bool framed;
    // The Visual Studio 2012 family (Visual Studio 2012 and 2013, Office 2013): the frame,
    // accent and main-button colours of the skin dialog apply to it.
    bool vs2012;
    // The style's own palette is used (with the accent of the family) instead of the colours
    // below.
    bool standardPalette;
    QRgb window;
    QRgb base;
    QRgb text;
    QRgb button;
    QRgb highlight;
    TFrameColors frame;  // the frame of a theme outside the family
};

// The look of a theme number; null for a number not offered.
const TThemeLook* FindThemeLook(int number);

// The palette of a theme: the style's standard palette, or one made from the theme's colours.
// accent replaces the highlight of a theme of the Visual Studio 2012 family.
QPalette ThemePalette(const TThemeLook& look, const QPalette& standard, QRgb accent);
