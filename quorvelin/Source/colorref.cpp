// Colour conversions between our colours and Qt's.
#include "colorref.h"

// Converts packed colours to QColor and to text by masking out red from the low byte, then green,
// then blue: 0x00003399 gives RGB(153,51,0). The top byte is ignored, and alpha is lost on the way
// back.
QColor ColorFromRef(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

COLORREF RefFromColor(const QColor& color) {
    return RGB(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
               static_cast<uint8_t>(color.blue()));
}

QString RgbText(COLORREF color) {
    return QString::asprintf("RGB(%d,%d,%d)", static_cast<int>(color & 0xFF),
                             static_cast<int>((color >> 8) & 0xFF),
                             static_cast<int>((color >> 16) & 0xFF));
}
