#pragma once
// The base of every dialog of the program: the skinned background (an image stretched over the
// dialog, or a colour), the window frame of the current theme, the default GUI font, and an Esc
// key that never closes the dialog.
#include <QDialog>
#include <QImage>
#include <QString>

#include "quorvelinapp.h"

class QKeyEvent;
class QPaintEvent;
class QShowEvent;

// Appearance of the dialogs, set by the skin dialog and read by CDlgParent::SetSkinBackground.
extern int g_bSkinImage;        // 1 = paint the background image
extern QString g_strSkinImage;  // image file; empty = the built-in background image
extern int g_bSkinBkColor;      // 1 = g_clrSkinBk is the background colour
extern COLORREF g_clrSkinBk;    // background colour when g_bSkinBkColor is 1

class CDlgParent : public QDialog {
public:
    // The built-in background image, used when g_strSkinImage is empty.
    static constexpr const char* kDefaultSkinImage = ":/res/144.png";

    // nIDTemplate names the dialog (kept for the derived dialogs; the layout is their own).
    explicit CDlgParent(int nIDTemplate = 0, QWidget* parent = nullptr);
    ~CDlgParent() override = default;
    CDlgParent(const CDlgParent&) = delete;
    CDlgParent& operator=(const CDlgParent&) = delete;

    int GetTemplateId() const { return m_nIDTemplate; }

    // Runs once, just before the dialog is first shown or run (or from InitDialog): the skin
    // background and the default GUI font. Derived dialogs that override it call this first.
    // Returns true.
    virtual bool OnInitDialog();

    // Runs OnInitDialog unless it ran already, so a dialog can be set up without showing it.
    void InitDialog();
    bool IsInitialized() const { return m_bInitDone; }

    // Applies the appearance globals: background image (or none) and background colour; repaints.
    // Also called by the skin dialog after a change.
    void SetSkinBackground();

    // The background image in use; null when none is painted.
    const QImage& GetBackgroundImage() const { return m_imgBackground; }

    // Whether the window draws the current theme's frame (on for every dialog from the start);
    // repaints. A window inside another window never draws one.
    void EnableVisualManagerStyle(bool bNonClient);
    bool IsNonClientSkinned() const { return m_bNonClient; }
    // True when the frame is drawn now: a top-level window, its frame switched on, and a theme
    // that draws frames.
    bool DrawsFrame() const;

    // Width of the band the frame draws along the top edge, inside its one-pixel rim.
    static constexpr int kFrameBand = 4;

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The background colour: the own colour, else the style's dialog colour.
    void ApplyBackgroundColor();

    int m_nIDTemplate = 0;
    bool m_bNonClient = true;
    bool m_bInitDone = false;
    QImage m_imgBackground;
};
