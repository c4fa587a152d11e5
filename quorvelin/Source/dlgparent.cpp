// The base dialog of the program on Qt Widgets.
#include "dlgparent.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QShowEvent>

#include "colorref.h"
#include "program_images.h"
#include "visual_manager.h"
#include "window_helpers.h"

int g_bSkinImage = 0;
QString g_strSkinImage;
int g_bSkinBkColor = 0;
COLORREF g_clrSkinBk = 0;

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

    ApplyBackgroundColor();
    update();
}

void CDlgParent::ApplyBackgroundColor() {
    // The style's dialog colour unless a colour of our own is chosen.
    const QColor color = g_bSkinBkColor != 0 ? ColorFromRef(g_clrSkinBk)
                                             : QApplication::palette(this).color(QPalette::Window);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

void CDlgParent::EnableVisualManagerStyle(bool bNonClient) {
    m_bNonClient = bNonClient;
    update();
}

bool CDlgParent::DrawsFrame() const {
    return isWindow() && m_bNonClient && CVisualManager::Instance().CanDrawNonClient();
}

void CDlgParent::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    switch (event->type()) {
        case QEvent::ActivationChange:
            // The frame's rim shows whether the window is active.
            update();
            break;
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            // A new theme brings its own dialog colour.
            ApplyBackgroundColor();
            break;
        default:
            break;
    }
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
    if (m_imgBackground.isNull() && !DrawsFrame()) {
        return;
    }
    QPainter dc(this);
    if (!m_imgBackground.isNull()) {
        StretchBitmap(m_imgBackground, rect(), dc);
    }
    if (DrawsFrame()) {
        const TFrameColors colors = CVisualManager::Instance().FrameColors();
        const QRect all = rect();
        dc.fillRect(QRect(all.left() + 1, all.top() + 1, all.width() - 2, kFrameBand),
                    QColor::fromRgb(colors.fill));
        dc.setPen(QColor::fromRgb(isActiveWindow() ? colors.active : colors.inactive));
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(all.adjusted(0, 0, -1, -1));
    }
}
