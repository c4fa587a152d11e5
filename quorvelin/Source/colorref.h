#pragma once
// Our colours (0x00BBGGRR, as COLORREF) as Qt colours and back, and their "RGB(r,g,b)" text.
#include <QColor>
#include <QString>

#include "quorvelinapp.h"

QColor ColorFromRef(COLORREF color);
COLORREF RefFromColor(const QColor& color);

// "RGB(%d,%d,%d)" with red, green and blue as decimal numbers.
QString RgbText(COLORREF color);
