#pragma once
// Workbooks written and read by openpyxl (tests/quorvelin/workbook_tool.py), so the program's
// workbooks are checked by another implementation of the file format.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace workbooks {

// A cell value of a fixture: a text, an integer, a number, a truth value, or no value (a cell
// that is there but empty).
struct NoValue {};
using Value = std::variant<std::string, long long, double, bool, NoValue>;

struct Cell {
    int row;
    int col;
    Value value;
};

struct Sheet {
    std::string title;
    std::vector<Cell> cells;
};

// The active sheet as openpyxl reads it.
struct Dump {
    QStringList sheets;
    QString title;
    // Every row up to the last used one; each cell's value as text ("" for none), with the
    // kind openpyxl gave it ('s' text, 'n' number, 'b' truth value, '-' none).
    std::vector<std::vector<QString>> rows;
    std::vector<std::vector<char>> kinds;
    QStringList formats;           // number formats of the cells with a value
    std::map<int, double> widths;  // column (from 1) -> width, where one is set
};

inline QJsonValue ToJson(const Value& value) {
    struct Visitor {
        QJsonValue operator()(const std::string& s) const { return QString::fromStdString(s); }
        QJsonValue operator()(long long n) const { return static_cast<qint64>(n); }
        QJsonValue operator()(double d) const { return d; }
        QJsonValue operator()(bool b) const { return b; }
        QJsonValue operator()(NoValue) const { return QJsonValue::Null; }
    };
    return std::visit(Visitor{}, value);
}

class WorkbookTool {
public:
    // Writes the sheets into a workbook at path with the sheet of index active.
    void Write(const std::string& path, const std::vector<Sheet>& sheets, int active = 0) {
        QJsonArray sheetArray;
        for (const Sheet& sheet : sheets) {
            QJsonArray cells;
            for (const Cell& c : sheet.cells) {
                cells.append(QJsonArray{c.row, c.col, ToJson(c.value)});
            }
            sheetArray.append(
                QJsonObject{{"title", QString::fromStdString(sheet.title)}, {"cells", cells}});
        }
        const QJsonObject spec{{"sheets", sheetArray}, {"active", active}};
        const std::string in = dir_.Add("spec.json");
        testsupport::WriteFileBytes(in, QJsonDocument(spec).toJson().toStdString());
        ASSERT_EQ(0, Run("write", path, in)) << "openpyxl could not write " << path;
    }

    // One sheet of rows from row 1: each row's cells from column 1; an empty text is left out
    // (no cell).
    void WriteRows(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
        Sheet sheet{"Sheet1", {}};
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                if (!rows[r][c].empty()) {
                    sheet.cells.push_back(
                        {static_cast<int>(r + 1), static_cast<int>(c + 1), rows[r][c]});
                }
            }
        }
        Write(path, {sheet});
    }

    // Reads the workbook at path; false (with a failure added) when openpyxl cannot.
    bool Read(const std::string& path, Dump* dump) {
        const std::string out = dir_.Add("dump.json");
        if (Run("dump", path, "/dev/null", out) != 0) {
            ADD_FAILURE() << "openpyxl could not read " << path;
            return false;
        }
        const QJsonObject root =
            QJsonDocument::fromJson(QByteArray::fromStdString(testsupport::ReadFileBytes(out)))
                .object();
        *dump = Dump{};
        for (const QJsonValue& name : root["sheets"].toArray()) {
            dump->sheets.append(name.toString());
        }
        dump->title = root["title"].toString();
        for (const QJsonValue& row : root["rows"].toArray()) {
            std::vector<QString> texts;
            std::vector<char> kinds;
            for (const QJsonValue& cell : row.toArray()) {
                if (cell.isString()) {
                    texts.push_back(cell.toString());
                    kinds.push_back('s');
                } else if (cell.isDouble()) {
                    texts.push_back(QString::number(cell.toDouble()));
                    kinds.push_back('n');
                } else if (cell.isBool()) {
                    texts.push_back(cell.toBool() ? "TRUE" : "FALSE");
                    kinds.push_back('b');
                } else {
                    texts.push_back(QString());
                    kinds.push_back('-');
                }
            }
            dump->rows.push_back(std::move(texts));
            dump->kinds.push_back(std::move(kinds));
        }
        for (const QJsonValue& format : root["formats"].toArray()) {
            dump->formats.append(format.toString());
        }
        const QJsonObject widths = root["widths"].toObject();
        for (auto it = widths.begin(); it != widths.end(); ++it) {
            dump->widths[it.key().toInt()] = it.value().toDouble();
        }
        return true;
    }

    const testsupport::TempDir& Dir() const { return dir_; }

private:
    int Run(const char* verb, const std::string& path, const std::string& in,
            const std::string& out = "/dev/null") {
        return testsupport::RunTool({"/usr/bin/python3", WORKBOOK_TOOL, verb, path}, in, out);
    }

    testsupport::TempDir dir_;
};

}  // namespace workbooks
