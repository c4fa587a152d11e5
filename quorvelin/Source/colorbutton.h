#pragma once
// A button that shows a colour and lets the user pick another from a drop-down palette: an
// "Automatic" entry, a grid of standard colours and, where offered, "Other..." for any colour.
// The owner learns of a pick through the callback set with SetOnColorChosen.
#include <QPushButton>
#include <QString>

#include <functional>

#include "quorvelinapp.h"

class QMenu;

class CColorButton : public QPushButton {
public:
    explicit CColorButton(QWidget* parent = nullptr);
    ~CColorButton() override;
    CColorButton(const CColorButton&) = delete;
    CColorButton& operator=(const CColorButton&) = delete;

    // Offers the entry label at the top of the palette; picking it chooses automatic.
    void EnableAutomaticButton(const QString& label, COLORREF automatic);
    // Offers label at the bottom of the palette; it opens the colour dialog.
    void EnableOtherButton(const QString& label);

    // Shows a colour without reporting it.
    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_color; }
    COLORREF GetAutomaticColor() const { return m_automatic; }

    // A pick, as the drop-down makes it: shows the colour and reports it.
    void ChooseColor(COLORREF color);
    void SetOnColorChosen(std::function<void()> onChosen) { m_onChosen = std::move(onChosen); }

    // The drop-down palette (rebuilt when entries are offered).
    QMenu* Palette() const { return m_pMenu; }

private:
    void BuildPalette();
    void ChooseOther();

    QMenu* m_pMenu = nullptr;
    COLORREF m_color = 0;
    COLORREF m_automatic = 0;
    QString m_strAutomatic;
    QString m_strOther;
    std::function<void()> m_onChosen;
};
