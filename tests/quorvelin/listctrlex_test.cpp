// The device list control: the plain drawing decisions (row colours, progress percent, version
// tooltip, scroll bars) and the control itself offscreen (column map, sorting through the
// owner's comparison, row colours and tooltip from the language table, the progress cell as
// drawn, the timers).
#include "listctrlex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "langxml.h"
#include "listctrl_decisions.h"
#include "public.h"
#include "public_lang_fixture.h"
#include "qt_app_fixture.h"
#include "support/temp_dir.h"

namespace {

// ---------------------------------------------------------------- plain decisions

TEST(ListDecisions, RowColours) {
    struct Case {
        const char* name;
        bool firstSelected;
        bool hasState;
        const char* state;
        const char* notActivated;
        uint32_t text;
        CellBack back;
    };
    const Case cases[] = {
        {"current language's text -> red", false, true, "Inactive", "Inactive", kListClrRed,
         CellBack::White},
        {"another language's text -> black", false, true, "未激活", "Inactive", kListClrBlack,
         CellBack::White},
        {"activated -> black", false, true, "Active", "Inactive", kListClrBlack, CellBack::White},
        {"no state column -> black", false, false, "Inactive", "Inactive", kListClrBlack,
         CellBack::White},
        {"first selected row wins over red", true, true, "Inactive", "Inactive", kListClrWhite,
         CellBack::Highlight},
        {"no language text: an empty cell stays black", false, true, "", "", kListClrBlack,
         CellBack::White},
    };
    for (const Case& c : cases) {
        const CellColors colors =
            DecideCellColors(c.firstSelected, c.hasState, c.state, c.notActivated);
        EXPECT_EQ(c.text, colors.clrText) << c.name;
        EXPECT_EQ(c.back, colors.back) << c.name;
    }
}

TEST(ListDecisions, ProgressPercent) {
    struct Case {
        const char* text;
        bool progress;
        int percent;
    };
    const Case cases[] = {
        {"45%", true, 45},  {"100%", true, 100}, {"upgrading 7%", true, 7},
        {"12.5%", true, 2},  // only the last four characters count: "2.5%"
        {"%", true, 0},     {"fail%", true, 0},  {"0%", true, 0},
        {"45", false, 45},  {"", false, 0},      {"%%7%", true, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.progress, IsProgressText(c.text)) << c.text;
        EXPECT_EQ(c.percent, ParseProgressPercent(c.text)) << c.text;
    }
}

TEST(ListDecisions, ProgressFillStaysInsideTheBar) {
    EXPECT_EQ(45, ProgressFillWidth(45, 100));
    EXPECT_EQ(100, ProgressFillWidth(100, 100));
    EXPECT_EQ(33, ProgressFillWidth(50, 66));
    EXPECT_EQ(4, ProgressFillWidth(7, 50));  // 3.5 rounds to 4
    EXPECT_EQ(80, ProgressFillWidth(999, 80));
    EXPECT_EQ(0, ProgressFillWidth(-5, 80));
    EXPECT_EQ(0, ProgressFillWidth(50, -3));
}

TEST(ListDecisions, VersionTip) {
    struct Case {
        int sortType;
        const char* text;
        bool tip;
    };
    const Case cases[] = {
        {7, "7.1.2.3", true},  {7, "7.10.0", true}, {7, "17.1", false},
        {7, "7.2.1.0", false}, {7, "", false},      {2, "7.1.2.3", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tip, ShowsVersionTip(c.sortType, c.text)) << c.sortType << " " << c.text;
    }
}

TEST(ListDecisions, ScrollBars) {
    EXPECT_FALSE(ScrollBarShown(9, 10));  // ten rows on a page of ten fit
    EXPECT_TRUE(ScrollBarShown(10, 10));
    EXPECT_FALSE(ScrollBarShown(-1, 10));  // empty
    EXPECT_EQ(1, ScrollLineStep(0));
    EXPECT_EQ(1, ScrollLineStep(39));  // 39 / 20 = 1, below 2
    EXPECT_EQ(2, ScrollLineStep(40));
    EXPECT_EQ(25, ScrollLineStep(500));
}

// ---------------------------------------------------------------- the control

class ListCtrlTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        // English texts are current; the Chinese ones exist only as another language.
        UsePublicLanguage(dir_,
                          "<noactived>Inactive</noactived><actived>Active</actived>"
                          "<vertip>Old firmware</vertip>");
        ASSERT_EQ("Inactive", g_langPublic.GetText("noactived"));

        list_ = std::make_unique<CListCtrlEx>();
        list_->resize(600, 300);
        // Logical columns 0..3: number, version, result (progress), state; column 2 hidden.
        list_->m_arrColMap.assign(5, -1);
        list_->AddShownColumn(0, "No.", 50);
        list_->AddShownColumn(1, "Version", 120);
        list_->AddShownColumn(3, "State", 100);
        list_->AddShownColumn(4, "Result", 150);
        list_->m_arrSortType[1] = kVersionSortType;  // shown column 1 is the version column
        list_->m_nStateCol = 3;
        list_->m_nProgressCol = 4;
    }

    void TearDown() override {
        list_.reset();
        SetAppDirA("");
        QtAppTest::TearDown();
    }

    // Appends a row with the given texts for logical columns 0, 1, 3 and 4 and item data.
    void AddRow(int data, const char* version, const char* state, const char* result) {
        const int row = list_->InsertEmptyRow(list_->GetItemCount());
        list_->SetCellText(0, row, QString::number(data));
        list_->SetCellText(1, row, version);
        list_->SetCellText(3, row, state);
        list_->SetCellText(4, row, result);
        list_->SetItemData(row, data);
    }

    std::vector<int> RowData() const {
        std::vector<int> data;
        for (int row = 0; row < list_->GetItemCount(); ++row) {
            data.push_back(list_->GetItemData(row));
        }
        return data;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<CListCtrlEx> list_;
};

TEST_F(ListCtrlTest, HiddenLogicalColumnIsNeitherWrittenNorRead) {
    AddRow(0, "7.1.0.0", "Active", "");
    EXPECT_EQ(-1, list_->ShownColumnOf(2));
    list_->SetCellText(2, 0, "hidden");
    EXPECT_EQ("", list_->GetCellText(2, 0));
    for (int col = 0; col < list_->GetColumnCount(); ++col) {
        EXPECT_NE("hidden", list_->GetItemText(0, col));
    }
    EXPECT_EQ("7.1.0.0", list_->GetCellText(1, 0));
    EXPECT_EQ(-1, list_->GetItemData(5));  // no such row

    list_->ResetColumns();
    EXPECT_EQ(0, list_->GetColumnCount());
    EXPECT_TRUE(list_->m_arrSortType.empty());
    EXPECT_EQ(std::vector<int>(5, -1), list_->m_arrColMap);
    EXPECT_EQ("", list_->GetCellText(1, 0));
}

TEST_F(ListCtrlTest, RowColoursFollowTheCurrentLanguage) {
    AddRow(0, "7.1", "Inactive", "");
    AddRow(1, "7.1", "未激活", "");  // the Chinese text, not the current language's
    AddRow(2, "7.1", "Active", "");
    EXPECT_EQ(kListClrRed, list_->CellColorsAt(0).clrText);
    EXPECT_EQ(kListClrBlack, list_->CellColorsAt(1).clrText);
    EXPECT_EQ(kListClrBlack, list_->CellColorsAt(2).clrText);

    // Only the first selected row gets the selection colours.
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->selectRow(2);
    list_->selectRow(0);
    EXPECT_EQ(0, list_->GetFirstSelectedRow());
    EXPECT_EQ(CellBack::Highlight, list_->CellColorsAt(0).back);
    EXPECT_EQ(kListClrWhite, list_->CellColorsAt(0).clrText);
    EXPECT_EQ(CellBack::White, list_->CellColorsAt(2).back);

    // Without a state column nothing is red.
    list_->m_nStateCol = -1;
    list_->clearSelection();
    EXPECT_EQ(kListClrBlack, list_->CellColorsAt(0).clrText);
}

TEST_F(ListCtrlTest, VersionTooltip) {
    AddRow(0, "7.1.2.3", "Active", "");
    AddRow(1, "17.1", "Active", "");
    EXPECT_EQ("Old firmware", list_->ToolTipTextAt(0, 1));
    EXPECT_EQ("", list_->ToolTipTextAt(1, 1));
    EXPECT_EQ("", list_->ToolTipTextAt(0, 0));  // not the version column
    EXPECT_EQ("", list_->ToolTipTextAt(0, 9));  // no such column
    EXPECT_EQ("", list_->ToolTipTextAt(7, 1));  // no such row
}

TEST_F(ListCtrlTest, SortUsesOwnersComparisonAndInvertsDescending) {
    struct Seen {
        std::vector<int> columns;
    } seen;
    for (const int data : {3, 1, 2}) {
        AddRow(data, "", "", "");
    }
    list_->SetCompareFunc(
        [](intptr_t a, intptr_t b, int col, void* user) {
            static_cast<Seen*>(user)->columns.push_back(col);
            return static_cast<int>(a - b);
        },
        &seen);
    list_->EnableMarkSortedColumn(true);
    list_->Sort(1, true);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), RowData());
    ASSERT_FALSE(seen.columns.empty());
    EXPECT_EQ(1, seen.columns.front());
    // Texts move with their rows.
    EXPECT_EQ("1", list_->GetCellText(0, 0));

    list_->Sort(1, false);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), RowData());

    // A new row at the end goes to its place on the next sort.
    AddRow(0, "", "", "");
    list_->SortNow();
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), RowData());

    // Without a callback every pair compares equal and the order stays.
    list_->SetCompareFunc(nullptr, nullptr);
    list_->Sort(0, true);
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), RowData());
}

TEST_F(ListCtrlTest, SelectionFollowsItsRowThroughASort) {
    for (const int data : {2, 0, 1}) {
        AddRow(data, "", "", "");
    }
    list_->SetCompareFunc(
        [](intptr_t a, intptr_t b, int, void*) { return static_cast<int>(a - b); }, nullptr);
    list_->SelectRow(0);  // item data 2
    list_->Sort(0, true);
    EXPECT_EQ(2, list_->GetFirstSelectedRow());
    EXPECT_EQ(2, list_->GetItemData(list_->GetFirstSelectedRow()));
}

TEST_F(ListCtrlTest, SortTimerSortsOnce) {
    for (const int data : {2, 0, 1}) {
        AddRow(data, "", "", "");
    }
    list_->SetCompareFunc(
        [](intptr_t a, intptr_t b, int, void*) { return static_cast<int>(a - b); }, nullptr);
    list_->Sort(0, true);
    AddRow(-1, "", "", "");
    ASSERT_TRUE(list_->SetTimer(CListCtrlEx::kTimerSort, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list_->GetItemData(0) == -1; }));
    // The timer killed itself.
    EXPECT_FALSE(list_->KillTimer(CListCtrlEx::kTimerSort));
}

TEST_F(ListCtrlTest, ProgressCellIsDrawnAsABar) {
    AddRow(0, "", "Active", "50%");
    AddRow(1, "", "Active", "done");
    EXPECT_TRUE(list_->IsProgressCell(0, 3));
    EXPECT_FALSE(list_->IsProgressCell(1, 3));  // no "%"
    EXPECT_FALSE(list_->IsProgressCell(0, 2));  // not the progress column
    list_->m_clrProgress = RGB(0, 200, 0);
    list_->m_clrProgressRest = RGB(200, 0, 200);
    list_->setColumnWidth(3, 200);
    list_->verticalHeader()->setDefaultSectionSize(30);
    list_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));

    const QRect cell = list_->visualRect(list_->model()->index(0, 3));
    const QImage image = list_->viewport()->grab().toImage();
    // Inside the frame (2+2 pixels in from the sides, 1+2 from the top), away from the text.
    const int y = cell.top() + 4;
    EXPECT_EQ(QColor(0, 200, 0), image.pixelColor(cell.left() + 6, y));
    EXPECT_EQ(QColor(200, 0, 200), image.pixelColor(cell.right() - 6, y));
    // The frame is drawn in the accent colour.
    EXPECT_EQ(ColorFromRef(g_clrAccent), image.pixelColor(cell.left() + 2, cell.center().y()));

    const QRect plain = list_->visualRect(list_->model()->index(1, 3));
    EXPECT_NE(QColor(0, 200, 0), image.pixelColor(plain.left() + 6, plain.top() + 4));
}

TEST_F(ListCtrlTest, ScrollBarsFollowTheContent) {
    list_->CreateScrollBars();
    list_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    AddRow(0, "", "", "");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff; }));
    for (int i = 1; i < 200; ++i) {
        AddRow(i, "", "", "");
    }
    // The refresh after insertion runs on the control's own timer.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return list_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; }));
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, list_->horizontalScrollBarPolicy());
    list_->DeleteAllItems();
    list_->RefreshScrollBars();
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, list_->verticalScrollBarPolicy());
}

TEST_F(ListCtrlTest, ScrollBarsAreRightWhileTheListKeepsFilling) {
    list_->resize(300, 120);
    list_->CreateScrollBars();
    list_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    // A row arrives at every turn of the event loop: the refresh follows the first insertion of
    // the run instead of waiting for rows to stop coming.
    int rows = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        AddRow(rows, "", "", "");
        ++rows;
        return list_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    }));
}

TEST_F(ListCtrlTest, RowOfItemDataFollowsSortsInsertionsAndRemovals) {
    for (const int data : {4, 0, 3, 1, 2}) {
        AddRow(data, "", "", "");
    }
    list_->SetCompareFunc(
        [](intptr_t a, intptr_t b, int, void*) { return static_cast<int>(a - b); }, nullptr);
    const auto expectRows = [&] {
        for (int row = 0; row < list_->GetItemCount(); ++row) {
            EXPECT_EQ(row, list_->FindRowByData(list_->GetItemData(row))) << "row " << row;
        }
    };
    expectRows();
    list_->Sort(0, false);
    expectRows();
    list_->InsertEmptyRow(2);  // item data 0 now appears twice: the first row counts
    EXPECT_EQ(2, list_->FindRowByData(0));
    list_->DeleteItem(2);
    expectRows();
    list_->SetItemData(0, 1000000);  // far beyond the rows: found by a walk
    EXPECT_EQ(0, list_->FindRowByData(1000000));
    EXPECT_EQ(-1, list_->FindRowByData(4));
    EXPECT_EQ(-1, list_->FindRowByData(-7));
    list_->DeleteAllItems();
    EXPECT_EQ(-1, list_->FindRowByData(0));
}

// Rows added in order end where appending them and sorting again puts them: for a few rows and
// many, into a list in order and into one whose sort column was rewritten, in both directions.
TEST_F(ListCtrlTest, RowsAddedInOrderGoWhereASortPutsThem) {
    struct Case {
        const char* name;
        int existing;
        int added;
        bool ascending;
        bool rewriteSortColumn;
    } cases[] = {
        {"one row into an empty list", 0, 1, true, false},
        {"a few rows, ascending", 40, 3, true, false},
        {"a few rows, descending", 40, 5, false, false},
        {"many rows", 40, 60, true, false},
        {"many rows, descending", 40, 60, false, false},
        {"after the sort column was rewritten", 40, 2, true, true},
    };
    // Keys with many equal values, so the order among equals is checked too.
    const auto compare = [](intptr_t a, intptr_t b, int, void*) {
        return static_cast<int>((a * 37) % 11) - static_cast<int>((b * 37) % 11);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_->DeleteAllItems();
        CListCtrlEx reference;
        reference.m_arrColMap.assign(5, -1);
        reference.AddShownColumn(0, "No.", 50);
        reference.AddShownColumn(1, "Version", 50);
        for (CListCtrlEx* list : {list_.get(), &reference}) {
            list->SetCompareFunc(compare, nullptr);
            list->EnableMarkSortedColumn(true);
            for (int i = 0; i < c.existing; ++i) {
                const int row = list->InsertEmptyRow(list->GetItemCount());
                list->SetItemData(row, i);
            }
            list->Sort(1, c.ascending);
            if (c.rewriteSortColumn) {
                // A row whose sort field changed stays where it is until the next sort.
                list->SetItemData(0, 1010);
                list->SetItemText(0, 1, "changed");
            }
        }
        std::vector<CListCtrlEx::TListRow> rows;
        for (int i = 0; i < c.added; ++i) {
            CListCtrlEx::TListRow row;
            row.data = 500 + i;
            row.cells = {QString::number(500 + i)};
            rows.push_back(row);
            const int at = reference.InsertEmptyRow(reference.GetItemCount());
            reference.SetItemData(at, 500 + i);
            reference.SetCellText(0, at, QString::number(500 + i));
        }
        reference.SortNow();
        list_->InsertRowsInOrder(std::move(rows));
        ASSERT_EQ(reference.GetItemCount(), list_->GetItemCount());
        for (int row = 0; row < list_->GetItemCount(); ++row) {
            EXPECT_EQ(reference.GetItemData(row), list_->GetItemData(row)) << "row " << row;
            EXPECT_EQ(reference.GetCellText(0, row), list_->GetCellText(0, row)) << "row " << row;
        }
        EXPECT_TRUE(list_->RowsInOrder());
    }
}

TEST_F(ListCtrlTest, CheckBoxes) {
    list_->SetCheckBoxes(true);
    AddRow(0, "", "", "");
    AddRow(1, "", "", "");
    list_->SetCheck(1, true);
    EXPECT_FALSE(list_->GetCheck(0));
    EXPECT_TRUE(list_->GetCheck(1));
    EXPECT_EQ(Qt::Checked, list_->model()->index(1, 0).data(Qt::CheckStateRole).toInt());
    EXPECT_FALSE(list_->GetCheck(9));
}

}  // namespace
