// The program's look on Qt: styles, palettes and a style sheet for the whole application.
#include "visual_manager.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <memory>

#include "colorref.h"

namespace {

QRgb RgbOf(COLORREF color) {
    return ColorFromRef(color).rgb();
}

}  // namespace

CVisualManager& CVisualManager::Instance() {
    static CVisualManager manager;
    return manager;
}

void CVisualManager::Reset() {
    m_nTheme = kThemeOffice2013;
    m_clrFrameFill = kFrameFill;
    m_clrFrameActive = kFrameActive;
    m_clrFrameInactive = kFrameInactive;
    m_clrMainButton = kMainButton;
    m_clrAccent = CQuorvelinApp::kAccentColor;
    m_bMainButtonSet = false;
}

const TThemeLook& CVisualManager::Look() const {
    const TThemeLook* look = FindThemeLook(m_nTheme);
    return look != nullptr ? *look : *FindThemeLook(kThemeOffice2013);
}

void CVisualManager::SetTheme(int number) {
    if (FindThemeLook(number) == nullptr) {
        return;
    }
    m_nTheme = number;
    ApplyToApplication();
}

void CVisualManager::SetFrameColors(COLORREF fill, COLORREF active, COLORREF inactive) {
    m_clrFrameFill = fill;
    m_clrFrameActive = active;
    m_clrFrameInactive = inactive;
    ApplyToApplication();
}

void CVisualManager::SetMainButtonColor(COLORREF color) {
    m_clrMainButton = color;
    m_bMainButtonSet = true;
    ApplyToApplication();
}

void CVisualManager::SetAccentColor(COLORREF color) {
    m_clrAccent = color;
    ApplyToApplication();
}

TFrameColors CVisualManager::FrameColors() const {
    const TThemeLook& look = Look();
    if (!look.vs2012) {
        return look.frame;
    }
    return {RgbOf(m_clrFrameFill), RgbOf(m_clrFrameActive), RgbOf(m_clrFrameInactive)};
}

QPalette CVisualManager::Palette() const {
    const TThemeLook& look = Look();
    QPalette standard;
    if (std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(look.style)));
        style) {
        standard = style->standardPalette();
    }
    return ThemePalette(look, standard, RgbOf(m_clrAccent));
}

QString CVisualManager::StyleSheet() const {
    // The main button is each window's default button; its colour shows once one was chosen.
    if (!m_bMainButtonSet || !Look().vs2012) {
        return QString();
    }
    const QColor color = ColorFromRef(m_clrMainButton);
    const QColor border = color.darker(140);
    return QStringLiteral(
               "QPushButton:default { background-color: %1; border: 1px solid %2; "
               "border-radius: 2px; padding: 4px 10px; }\n"
               "QPushButton:default:pressed { background-color: %3; }\n")
        .arg(color.name(), border.name(), color.darker(115).name());
}

void CVisualManager::ApplyToApplication() const {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    // The application owns the style and deletes it when it is replaced or ends. A style sheet
    // wraps it, so the application's style does not tell which one lies underneath.
    const QString styleName = QString::fromLatin1(Look().style);
    if (m_pStyle.isNull() || m_pStyle->name().compare(styleName, Qt::CaseInsensitive) != 0) {
        m_pStyle = QStyleFactory::create(styleName);
        if (!m_pStyle.isNull()) {
            QApplication::setStyle(m_pStyle.data());
        }
    }
    QApplication::setPalette(Palette());
    const QString sheet = StyleSheet();
    // Setting a style sheet polishes every widget again; only a change is worth that.
    if (app->styleSheet() != sheet) {
        app->setStyleSheet(sheet);
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->update();
    }
}
