// Plain decisions behind the device list's drawing.
#include "listctrl_decisions.h"

#include <algorithm>

// Turns cell texts and bar sizes into drawing choices, keeping no state between calls, so the
// functions can be called in any order. A progress text yields a percent, and ProgressFillWidth
// scales that percent to pixels; the row colours depend on the selection and state text alone. The
// scroll functions need nothing but a bar's range and page.
CellColors DecideCellColors(bool bFirstSelectedRow, bool bHasStateCell, std::string_view stateText,
                            std::string_view notActivatedText) {
    CellColors colors;
    if (bFirstSelectedRow) {
        colors.clrText = kListClrWhite;
        colors.back = CellBack::Highlight;
        return colors;
    }
    if (bHasStateCell && !notActivatedText.empty() && stateText == notActivatedText) {
        colors.clrText = kListClrRed;
    }
    return colors;
}

bool IsProgressText(std::string_view text) {
    return !text.empty() && text.back() == '%';
}

int ParseProgressPercent(std::string_view text) {
    // "100%" fits whole in four characters, and with at most four digits left the value below
    // cannot overflow.
    if (text.size() > 4) {
        text.remove_prefix(text.size() - 4);
    }
    while (!text.empty() && text.front() == '%') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '%') {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() < '0' || text.front() > '9')) {
        text.remove_prefix(1);
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

int ProgressFillWidth(int percent, int innerWidth) {
    if (innerWidth <= 0) {
        return 0;
    }
    // Rounded to the nearest pixel, as a multiply-then-divide of the drawing interface does.
    const int64_t clamped = std::clamp(percent, 0, 100);
    // 33 percent of 50 pixels is (1650 + 50) / 100 = 17; the 64-bit product cannot overflow.
    return static_cast<int>((clamped * innerWidth + 50) / 100);
}

bool ShowsVersionTip(int sortType, std::string_view cellText) {
    return sortType == kVersionSortType && cellText.starts_with("7.1");
}

bool ScrollBarShown(int rangeMax, int pageSize) {
    return rangeMax >= pageSize;
}

int ScrollLineStep(int pageSize) {
    const int step = pageSize / 20;
    // Pages under 40 give 1; a page of 400 gives 20.
    return step < 2 ? 1 : step;
}
