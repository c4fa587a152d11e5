#pragma once
// The program's look while it runs: the chosen theme (a Qt style and palette for the whole
// application), the frame, accent and main-button colours of the Visual Studio 2012 style
// family, and the style sheet that carries the main-button colour. Nothing is stored: every
// start begins with the defaults below. User-interface thread only.
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QString>

#include "quorvelinapp.h"
#include "skin_themes.h"

class CVisualManager {
public:
    // The family's frame colours set at start-up, and the main-button colour before one is
    // chosen (the same as the inactive frame colour).
    static constexpr COLORREF kFrameFill = RGB(101, 161, 218);
    static constexpr COLORREF kFrameActive = RGB(255, 255, 255);
    static constexpr COLORREF kFrameInactive = RGB(216, 216, 216);
    static constexpr COLORREF kMainButton = kFrameInactive;

    // The one manager of the program.
    static CVisualManager& Instance();

    // Back to the state of a fresh start (theme 19, the colours above, the start-up accent, no
    // style sheet); applies nothing.
    void Reset();

    // Switches to a theme of SkinThemes(); an unknown number is ignored. Applies at once.
    void SetTheme(int number);
    int GetTheme() const { return m_nTheme; }
    const TThemeLook& Look() const;

    // True when the current theme can draw the windows' frames.
    bool CanDrawNonClient() const { return Look().framed; }

    // The family's frame colours (fill, active, inactive) and main-button and accent colours.
    // Each applies at once.
    void SetFrameColors(COLORREF fill, COLORREF active, COLORREF inactive);
    void SetMainButtonColor(COLORREF color);
    void SetAccentColor(COLORREF color);
    COLORREF GetFrameFill() const { return m_clrFrameFill; }
    COLORREF GetFrameActive() const { return m_clrFrameActive; }
    COLORREF GetFrameInactive() const { return m_clrFrameInactive; }
    COLORREF GetMainButtonColor() const { return m_clrMainButton; }
    COLORREF GetAccentColor() const { return m_clrAccent; }

    // The frame a window of the current theme gets: the family's colours or the theme's own.
    TFrameColors FrameColors() const;

    // What the application carries for the current state.
    QPalette Palette() const;
    QString StyleSheet() const;

    // Puts the style, palette and style sheet on the running application and repaints its
    // windows. Without a QApplication nothing happens.
    void ApplyToApplication() const;

private:
    CVisualManager() { Reset(); }

    int m_nTheme = kThemeOffice2013;
    COLORREF m_clrFrameFill = kFrameFill;
    COLORREF m_clrFrameActive = kFrameActive;
    COLORREF m_clrFrameInactive = kFrameInactive;
    COLORREF m_clrMainButton = kMainButton;
    COLORREF m_clrAccent = CQuorvelinApp::kAccentColor;
    bool m_bMainButtonSet = false;
    // The style last put on the application (null once the application deleted it).
    mutable QPointer<QStyle> m_pStyle;
};
