#pragma once
// Reads the active sheet of an .xlsx workbook: the program's stand-in for the spreadsheet
// application's Workbooks.Open, ActiveSheet, UsedRange and Cells.Item(row, col).Text. Plain C++
// (minizip and rapidxml, no window code), so it may run off the UI thread.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rapidxml {
template <class Ch>
class xml_node;
}

class CWorkbookReader {
public:
    // Why a file could not be opened.
    enum class OpenError {
        None,
        Missing,      // no regular file that can be opened
        NotZip,       // not a zip archive, so not an .xlsx workbook
        LegacyXls,    // an older binary .xls workbook, which is not read
        NotWorkbook,  // a zip archive without a readable workbook and sheet
        TooLarge,     // a part of it is larger than any device list needs
    };

    // Opens the workbook at path and reads its active sheet. Only the columns 1 to keepColumns
    // are kept for Text; the used range counts every cell. Anything read before is dropped.
    // False (with the reason in LastError) when the file is not a readable workbook.
    bool Open(const std::string& path, int keepColumns);

    OpenError LastError() const { return m_error; }
    // A short English description of LastError, for the log.
    std::string_view LastErrorText() const;

    // Rows and columns of the used range, counted from row 1 and column 1 of the sheet (0 for
    // an empty sheet): the last row and column that hold a cell.
    int UsedRows() const { return m_nLastRow; }
    int UsedColumns() const { return m_nLastCol; }

    // The shown text (UTF-8) of the cell at row and column (from 1); empty for a cell that is
    // not there or not kept. Numbers show in the general form (integers without decimals),
    // booleans as TRUE and FALSE.
    std::string Text(int row, int col) const;

    // Whether row holds any cell (kept or not).
    bool HasRow(int row) const;

    // The largest part of the archive that is read.
    static constexpr size_t kMaxPartBytes = 32u << 20;

private:
    bool Fail(OpenError error);
    // Takes the cells of the sheet's data element; false when a reference or a shared string is
    // out of range.
    bool ReadCells(const rapidxml::xml_node<char>* data, const std::vector<std::string>& shared);

    OpenError m_error = OpenError::None;
    int m_nKeepColumns = 0;
    int m_nLastRow = 0;
    int m_nLastCol = 0;
    // Kept texts by row: column c's text at index c - 1 (missing cells are empty).
    std::map<int, std::vector<std::string>> m_rows;
};
