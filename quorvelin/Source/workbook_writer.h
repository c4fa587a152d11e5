#pragma once
// A new workbook of one sheet ("Sheet1") whose cells hold texts, saved as a real .xlsx file:
// the program's stand-in for the spreadsheet application's Workbooks.Add, Cells.Item = text,
// EntireColumn.AutoFit and SaveAs. Plain C++ (no window code), so it may run off the UI thread.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CWorkbookWriter {
public:
    // Puts a text (UTF-8) into the cell at row and column, both counted from 1; a later text for
    // the same cell replaces it. Cells outside the sheet's limits are ignored (false).
    bool PutText(int row, int col, std::string_view text);

    // Sizes every column that holds a text to its longest text, as auto-fit does.
    void AutoFitColumns();

    // Writes the workbook to exactly this path, as a text cell (number format "@") per text put.
    // The file is written beside the path under a temporary name and renamed over it only when
    // complete, so a failed save leaves an existing file as it was. False with a reason in
    // *error when it could not be written.
    bool SaveAs(const std::string& path, std::string* error) const;

    // The width auto-fit gives a column whose longest text is this one, in character units:
    // a wide (East Asian) character counts two.
    static double FitWidth(std::string_view text);

    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxCols = 16384;

private:
    // Writes the workbook to path; the reason it could not, empty when it was written.
    std::string WriteFile(const std::string& path) const;

    std::map<std::pair<int, int>, std::string> m_cells;  // (row, column) from 1 -> text
    std::vector<double> m_widths;  // per column from 1 (index 0 unused); 0 keeps the default
};
