// The colour button and its drop-down palette.
#include "colorbutton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>
#include <QWidgetAction>

#include <iterator>

#include "colorref.h"

namespace {

// The standard colours of the palette, five rows of eight.
constexpr COLORREF kStandardColors[] = {
    RGB(0, 0, 0),       RGB(153, 51, 0),    RGB(51, 51, 0),     RGB(0, 51, 0),
    RGB(0, 51, 102),    RGB(0, 0, 128),     RGB(51, 51, 153),   RGB(51, 51, 51),
    RGB(128, 0, 0),     RGB(255, 102, 0),   RGB(128, 128, 0),   RGB(0, 128, 0),
    RGB(0, 128, 128),   RGB(0, 0, 255),     RGB(102, 102, 153), RGB(128, 128, 128),
    RGB(255, 0, 0),     RGB(255, 153, 0),   RGB(153, 204, 0),   RGB(51, 153, 102),
    RGB(51, 204, 204),  RGB(51, 102, 255),  RGB(128, 0, 128),   RGB(153, 153, 153),
    RGB(255, 0, 255),   RGB(255, 204, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),
    RGB(0, 255, 255),   RGB(0, 204, 255),   RGB(153, 51, 102),  RGB(192, 192, 192),
    RGB(255, 153, 204), RGB(255, 204, 153), RGB(255, 255, 153), RGB(204, 255, 204),
    RGB(204, 255, 255), RGB(153, 204, 255), RGB(204, 153, 255), RGB(255, 255, 255),
};
constexpr int kColumns = 8;
constexpr int kSwatch = 16;

QIcon Swatch(COLORREF color) {
    QPixmap pixmap(kSwatch, kSwatch);
    pixmap.fill(ColorFromRef(color));
    return QIcon(pixmap);
}

}  // namespace

// The menu must exist before BuildPalette fills it. The button starts black, and no handler can be
// set yet, so nothing is reported.
CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {
    m_pMenu = new QMenu(this);  // owned by the button
    setMenu(m_pMenu);
    setIconSize(QSize(kSwatch, kSwatch));
    SetColor(0);
    BuildPalette();
}

CColorButton::~CColorButton() = default;

// The palette has a fixed order from top to bottom, so it is rebuilt as a whole instead of having
// an entry inserted. An empty label leaves the entry out.
void CColorButton::EnableAutomaticButton(const QString& label, COLORREF automatic) {
    m_strAutomatic = label;
    m_automatic = automatic;
    BuildPalette();
}

void CColorButton::EnableOtherButton(const QString& label) {
    m_strOther = label;
    BuildPalette();
}

void CColorButton::SetColor(COLORREF color) {
    m_color = color;
    setIcon(Swatch(color));
    setToolTip(RgbText(color));
}

// The colour is stored before the callback runs, because the callback carries no argument and the
// owner reads the pick with GetColor.
void CColorButton::ChooseColor(COLORREF color) {
    SetColor(color);
    if (m_onChosen) {
        m_onChosen();
    }
}

void CColorButton::BuildPalette() {
    // Clearing also deletes the actions the menu owns, including the grid's action with its
    // widget, so repeated rebuilding does not pile up old cells.
    m_pMenu->clear();
    if (!m_strAutomatic.isEmpty()) {
        QAction* automatic = m_pMenu->addAction(Swatch(m_automatic), m_strAutomatic);
        // Reads m_automatic at the moment of the pick, while the grid cells below each keep their
        // own copy of the colour from the loop.
        connect(automatic, &QAction::triggered, this, [this] { ChooseColor(m_automatic); });
        m_pMenu->addSeparator();
    }
    auto* grid = new QWidget(m_pMenu);  // owned by the action's menu
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    for (int i = 0; i < static_cast<int>(std::size(kStandardColors)); ++i) {
        const COLORREF color = kStandardColors[i];
        auto* cell = new QToolButton(grid);
        cell->setAutoRaise(true);
        cell->setIcon(Swatch(color));
        cell->setIconSize(QSize(kSwatch - 4, kSwatch - 4));
        cell->setToolTip(RgbText(color));
        connect(cell, &QToolButton::clicked, this, [this, color] {
            // A click on a button inside a widget action does not close the menu by itself. It is
            // closed before the owner is told, so a handler that opens a window does not do so
            // over an open menu.
            m_pMenu->close();
            ChooseColor(color);
        });
        // Fills row by row: i = 10 goes to row 1, column 2, which is RGB(128, 128, 0).
        layout->addWidget(cell, i / kColumns, i % kColumns);
    }
    auto* cells = new QWidgetAction(m_pMenu);
    cells->setDefaultWidget(grid);
    m_pMenu->addAction(cells);
    if (!m_strOther.isEmpty()) {
        m_pMenu->addSeparator();
        QAction* other = m_pMenu->addAction(m_strOther);
        connect(other, &QAction::triggered, this, [this] { ChooseOther(); });
    }
}

void CColorButton::ChooseOther() {
    const QColor color = QColorDialog::getColor(ColorFromRef(m_color), window());
    // A cancelled dialog returns an invalid colour; the present one then stays and nothing is
    // reported.
    if (color.isValid()) {
        ChooseColor(RefFromColor(color));
    }
}
