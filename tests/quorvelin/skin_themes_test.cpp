// The themes of the skin dialog: every listed theme has a look, and each look's palette keeps
// text readable, including the white text the device list draws on its selected row.
#include <gtest/gtest.h>

#include <QColor>
#include <QPalette>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <memory>

#include "qt_app_fixture.h"
#include "skin_themes.h"

namespace {

double Luminance(const QColor& color) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
           0.0722 * channel(color.blue());
}

// Contrast ratio of two colours, 1 (same) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

using SkinThemesTest = QtAppTest;

TEST_F(SkinThemesTest, EveryThemeHasAReadableLook) {
    constexpr QRgb kAccent = 0xFF1060A0;
    QSet<int> numbers;
    for (const TSkinTheme& theme : SkinThemes()) {
        SCOPED_TRACE(theme.text);
        numbers.insert(theme.number);
        const TThemeLook* look = FindThemeLook(theme.number);
        ASSERT_NE(look, nullptr);
        std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(look->style)));
        ASSERT_NE(style, nullptr) << look->style;
        const QPalette pal = ThemePalette(*look, style->standardPalette(), kAccent);

        EXPECT_GE(Contrast(pal.color(QPalette::WindowText), pal.color(QPalette::Window)), 4.5);
        EXPECT_GE(Contrast(pal.color(QPalette::Text), pal.color(QPalette::Base)), 4.5);
        EXPECT_GE(Contrast(pal.color(QPalette::ButtonText), pal.color(QPalette::Button)), 4.5);
        EXPECT_GE(Contrast(pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight)),
                  3.0);
        // The device list writes its selected row in white on the highlight.
        EXPECT_GE(Contrast(Qt::white, pal.color(QPalette::Highlight)), 3.0);
        // The family's highlight is the accent colour.
        if (look->vs2012) {
            EXPECT_EQ(pal.color(QPalette::Highlight).rgb(), kAccent);
        }
        // Only the native theme leaves the frame to the system.
        EXPECT_EQ(look->framed, theme.number != kThemeNative);
    }
    EXPECT_EQ(numbers.size(), 19);
    EXPECT_EQ(FindThemeLook(1), nullptr);
}

}  // namespace
