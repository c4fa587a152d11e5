#pragma once
// Plain decisions behind the device list's drawing: row colours from the state cell, the
// percent of an in-cell progress bar, the version tooltip and the scroll bars. They take texts
// and numbers only, so they are tested without a window.
#include <cstdint>
#include <string_view>

// Colours as 0x00BBGGRR.
constexpr uint32_t kListClrBlack = 0x000000;
constexpr uint32_t kListClrWhite = 0xFFFFFF;
constexpr uint32_t kListClrRed = 0x0000FF;

// Background of a cell: plain white, or the style's highlight colour for the selected row.
enum class CellBack { White, Highlight };

struct CellColors {
    uint32_t clrText = kListClrBlack;
    CellBack back = CellBack::White;
};

// Colours of every cell of a row. The first selected row of the list is drawn white on the
// highlight colour (other selected rows are drawn as unselected ones). Any other row is black on
// white, red on white when it has a state cell whose text is the current language's text for a
// device that is not activated. An empty language text marks nothing: without the language file
// a row whose state cell is still empty must not turn red.
CellColors DecideCellColors(bool bFirstSelectedRow, bool bHasStateCell, std::string_view stateText,
                            std::string_view notActivatedText);

// A cell shows a progress bar only when its text ends with "%".
bool IsProgressText(std::string_view text);

// The percent of a progress text: its last four characters, "%" stripped from both ends, the
// leading characters up to the first digit dropped, the rest read as a whole decimal number (so
// "12.5%" reads 2). No digits give 0.
int ParseProgressPercent(std::string_view text);

// Width of the filled part of a bar of innerWidth pixels; percents outside 0..100 are clamped
// so the filled part never leaves the cell.
int ProgressFillWidth(int percent, int innerWidth);

// Sort type (= logical column) of the version column of the main list.
constexpr int kVersionSortType = 7;

// The version tooltip shows over a cell of the version column whose text begins with "7.1".
bool ShowsVersionTip(int sortType, std::string_view cellText);

// A scroll bar shows when its range maximum (the last unit of the content) is not below its
// page size, i.e. when the content does not fit.
bool ScrollBarShown(int rangeMax, int pageSize);

// One line step of a bar: a twentieth of its page, at least 1.
int ScrollLineStep(int pageSize);
