#pragma once
// Pixels per dialog unit of a font, as a dialog of that font measures its controls: a quarter of
// the average character width across, an eighth of the character height down. The batch window
// and its pages place the controls of their templates with it.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <cmath>

struct TDluScale {
    double x = 1.5;
    double y = 1.625;

    int X(int dlu) const { return static_cast<int>(std::lround(dlu * x)); }
    int Y(int dlu) const { return static_cast<int>(std::lround(dlu * y)); }
    QRect Rect(int dluX, int dluY, int dluW, int dluH) const {
        return QRect(X(dluX), Y(dluY), X(dluW), Y(dluH));
    }
};

inline TDluScale DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int cx = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = (cx / 26 + 1) / 2;
    return {baseX / 4.0, fm.height() / 8.0};
}
