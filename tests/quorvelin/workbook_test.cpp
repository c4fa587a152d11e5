// The workbook writer and reader against openpyxl, and the device-list workbooks' rules: save
// names, import addresses, placeholders and the plan an import workbook gives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devlist_workbook.h"
#include "workbook_fixture.h"
#include "workbook_reader.h"
#include "workbook_writer.h"

namespace {

using workbooks::Cell;
using workbooks::Dump;
using workbooks::NoValue;
using workbooks::Sheet;
using workbooks::WorkbookTool;

uint32_t Ip(const char* text) {
    in_addr addr{};
    EXPECT_EQ(1, inet_pton(AF_INET, text, &addr)) << text;
    return ntohl(addr.s_addr);
}

// One trailing .xls or .xlsx, in either case, is exchanged for .xlsx; any other ending is kept and
// .xlsx is added after it. So "list.xls.xls" loses just its last extension, and the lone dot of
// "x." stays, giving two dots.
TEST(WorkbookNames, SaveNameReplacesOnlyAWorkbookExtension) {
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/d/devices.xls", "/d/devices.xlsx"},  // the trailing "s" stays with the name
        {"/d/devices.xlsx", "/d/devices.xlsx"},
        {"/d/DEVICES.XLS", "/d/DEVICES.xlsx"},
        {"/d/sales", "/d/sales.xlsx"},  // a name ending in letters of the extension
        {"/d/list.xls.xls", "/d/list.xls.xlsx"},
        {"/d/notes.txt", "/d/notes.txt.xlsx"},
        {"/d/x.", "/d/x..xlsx"},
        {"Import.xlsx", "Import.xlsx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.saved, WorkbookSaveName(c.chosen)) << c.chosen;
    }
}

TEST(WorkbookNames, ExportNameIsTheUnpaddedLocalTime) {
    // tm counts years from 1900 and months from 0, so tm_mon 2 is March and must appear as 3. The
    // parts 2026, 3, 4, 5, 6 and 7 are joined without leading zeros into 202634567.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    EXPECT_EQ("202634567.xls", DefaultExportName(t));
    // With two digits in each field the name reaches its full 14 digits, and month index 11
    // appears as 12.
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    EXPECT_EQ("20261231235958.xls", DefaultExportName(t));
}

TEST(ImportAddress, OnlyDeviceAddressesAreTaken) {
    // Blanks around the address are dropped, but a blank inside it, a leading zero, or a wrong
    // number of parts refuses it, as does a first part of 0 or one from 224 up. The no-break
    // spaces stand in literals of their own because a hex escape would otherwise take in the
    // digits that follow it.
    const struct {
        const char* text;
        const char* dotted;  // nullptr: refused
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"  10.0.0.7\t", "10.0.0.7"},
        {"\xC2\xA0"
         "127.6.0.1"
         "\xC2\xA0",
         "127.6.0.1"},  // no-break spaces of a pasted cell
        {"", nullptr},
        {"   ", nullptr},
        {"abc", nullptr},
        {"300.1.1.1", nullptr},
        {"10.0.0", nullptr},
        {"10.0.0.1.5", nullptr},
        {"10.0 .0.1", nullptr},
        {"010.0.0.1", nullptr},
        {"0.0.0.0", nullptr},
        {"0.1.2.3", nullptr},
        {"255.255.255.255", nullptr},  // never a broadcast probe
        {"224.0.0.1", nullptr},
        {"240.1.1.1", nullptr},
        {"::1", nullptr},
    };
    for (const auto& c : cases) {
        std::string dotted;
        const uint32_t ip = ParseImportAddress(c.text, &dotted);
        if (c.dotted == nullptr) {
            EXPECT_EQ(0u, ip) << c.text;
        } else {
            EXPECT_EQ(Ip(c.dotted), ip) << c.text;
            EXPECT_EQ(c.dotted, dotted) << c.text;
        }
    }
}

// The records are compared byte by byte, padding included, so the function has to clear the whole
// structure and not just set its fields. A field that is newly filled in there must be added to
// the expected record too.
TEST(ImportPlaceholder, CarriesAddressStateAndACutPassword) {
    // Longer than the field takes: 31 of the 40 characters are kept, and the zero byte after them
    // ends the string.
    const std::string longPwd(40, 'p');
    const TDevItem item = MakeImportPlaceholder(0x7F060001, longPwd);
    TDevItem expected;
    std::memset(&expected, 0, sizeof(expected));
    expected.dwIp = 0x7F060001;
    expected.wActState = DEV_ACT_OFFLINE;
    expected.dwPwdSaved = 1;
    std::memset(expected.szPwd, 'p', 31);
    EXPECT_EQ(0, std::memcmp(&expected, &item, sizeof(item)));
}

// ---------------------------------------------------------------- writer and reader

class WorkbookFileTest : public ::testing::Test {
protected:
    // Owns the temporary folder that Path builds names in. The tool's own spec.json and dump.json
    // land in the same folder, so test files need other names. Path does not create the file it
    // names.
    WorkbookTool tool_;
    std::string Path(const char* name) { return tool_.Dir().Add(name); }
};

TEST_F(WorkbookFileTest, WrittenTextsReadBackExactlyAsTextCells) {
    // Picked to tempt a writer into changing them: leading and trailing blanks, XML special
    // characters, a tab and a line break, and texts that a spreadsheet would take for a number, a
    // truth value or a formula. The last row's empty text must come back as a cell without a
    // value.
    const std::vector<std::vector<std::string>> rows = {
        {"No.", "IP", "设备名称", "MAC"},
        {"1", "127.0.0.1", "门口 camera  ", "02:4D:43:00:00:01"},
        {"007", "a & b <c> \"d\" 'e'", "  lead", "1E5"},
        {"TRUE", "=1+1", "tab\tand\nline", ""},
    };
    CWorkbookWriter book;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            ASSERT_TRUE(book.PutText(static_cast<int>(r + 1), static_cast<int>(c + 1), rows[r][c]));
        }
    }
    // Rows and columns count from 1, so row 0 and the column after the last allowed one are
    // refused. The used range checked further down shows that these attempts leave no trace.
    EXPECT_FALSE(book.PutText(0, 1, "x"));
    EXPECT_FALSE(book.PutText(1, CWorkbookWriter::kMaxCols + 1, "x"));
    // Has to follow the last PutText, since the widths come from the texts present, and precede
    // SaveAs, which puts them into the file.
    book.AutoFitColumns();
    const std::string path = Path("texts.xlsx");
    std::string error;
    ASSERT_TRUE(book.SaveAs(path, &error)) << error;

    Dump dump;
    ASSERT_TRUE(tool_.Read(path, &dump));
    EXPECT_EQ(QStringList{"Sheet1"}, dump.sheets);
    // Stops the test on a wrong row count, because the loop below indexes the dumped rows by the
    // written ones.
    ASSERT_EQ(rows.size(), dump.rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            EXPECT_EQ(QString::fromStdString(rows[r][c]), dump.rows[r][c]) << r << "," << c;
            // Texts that look like numbers, truth values or formulas stay texts.
            EXPECT_EQ(rows[r][c].empty() ? '-' : 's', dump.kinds[r][c]) << r << "," << c;
        }
    }
    // "@" is the spreadsheet format for plain text. The list has a single entry for the fifteen
    // filled cells, so they all share that format.
    EXPECT_EQ(QStringList{"@"}, dump.formats);
    // Auto-fit: each column as wide as its longest text (the file keeps the width with the
    // cell padding added), the wide characters counted twice.
    EXPECT_NEAR(CWorkbookWriter::FitWidth("02:4D:43:00:00:01"), dump.widths[4], 1.0);
    // The tolerance of 1.0 leaves room for the cell padding that is added to the width in the
    // file.
    EXPECT_NEAR(CWorkbookWriter::FitWidth("门口 camera  "), dump.widths[3], 1.0);
    EXPECT_LT(dump.widths[1], dump.widths[3]);
    // Two wide characters count as four, against two for "ab".
    EXPECT_GT(CWorkbookWriter::FitWidth("门口"), CWorkbookWriter::FitWidth("ab"));

    // The program reads its own workbook the same way.
    CWorkbookReader reader;
    // The second argument is the number of columns whose texts are kept; all four are needed for
    // the comparison below.
    ASSERT_TRUE(reader.Open(path, 4));
    EXPECT_EQ(4, reader.UsedRows());
    EXPECT_EQ(4, reader.UsedColumns());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            EXPECT_EQ(rows[r][c], reader.Text(static_cast<int>(r + 1), static_cast<int>(c + 1)));
        }
    }
}

TEST_F(WorkbookFileTest, SaveReplacesAFileOnlyWhenComplete) {
    CWorkbookWriter book;
    book.PutText(1, 1, "new");
    const std::string path = Path("kept.xlsx");
    // Not a workbook at all, so a successful read afterwards proves that the old content was
    // replaced as a whole.
    testsupport::WriteFileBytes(path, "old bytes");
    std::string error;
    ASSERT_TRUE(book.SaveAs(path, &error)) << error;
    Dump dump;
    ASSERT_TRUE(tool_.Read(path, &dump));
    EXPECT_EQ(QString("new"), dump.rows.at(0).at(0));

    // A folder that is not there: nothing written, a reason given.
    error.clear();
    // The error text was emptied just before, so a reason found in it now must come from this
    // call.
    EXPECT_FALSE(book.SaveAs(Path("missing/list.xlsx"), &error));
    EXPECT_FALSE(error.empty());
    // A text longer than a cell may hold: the existing file stays, no temporary file is left.
    CWorkbookWriter tooLong;
    // A spreadsheet cell holds at most 32767 characters. The refusal is looked for at SaveAs,
    // which must fail before it touches the file already at that path.
    tooLong.PutText(1, 1, std::string(40000, 'x'));
    EXPECT_FALSE(tooLong.SaveAs(path, &error));
    ASSERT_TRUE(tool_.Read(path, &dump));
    EXPECT_EQ(QString("new"), dump.rows.at(0).at(0));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(tool_.Dir().Path())) {
        ++files;
    }
    // Folders would be counted as well, so this also shows that the failed save did not create
    // "missing".
    EXPECT_EQ(2u, files);  // kept.xlsx and the tool's dump
}

TEST_F(WorkbookFileTest, ReaderShowsCellsOfTheActiveSheetAsTheirTexts) {
    const std::string path = Path("kinds.xlsx");
    // Each cell is given as row, column, value, and the closing 1 makes the second sheet active,
    // counting from 0. The first sheet's text at (1, 1) would show up below if the reader simply
    // took the first sheet.
    tool_.Write(path,
                {Sheet{"First", {{1, 1, std::string("not this sheet")}}},
                 Sheet{"Devices",
                       {{3, 1, std::string("127.0.0.9")},
                        {3, 2, 12345678LL},
                        {4, 1, 1.5},
                        {4, 2, true},
                        {5, 2, std::string("汉字 pwd ")},
                        {9, 5, NoValue{}}}}},
                1);
    CWorkbookReader reader;
    // Only two columns are kept, yet the cell at (9, 5), which has no value, still has to count
    // towards the used range: nine rows and five columns.
    ASSERT_TRUE(reader.Open(path, 2));
    // The used range is counted from row 1: its last row and column.
    EXPECT_EQ(9, reader.UsedRows());
    EXPECT_EQ(5, reader.UsedColumns());
    EXPECT_EQ("127.0.0.9", reader.Text(3, 1));
    EXPECT_EQ("12345678", reader.Text(3, 2));
    EXPECT_EQ("1.5", reader.Text(4, 1));
    EXPECT_EQ("TRUE", reader.Text(4, 2));
    EXPECT_EQ("汉字 pwd ", reader.Text(5, 2));
    EXPECT_EQ("", reader.Text(1, 1));  // no cell there on the active sheet
    EXPECT_EQ("", reader.Text(9, 5));  // beyond the kept columns
    // A row exists once it has a cell, even one without a value and past the kept columns. Row 8
    // lies inside the used range but has no cell, so callers can tell a gap from an empty row.
    EXPECT_TRUE(reader.HasRow(9));
    EXPECT_FALSE(reader.HasRow(8));
}

TEST_F(WorkbookFileTest, FilesThatAreNoWorkbookAreRefusedWithTheirReason) {
    const std::string good = Path("good.xlsx");
    tool_.WriteRows(good, {{"IP", "Password"}, {"127.0.0.1", "pw"}});
    // The bytes of a good workbook, taken so that the cut file below differs from it in nothing
    // but its length.
    const std::string bytes = testsupport::ReadFileBytes(good);

    const std::string text = tool_.Dir().Write("list.xls", "IP,Password\n127.0.0.1,pw\n");
    const std::string legacy = Path("old.xls");
    // Only the leading signature marks the old format; the zeros pad the file to 512 bytes. The
    // reader must report this kind separately from other files that are no zip archive.
    testsupport::WriteFileBytes(
        legacy, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    const std::string cut = Path("cut.xlsx");
    // A zip archive keeps its central directory at the end, so the first half alone starts like an
    // archive but can no longer be opened as one.
    testsupport::WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2));
    const std::string empty = Path("empty.xlsx");
    testsupport::WriteFileBytes(empty, "");
    // A zip archive, but not of a workbook.
    const std::string zip = Path("other.xlsx");
    {
        CWorkbookWriter book;  // an .xlsx whose sheet part is then damaged in place
        book.PutText(1, 1, "x");
        std::string error;
        ASSERT_TRUE(book.SaveAs(zip, &error));
        std::string damaged = testsupport::ReadFileBytes(zip);
        const size_t at = damaged.find("xl/workbook.xml");
        // Without this check, a name that is not found would leave the archive undamaged and the
        // case below would test a good workbook.
        ASSERT_NE(std::string::npos, at);
        // Every local and central name of the part changes, so the archive has no workbook.
        for (size_t p = damaged.find("xl/workbook.xml"); p != std::string::npos;
             p = damaged.find("xl/workbook.xml", p)) {
            // The new name has the same 15 bytes, so the offsets and lengths stored in the archive
            // stay valid and it still opens as a zip. The search can resume at the same position
            // because the changed name no longer matches.
            damaged.replace(p, 15, "xl/workbook.xmz");
        }
        testsupport::WriteFileBytes(zip, damaged);
    }
    const std::string pipe = Path("pipe.xlsx");  // would keep a reading waiting for a writer
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    using E = CWorkbookReader::OpenError;
    // A file that is there but empty counts as no zip archive, not as missing, and the renamed
    // part gets past the zip check to fail as no workbook.
    const struct {
        std::string path;
        E error;
    } cases[] = {
        {Path("absent.xlsx"), E::Missing},
        {text, E::NotZip},
        {legacy, E::LegacyXls},
        {cut, E::NotZip},
        {empty, E::NotZip},
        {zip, E::NotWorkbook},
    };
    for (const auto& c : cases) {
        CWorkbookReader reader;
        EXPECT_FALSE(reader.Open(c.path, 2)) << c.path;
        EXPECT_EQ(c.error, reader.LastError()) << c.path << ": " << reader.LastErrorText();
        // A failed Open must leave no rows behind, so code that goes through the used rows finds
        // nothing to read.
        EXPECT_EQ(0, reader.UsedRows());
    }
    // The uncut file opens, so the refusals above come from the damage and not from the way the
    // tool writes workbooks.
    CWorkbookReader reader;
    EXPECT_TRUE(reader.Open(good, 2)) << reader.LastErrorText();
}

// ---------------------------------------------------------------- import plan

TEST_F(WorkbookFileTest, ImportPlanTakesEveryUsedRowAndReportsWhatItSkips) {
    const std::string path = Path("import.xlsx");
    // Row 1 has a valid address on purpose: it would turn up in the plan if captions were read.
    // Row 6 repeats row 2 with another password, and the first one wins. Row 7 is passed over
    // without a report, and the gap from row 9 to 19 does not end the reading, since row 21 is
    // still taken.
    tool_.Write(path, {Sheet{"Sheet1",
                             {
                                 {1, 1, std::string("127.6.0.99")},  // captions are not read
                                 {1, 2, std::string("header")},
                                 {2, 1, std::string("127.6.0.1")},
                                 {2, 2, std::string("pw-one")},
                                 {3, 1, std::string(" 127.6.0.2 ")},
                                 {3, 2, 4711LL},
                                 {4, 1, std::string("not an address")},
                                 {4, 2, std::string("x")},
                                 {5, 2, std::string("orphan password")},
                                 {6, 1, std::string("127.6.0.1")},
                                 {6, 2, std::string("pw-later")},
                                 {7, 1, NoValue{}},  // a used row with nothing in it
                                 {8, 1, std::string("127.6.0.3")},
                                 {20, 1, std::string("255.255.255.255")},
                                 {21, 1, std::string("127.6.0.4")},
                             }}});
    CWorkbookReader sheet;
    ASSERT_TRUE(sheet.Open(path, 2));
    const TImportPlan plan = PlanImport(sheet);
    // The addresses keep the order of the sheet, without the blanks that row 3 has around its
    // address.
    EXPECT_EQ((std::vector<std::string>{"127.6.0.1", "127.6.0.2", "127.6.0.3", "127.6.0.4"}),
              plan.addresses);
    ASSERT_EQ(4u, plan.placeholders.size());
    // The number 4711 is taken as its text. A row without a password gives an empty one, and its
    // placeholder is still marked as having a saved password.
    const char* passwords[] = {"pw-one", "4711", "", ""};
    for (size_t i = 0; i < plan.placeholders.size(); ++i) {
        const TDevItem& item = plan.placeholders[i];
        EXPECT_EQ(Ip(plan.addresses[i].c_str()), item.dwIp);
        EXPECT_EQ(1, item.dwPwdSaved);
        EXPECT_EQ(DEV_ACT_OFFLINE, item.wActState);
        EXPECT_STREQ(passwords[i], item.szPwd);
    }
    ASSERT_EQ(4u, plan.skipped.size());
    // The reported row is the one in the sheet, counted from 1 with the caption row included. For
    // a row without an address the text stays empty, so the orphan password is not carried into
    // the report.
    const struct {
        int row;
        ImportSkip why;
        const char* text;
    } skipped[] = {{4, ImportSkip::BadAddress, "not an address"},
                   {5, ImportSkip::NoAddress, ""},
                   {6, ImportSkip::Duplicate, "127.6.0.1"},
                   {20, ImportSkip::BadAddress, "255.255.255.255"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(skipped[i].row, plan.skipped[i].row);
        EXPECT_EQ(skipped[i].why, plan.skipped[i].why);
        EXPECT_EQ(skipped[i].text, plan.skipped[i].text);
    }

    // The first text is the pattern for a row, the next three are the reasons for no address, a
    // bad address and a duplicate, and the last counts the rest. With a limit of 2, the four
    // skipped rows give two lines and "2 more."; an empty list gives an empty text, without a
    // count.
    TSkipTexts texts{"Row %d (%s): %s", "none", "bad", "twice", "%d more."};
    EXPECT_EQ("Row 4 (not an address): bad\nRow 5 (): none\n2 more.\n",
              DescribeSkipped(plan.skipped, 2, texts));
    EXPECT_EQ("", DescribeSkipped({}, 2, texts));
    // A long cell is cut on a character boundary.
    const std::string longText = std::string(39, 'a') + "汉字";
    EXPECT_EQ("Row 3 (" + std::string(39, 'a') + "...): bad\n",
              DescribeSkipped({{3, ImportSkip::BadAddress, longText}}, 2, texts));
}

// "IP" is no address and would be reported as a bad one if row 1 were read, so the empty skip list
// shows that the caption row is left out.
TEST_F(WorkbookFileTest, AHeaderOnlyWorkbookPlansNothing) {
    const std::string path = Path("header.xlsx");
    tool_.WriteRows(path, {{"IP", "Password"}});
    CWorkbookReader sheet;
    ASSERT_TRUE(sheet.Open(path, 2));
    const TImportPlan plan = PlanImport(sheet);
    EXPECT_TRUE(plan.placeholders.empty());
    EXPECT_TRUE(plan.skipped.empty());
}

}  // namespace
