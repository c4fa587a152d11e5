// The workbook writer on libxlsxwriter.
#include "workbook_writer.h"

#include <xlsxwriter.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Collects cell texts in memory and builds the .xlsx file with libxlsxwriter only on saving.
// PutText fills m_cells, AutoFitColumns derives m_widths from the texts present at that moment,
// and SaveAs lets WriteFile build a temporary file that it renames over the target. AutoFitColumns
// therefore has to run after the last PutText whose width should count. This closer ends the book
// on WriteFile's early returns.
struct WorkbookCloser {
    void operator()(lxw_workbook* book) const { workbook_close(book); }
};

// Code point of the UTF-8 sequence at text[i]; advances i. A broken sequence counts as one
// narrow character per byte.
char32_t NextCodePoint(std::string_view text, size_t* i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(*i);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    // Covers a stray continuation byte and a sequence cut off by the end of the text.
    if (length == 0 || *i + length > text.size()) {
        ++*i;
        return lead;
    }
    // The mask strips the length bits from the lead byte. For E4 B8 AD it leaves 4, and the two
    // following bytes turn that into 0x138 and then 0x4E2D.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(*i + k) & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the bytes after it are examined afresh.
            ++*i;
            return lead;
        }
        cp = (cp << 6) | (byte(*i + k) & 0x3F);
    }
    *i += length;
    return cp;
}

bool IsWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

bool CWorkbookWriter::PutText(int row, int col, std::string_view text) {
    // These bounds keep the zero-based indexes in WriteFile within their narrower types.
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols) {
        return false;
    }
    m_cells[{row, col}] = std::string(text);
    return true;
}

double CWorkbookWriter::FitWidth(std::string_view text) {
    double width = 0;
    for (size_t i = 0; i < text.size();) {
        // "AB" followed by U+4E2D counts 1 + 1 + 2 = 4, which gives a width of 5.5.
        width += IsWide(NextCodePoint(text, &i)) ? 2 : 1;
    }
    // A little room on both sides of the text, as auto-fit leaves; never wider than a column
    // may be.
    return std::min(width + 1.5, 255.0);
}

void CWorkbookWriter::AutoFitColumns() {
    m_widths.clear();
    for (const auto& [cell, text] : m_cells) {
        const size_t col = static_cast<size_t>(cell.second);
        if (m_widths.size() <= col) {
            m_widths.resize(col + 1, 0.0);
        }
        m_widths[col] = std::max(m_widths[col], FitWidth(text));
    }
}

std::string CWorkbookWriter::WriteFile(const std::string& path) const {
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new(path.c_str()));
    if (!book) {
        return "cannot create the workbook";
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    lxw_format* textFormat = workbook_add_format(book.get());
    if (sheet == nullptr || textFormat == nullptr) {
        return "cannot create the sheet";
    }
    format_set_num_format(textFormat, "@");
    for (size_t col = 1; col < m_widths.size(); ++col) {
        // Zero marks a column without texts.
        if (m_widths[col] > 0) {
            const auto c = static_cast<lxw_col_t>(col - 1);
            worksheet_set_column(sheet, c, c, m_widths[col], nullptr);
        }
    }
    for (const auto& [cell, text] : m_cells) {
        const lxw_error result = worksheet_write_string(
            sheet, static_cast<lxw_row_t>(cell.first - 1), static_cast<lxw_col_t>(cell.second - 1),
            text.c_str(), textFormat);
        // One refused text, for instance one over the format's length limit, fails the whole save.
        if (result != LXW_NO_ERROR) {
            return lxw_strerror(result);
        }
    }
    // Closing writes the file and frees the book, so its result must be checked, and release()
    // keeps the closer from closing it twice.
    const lxw_error result = workbook_close(book.release());
    return result == LXW_NO_ERROR ? std::string() : std::string(lxw_strerror(result));
}

bool CWorkbookWriter::SaveAs(const std::string& path, std::string* error) const {
    // Staying in the target's folder lets rename work within one file system, and the process id
    // keeps two processes' files apart.
    const std::string temp = path + ".part" + std::to_string(getpid());
    std::string failure = WriteFile(temp);
    if (failure.empty() && std::rename(temp.c_str(), path.c_str()) != 0) {
        failure = "cannot replace the file";
    }
    if (!failure.empty()) {
        std::remove(temp.c_str());
        *error = failure;
        return false;
    }
    return true;
}
