// The base dialog of the program on Qt Widgets.
#include "dlgparent.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QShowEvent>

#include "program_images.h"
#include "window_helpers.h"

int g_bSkinImage = 0;
QString g_strSkinImage;
int g_bSkinBkColor = 0;
COLORREF g_clrSkinBk = 0;

namespace {

QColor ColorOf(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace

CDlgParent::CDlgParent(int nIDTemplate, QWidget* parent)
    : QDialog(parent), m_nIDTemplate(nIDTemplate) {
    InitProgramImages();
}

bool CDlgParent::OnInitDialog() {
    SetSkinBackground();
    SetDefaultGuiFont(this);
    return true;
}

void CDlgParent::InitDialog() {
    if (m_bInitDone) {
        return;
    }
    m_bInitDone = true;
    OnInitDialog();
}

void CDlgParent::SetSkinBackground() {
    m_imgBackground = QImage();
    if (g_bSkinImage == 1) {
        // A file that cannot be read leaves the image null: no background image.
        m_imgBackground.load(g_strSkinImage.isEmpty() ? QString::fromLatin1(kDefaultSkinImage)
                                                      : g_strSkinImage);
    }

    // The style's dialog colour unless a colour of our own is chosen.
    const QColor color = g_bSkinBkColor != 0 ? ColorOf(g_clrSkinBk)
                                             : QApplication::palette(this).color(QPalette::Window);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
    update();
}

void CDlgParent::keyPressEvent(QKeyEvent* event) {
    // Esc never closes a dialog of the program; Enter and the close box still do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgParent::setVisible(bool visible) {
    // Set up before the first show, so controls made in OnInitDialog show with the dialog.
    if (visible) {
        InitDialog();
    }
    QDialog::setVisible(visible);
}

void CDlgParent::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    repaint();
}

void CDlgParent::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_imgBackground.isNull()) {
        return;
    }
    QPainter dc(this);
    StretchBitmap(m_imgBackground, rect(), dc);
}
