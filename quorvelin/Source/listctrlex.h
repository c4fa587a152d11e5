#pragma once
// The report-style list of devices used by the main window and the batch pages: a table whose
// logical columns (the fixed numbers the code writes to) map onto the columns actually shown,
// with a sort type per shown column and an owner-supplied comparison, row colours by activation
// state, an in-cell progress bar for one column and a tooltip for version texts.
//
// Every row carries an item data value: the index of its device in the owner's device array.
// The control is touched on the UI thread only.
#include <QString>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colorref.h"
#include "listctrl_decisions.h"
#include "quorvelinapp.h"

class CListModel;
class CListTimerTarget;

class CListCtrlEx : public QTableView {
public:
    // Owner's comparison of two rows by their item data, for the given shown column: negative,
    // zero or positive as for an ascending order.
    using CompareFunc = int (*)(intptr_t data1, intptr_t data2, int shownCol, void* user);

    // Timers of the control: 1 refreshes the scroll bars after rows were inserted, 2 sorts the
    // rows by the current sort column.
    static constexpr uint32_t kTimerScrollBars = 1;
    static constexpr uint32_t kTimerSort = 2;
    static constexpr int kScrollBarDelayMs = 100;

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;
    CListCtrlEx(const CListCtrlEx&) = delete;
    CListCtrlEx& operator=(const CListCtrlEx&) = delete;

    // ---- columns ----
    // Hides every logical column, deletes every shown column and empties the sort types; no
    // column is sorted or marked afterwards.
    void ResetColumns();
    // Column set-up step for one logical column to show, in display order: the next shown index
    // goes into m_arrColMap, the logical number (its sort type) into m_arrSortType, and the
    // column is inserted. m_arrColMap must already be sized (all -1). Returns the shown index,
    // -1 for a logical column outside m_arrColMap.
    int AddShownColumn(int logicalCol, const QString& caption, int width);
    // Inserts a shown column at the given position; returns its index.
    int InsertColumn(int shownCol, const QString& caption, int width);
    int GetColumnCount() const;
    // Shown index of a logical column, -1 when it is hidden or outside the map.
    int ShownColumnOf(int logicalCol) const;

    // ---- rows and cells ----
    // A row filled before it is inserted: its texts by logical column (hidden or missing columns
    // stay empty) and its item data.
    struct TListRow {
        std::vector<QString> cells;
        intptr_t data = 0;
    };

    int GetItemCount() const;
    // Inserts a row with empty cells at row (clamped to the end) and starts the scroll-bar
    // refresh timer. Returns the row.
    int InsertEmptyRow(int row);
    // Inserts filled rows at row (clamped to the end) in one step and starts the scroll-bar
    // refresh timer. Returns the first row.
    int InsertRows(int row, std::vector<TListRow> rows);
    // Adds filled rows where the current sort puts them, as appending them and sorting again
    // would: each goes to its place while the rows are known to be in order and few come, else
    // they are appended and the list is sorted once. Without a current sort column they are
    // appended.
    void InsertRowsInOrder(std::vector<TListRow> rows);
    bool DeleteItem(int row);
    void DeleteAllItems();
    // Writes a cell by logical column; nothing happens for a hidden column. A logical column
    // outside m_arrColMap is a programming error: it asserts in debug builds and is ignored.
    void SetCellText(int logicalCol, int row, const QString& text);
    // Reads a cell by logical column; empty for a hidden column (same rule as SetCellText).
    QString GetCellText(int logicalCol, int row) const;
    // The same by shown column.
    void SetItemText(int row, int shownCol, const QString& text);
    QString GetItemText(int row, int shownCol) const;
    // Item data of a row; -1 when there is no such row.
    int GetItemData(int row) const;
    bool SetItemData(int row, intptr_t data);
    // The first row whose item data equals data, -1 when none. A map from item data to row
    // answers it; the map is rebuilt on the first look-up after rows moved.
    int FindRowByData(intptr_t data) const;

    // Check boxes in the first column (batch lists).
    void SetCheckBoxes(bool bOn);
    bool GetCheck(int row) const;
    void SetCheck(int row, bool bChecked);

    // Dragging rows out of the list: with a handler, pressing on selected rows and moving the
    // mouse calls it (the owner starts the drag with its own data); without one (the default)
    // rows cannot be dragged.
    void SetBeginDragHandler(std::function<void()> handler);

    // Lowest selected row, -1 when none is selected.
    int GetFirstSelectedRow() const;
    // Every selected row, top to bottom.
    std::vector<int> GetSelectedRows() const;
    void SelectRow(int row);

    // ---- sorting ----
    // Marks the sorted column in the header (and lets a header click sort).
    void EnableMarkSortedColumn(bool bMark);
    // Sorts by a shown column in the given direction and remembers both.
    void Sort(int shownCol, bool bAscending);
    // Re-sorts by the current sort column when the list marks it and one is set.
    void SortNow();
    // Whether the rows are known to be in the order of the current sort: true after a sort
    // until a row is placed other than in order or a cell of the sort column is rewritten.
    bool RowsInOrder() const { return m_bRowsInOrder; }
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsAscending() const { return m_bAscending; }
    void SetCompareFunc(CompareFunc pfn, void* user) {
        m_pfnCompare = pfn;
        m_pCompareUser = user;
    }
    // The comparison hook used by the sort: the owner's comparison, 0 without one.
    virtual int OnCompareItems(intptr_t data1, intptr_t data2, int shownCol);

    // ---- drawing ----
    // Cleared by the device map while it rewrites rows. The view is double buffered, so a rewrite
    // never shows an erased background: the flag is only kept. Rewritten cells are repainted
    // together at the next turn of the event loop, and only they.
    void SetEraseBkgnd(bool bErase);
    bool GetEraseBkgnd() const { return m_bEraseBkgnd != 0; }
    // Colours of the cells of a row (see DecideCellColors).
    CellColors CellColorsAt(int row) const;
    // Whether the cell at (row, shown column) is drawn as a progress bar.
    bool IsProgressCell(int row, int shownCol) const;
    // The tooltip text for the cell at (row, shown column): the "vertip" text over a version
    // cell that begins with "7.1", else empty (no tip).
    QString ToolTipTextAt(int row, int shownCol) const;

    // Lets the scroll bars follow the content: each shows only while its content does not fit.
    void CreateScrollBars();
    void RefreshScrollBars();

    // ---- timers ----
    bool SetTimer(uint32_t id, int ms);
    bool KillTimer(uint32_t id);
    virtual void OnTimer(uint32_t id);

    // Members the owners set up (sort types and column map) or switch (tooltip, progress and
    // state columns, progress colours).
    std::vector<int> m_arrSortType;  // per shown column: its logical column number
    std::vector<int> m_arrColMap;    // per logical column: shown index or -1
    int m_nHoverSubItem = -1;
    int m_nHoverItem = -1;
    int m_bToolTip = 1;
    int m_nProgressCol = -1;
    int m_nStateCol = -1;
    COLORREF m_clrText;
    COLORREF m_clrBack;
    COLORREF m_clrSelBack;
    COLORREF m_clrProgress;
    COLORREF m_clrProgressRest;

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    friend class CListCellDelegate;
    CellColors ColorsForRow(int row, int firstSelected, const std::string& notActivatedText) const;
    // Sorts the rows; the first sortedRows rows are already in order, so only the others are
    // sorted and then merged in (0: a full sort).
    void SortRows(int shownCol, bool bAscending, int sortedRows = 0);
    // Whether row a goes before row b in the sort by shownCol.
    bool RowBefore(intptr_t dataA, intptr_t dataB, int shownCol, bool bAscending);
    int InsertRowsAt(int row, std::vector<TListRow> rows);
    void StartScrollBarTimer();
    void RowsMoved();
    void OnHeaderClicked(int shownCol);

    std::unique_ptr<CListModel> m_pModel;
    std::function<void()> m_fnBeginDrag;
    std::unique_ptr<CListTimerTarget> m_pTimerTarget;
    int m_bEraseBkgnd = 1;
    CompareFunc m_pfnCompare = nullptr;
    void* m_pCompareUser = nullptr;
    int m_nSortColumn = -1;
    bool m_bAscending = true;
    bool m_bMarkSortedColumn = false;
    bool m_bScrollBars = false;
    bool m_bScrollTimerPending = false;  // timer 1 runs; later rows do not restart it
    bool m_bRowsInOrder = true;
    // Row of each item data value (-1: none), valid while m_bRowMapValid; item data outside it
    // are found by a walk over the rows.
    mutable std::vector<int> m_rowOfData;
    mutable bool m_bRowMapValid = false;
    // Set at the start of each paint: the first selected row and the "not activated" text.
    int m_nPaintFirstSelected = -1;
    std::string m_strPaintNotActivated;
};
