// The device list control: a table view over a model of text rows with item data, a delegate
// that draws row colours and progress cells from the plain decisions, and the control's timers.
#include "listctrlex.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <compat/msg_target.h>

#include <algorithm>
#include <numeric>

#include "langxml.h"

// ---------------------------------------------------------------- the model

// Rows of texts, one per shown column, each row with its item data and check state. Rows live
// in slots of a pool that never move them; the order of the rows is a vector of slot numbers, so
// inserting a row in the middle or sorting moves plain numbers only.
class CListModel : public QAbstractTableModel {
public:
    // For a row listed in m_order, cells has exactly one entry per caption. InsertColumn,
    // RemoveAllColumns and InsertRows keep this true, and Text and SetText index cells without a
    // check because of it.
    struct Row {
        std::vector<QString> cells;
        intptr_t data = 0;
        bool checked = false;
    };

    // The table is flat: a valid parent means Qt is asking for children of a cell, and there are
    // none.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_order.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
    }

    // Roles other than the text and the check mark get an empty answer, so the view and delegate
    // fall back to their defaults for fonts, alignment and the like.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!IsCell(index.row(), index.column())) {
            return {};
        }
        const Row& row = At(index.row());
        if (role == Qt::DisplayRole) {
            return row.cells[index.column()];
        }
        // An empty answer here means no check box is drawn, so boxes appear in the first shown
        // column and only while the list is checkable.
        if (role == Qt::CheckStateRole && m_bCheckable && index.column() == 0) {
            return row.checked ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }

    // Reached when the user clicks a check box: the styled delegate writes the new state through
    // the model. Texts cannot be edited this way, and a partially checked value counts as
    // unchecked.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole || !m_bCheckable || index.column() != 0 ||
            !IsCell(index.row(), 0)) {
            return false;
        }
        SetChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(m_captions.size())) {
            return m_captions[section];
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_bCheckable && index.column() == 0) {
            f |= Qt::ItemIsUserCheckable;
        }
        if (m_bDraggable) {
            f |= Qt::ItemIsDragEnabled;
        }
        return f;
    }

    // The bounds test for callers of Text and SetText, which do not test themselves. Since cells
    // match the captions, testing against the caption count is enough.
    bool IsCell(int row, int col) const {
        return IsRow(row) && col >= 0 && col < static_cast<int>(m_captions.size());
    }
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_order.size()); }

    int InsertColumn(int col, const QString& caption) {
        col = std::clamp(col, 0, static_cast<int>(m_captions.size()));
        beginInsertColumns(QModelIndex(), col, col);
        m_captions.insert(m_captions.begin() + col, caption);
        // Only rows in use get the new cell. Free slots stay empty and are sized when InsertRows
        // fills them again.
        for (const uint32_t slot : m_order) {
            auto& cells = m_pool[slot].cells;
            cells.insert(cells.begin() + col, QString());
        }
        endInsertColumns();
        return col;
    }

    // Rows survive with their item data and check marks; they just have no cells until
    // InsertColumn adds empty ones.
    void RemoveAllColumns() {
        beginResetModel();
        m_captions.clear();
        for (const uint32_t slot : m_order) {
            m_pool[slot].cells.clear();
        }
        endResetModel();
    }

    // Inserts rows at row (clamped to the end) in one step; each row's cells are sized to the
    // columns. Returns the first row.
    int InsertRows(int row, std::vector<Row> rows) {
        row = std::clamp(row, 0, static_cast<int>(m_order.size()));
        if (rows.empty()) {
            return row;
        }
        std::vector<uint32_t> taken;
        taken.reserve(rows.size());
        // The pool is filled before the view is told anything. That is harmless because a slot
        // cannot be reached until m_order lists it.
        for (Row& fresh : rows) {
            fresh.cells.resize(m_captions.size());
            if (m_free.empty()) {
                taken.push_back(static_cast<uint32_t>(m_pool.size()));
                m_pool.push_back(std::move(fresh));
            } else {
                // Reuses the slot freed last, so the pool grows only when no free slot is left.
                taken.push_back(m_free.back());
                m_free.pop_back();
                m_pool[taken.back()] = std::move(fresh);
            }
        }
        // Qt expects the last new row here, not the count: three rows inserted at 5 are announced
        // as 5 to 7. The vector still has its size although its elements were moved from.
        beginInsertRows(QModelIndex(), row, row + static_cast<int>(rows.size()) - 1);
        m_order.insert(m_order.begin() + row, taken.begin(), taken.end());
        endInsertRows();
        return row;
    }

    // Takes the slot number out of the order, then blanks the slot to release its texts and offers
    // it for reuse. The other rows keep their slots.
    bool RemoveRow(int row) {
        if (!IsRow(row)) {
            return false;
        }
        beginRemoveRows(QModelIndex(), row, row);
        const uint32_t slot = m_order[row];
        m_order.erase(m_order.begin() + row);
        m_pool[slot] = Row();
        m_free.push_back(slot);
        endRemoveRows();
        return true;
    }

    // The order and the free list hold indices into the pool, so the three are cleared together; a
    // number left in either would point past the pool's end.
    void RemoveAllRows() {
        beginResetModel();
        m_order.clear();
        m_pool.clear();
        m_free.clear();
        endResetModel();
    }

    const QString& Text(int row, int col) const { return At(row).cells[col]; }

    // The cell must exist; CListCtrlEx::SetItemText checks that before calling. The signal names
    // one cell, so the view need not refresh the rest.
    void SetText(int row, int col, const QString& text) {
        At(row).cells[col] = text;
        const QModelIndex cell = index(row, col);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }

    intptr_t Data(int row) const { return At(row).data; }
    // No change signal is sent, because no role of data() exposes the item data and nothing on
    // screen depends on it directly.
    void SetDataValue(int row, intptr_t data) { At(row).data = data; }

    bool Checked(int row) const { return At(row).checked; }
    void SetChecked(int row, bool checked) {
        At(row).checked = checked;
        const QModelIndex cell = index(row, 0);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }

    // A reset makes the view read its cells again so that the boxes appear or vanish. It also
    // drops the view's selection, while the rows' check marks stay stored.
    void SetCheckable(bool on) {
        beginResetModel();
        m_bCheckable = on;
        endResetModel();
    }

    void SetDraggable(bool on) { m_bDraggable = on; }

    // Reorders the rows: new row i is old row order[i]. Selection and current row follow.
    void Permute(const std::vector<int>& order) {
        // Must come before m_order changes: on this signal the view saves its selection as
        // persistent indexes, which are then translated below.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRowOf(order.size());
        std::vector<uint32_t> sorted(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            // Inverse of order, needed to translate old indexes. With order {2, 0, 1}, old row 2
            // becomes row 0, old row 0 becomes row 1 and old row 1 becomes row 2. The argument
            // must name each existing row exactly once.
            newRowOf[order[i]] = static_cast<int>(i);
            sorted[i] = m_order[order[i]];
        }
        m_order = std::move(sorted);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& old : from) {
            to.append(index(newRowOf[old.row()], old.column()));
        }
        // Without this step the selection and the current cell would stay at their old row numbers
        // and so end up on different items.
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

private:
    // Two lookups, row to slot and slot to row data, with no bounds check; the row must have
    // passed IsRow or IsCell.
    Row& At(int row) { return m_pool[m_order[row]]; }
    const Row& At(int row) const { return m_pool[m_order[row]]; }

    std::vector<Row> m_pool;        // rows by slot; free slots are empty rows
    std::vector<uint32_t> m_free;   // free slots
    std::vector<uint32_t> m_order;  // slot of each row, in row order
    std::vector<QString> m_captions;
    bool m_bCheckable = false;
    bool m_bDraggable = false;
};

// ---------------------------------------------------------------- timers

class CListTimerTarget : public compat::CMsgTarget {
public:
    // Passes timer ticks on to the control. The pointer does not own the list: the list owns this
    // object and drops it first in its destructor.
    explicit CListTimerTarget(CListCtrlEx* list) : m_list(list) {}
    void OnTimer(uint32_t id) override { m_list->OnTimer(id); }

private:
    CListCtrlEx* m_list;
};

// ---------------------------------------------------------------- drawing

// Draws every cell with the row's colours, and the progress column as a bar.
class CListCellDelegate : public QStyledItemDelegate {
public:
    explicit CListCellDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        // Tested first, since a progress cell brings its own background and text colours and
        // ignores the row colours.
        if (m_list->IsProgressCell(row, index.column())) {
            PaintProgress(painter, option, m_list->m_pModel->Text(row, index.column()));
            return;
        }
        // Both cached arguments are set by CListCtrlEx::paintEvent just before the cells are
        // drawn, so nothing is searched again per cell.
        const CellColors colors = m_list->ColorsForRow(row, m_list->m_nPaintFirstSelected,
                                                       m_list->m_strPaintNotActivated);
        const QColor back = colors.back == CellBack::Highlight
                                ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                : ColorFromRef(kListClrWhite);
        painter->fillRect(option.rect, back);
        QStyleOptionViewItem opt(option);
        // The background is already filled. With these flags left on, the style would paint its
        // own highlight and focus frame over it, and would take the text colour from the
        // highlighted text role instead of the one set below.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.palette.setColor(QPalette::Text, ColorFromRef(colors.clrText));
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    void PaintProgress(QPainter* painter, const QStyleOptionViewItem& option,
                       const QString& text) const {
        // Pairs with restore at the end; otherwise the clip rectangle, pen and font would carry
        // over to the next cell drawn.
        painter->save();
        QRect rc = option.rect;
        // Goes by the cell's own selected state, so this background marks a progress cell in any
        // selected row, not just in the first one.
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->fillRect(rc, ColorFromRef(selected ? m_list->m_clrSelBack : m_list->m_clrBack));
        // A cell of 100 by 20 gives a frame area of 96 by 18 and, after the second adjust, a bar
        // of 92 by 14. At 50% the filled part is then 46 pixels wide and the rest 46.
        rc.adjust(2, 1, -2, -1);
        const int percent = ParseProgressPercent(text.toStdString());
        painter->setPen(QPen(ColorFromRef(g_clrAccent), 1));
        painter->setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, hence
        // the rectangle smaller by one.
        painter->drawRect(rc.adjusted(0, 0, -1, -1));
        rc.adjust(2, 2, -2, -2);
        const int fill = ProgressFillWidth(percent, rc.width());
        const QRect filled(rc.left(), rc.top(), fill, rc.height());
        const QRect rest(rc.left() + fill, rc.top(), rc.width() - fill, rc.height());
        painter->fillRect(filled, ColorFromRef(m_list->m_clrProgress));
        painter->fillRect(rest, ColorFromRef(m_list->m_clrProgressRest));
        // The text once over each part, in the colour that stands out on it.
        const int flags = Qt::AlignCenter | Qt::TextSingleLine;
        painter->setFont(option.font);
        // Both passes centre the text in the same rectangle, so its letters line up; the clip lets
        // each pass show only on its own part, and a letter on the border changes colour midway.
        painter->setClipRect(filled);
        painter->setPen(ColorFromRef(m_list->m_clrBack));
        painter->drawText(rc, flags, text);
        painter->setClipRect(rest);
        painter->setPen(ColorFromRef(m_list->m_clrText));
        painter->drawText(rc, flags, text);
        painter->restore();
    }

    CListCtrlEx* m_list;
};

// ---------------------------------------------------------------- the control

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTableView(parent),
      m_pModel(std::make_unique<CListModel>()),
      m_pTimerTarget(std::make_unique<CListTimerTarget>(this)) {
    // Starting colours come from the palette, converted to the numeric form the drawing code
    // keeps. The progress bar starts with the accent colour and its unfilled part with the button
    // colour.
    const QPalette pal = palette();
    m_clrText = RefFromColor(pal.color(QPalette::Active, QPalette::WindowText));
    m_clrBack = RefFromColor(pal.color(QPalette::Active, QPalette::Base));
    m_clrSelBack = RefFromColor(pal.color(QPalette::Active, QPalette::Highlight));
    m_clrProgress = g_clrAccent;
    m_clrProgressRest = RefFromColor(pal.color(QPalette::Active, QPalette::Button));

    setModel(m_pModel.get());
    // The view keeps a guarded pointer to its delegate; the delegate is a child of the view.
    setItemDelegate(std::make_unique<CListCellDelegate>(this).release());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the horizontal bar count in pixels, so the line step set in RefreshScrollBars is a
    // pixel distance too.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(true);
    setWordWrap(false);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
    // follow the hovered cell.
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { OnHeaderClicked(section); });
}

CListCtrlEx::~CListCtrlEx() {
    // Timers go first so that no tick reaches a half-destroyed list. The model is a member and
    // dies before the base view does, so the view is detached from it here.
    m_pTimerTarget.reset();
    setModel(nullptr);
}

// ---- columns

void CListCtrlEx::ResetColumns() {
    // Both directions of the column mapping are emptied together with the model's columns. The
    // sort column is a shown position, so it would mean nothing once the columns are gone.
    std::fill(m_arrColMap.begin(), m_arrColMap.end(), -1);
    m_pModel->RemoveAllColumns();
    m_arrSortType.clear();
    m_nSortColumn = -1;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // no column left to mark
    m_bRowsInOrder = false;
}

// Columns are added from left to right. Adding logical columns 0, 2 and 7 sets m_arrColMap[2] to 1
// and m_arrColMap[7] to 2, while m_arrSortType becomes {0, 2, 7} for the way back. A logical
// column outside the map adds nothing and gives -1.
int CListCtrlEx::AddShownColumn(int logicalCol, const QString& caption, int width) {
    if (logicalCol < 0 || logicalCol >= static_cast<int>(m_arrColMap.size())) {
        return -1;
    }
    const int shown = static_cast<int>(m_arrSortType.size());
    m_arrColMap[logicalCol] = shown;
    m_arrSortType.push_back(logicalCol);
    return InsertColumn(shown, caption, width);
}

int CListCtrlEx::InsertColumn(int shownCol, const QString& caption, int width) {
    const int col = m_pModel->InsertColumn(shownCol, caption);
    // Uses the position the model returned, which may differ from the one asked for because the
    // model clamps it.
    setColumnWidth(col, width);
    return col;
}

int CListCtrlEx::GetColumnCount() const {
    return m_pModel->columnCount();
}

int CListCtrlEx::ShownColumnOf(int logicalCol) const {
    if (logicalCol < 0 || logicalCol >= static_cast<int>(m_arrColMap.size())) {
        return -1;
    }
    const int shown = m_arrColMap[logicalCol];
    // Compared with the real column count as well, so an entry that points past the model's
    // columns reads as not shown.
    return shown >= 0 && shown < GetColumnCount() ? shown : -1;
}

// ---- rows and cells

int CListCtrlEx::GetItemCount() const {
    return m_pModel->rowCount();
}

int CListCtrlEx::InsertEmptyRow(int row) {
    std::vector<TListRow> rows(1);
    // The caller picks the position, so the rows can no longer be assumed to follow the sort
    // order. InsertRowsAt leaves this flag alone, because InsertRowsInOrder relies on it staying
    // set.
    m_bRowsInOrder = false;
    return InsertRowsAt(row, std::move(rows));
}

int CListCtrlEx::InsertRows(int row, std::vector<TListRow> rows) {
    m_bRowsInOrder = false;
    return InsertRowsAt(row, std::move(rows));
}

// Common path of the insertions. Incoming cells are numbered by logical column and are placed by
// shown column: with logical columns 0 and 2 shown, the texts {a, b, c} become {a, c}. Texts of
// columns not shown are dropped, and missing ones stay empty.
int CListCtrlEx::InsertRowsAt(int row, std::vector<TListRow> rows) {
    const int count = GetItemCount();
    std::vector<CListModel::Row> filled(rows.size());
    const int columns = GetColumnCount();
    for (size_t i = 0; i < rows.size(); ++i) {
        CListModel::Row& fresh = filled[i];
        fresh.cells.resize(columns);
        fresh.data = rows[i].data;
        for (size_t logical = 0; logical < rows[i].cells.size(); ++logical) {
            const int shown = ShownColumnOf(static_cast<int>(logical));
            if (shown >= 0) {
                fresh.cells[shown] = std::move(rows[i].cells[logical]);
            }
        }
    }
    const int first = m_pModel->InsertRows(row, std::move(filled));
    // Appending leaves the numbers of the earlier rows alone, so the map can be extended rather
    // than rebuilt. An insertion further up shifts the rows below it and makes the map stale.
    if (first == count && m_bRowMapValid) {
        // Appended rows come after every row there was, so only data not yet mapped get one.
        for (int r = first; r < GetItemCount(); ++r) {
            const intptr_t data = m_pModel->Data(r);
            if (data >= 0 && data < static_cast<intptr_t>(m_rowOfData.size())) {
                // With duplicate item data the topmost row keeps the entry, the same choice
                // FindRowByData makes when it rebuilds the map.
                if (m_rowOfData[data] < 0) {
                    m_rowOfData[data] = r;
                }
            } else {
                // Data negative or beyond the map's size cannot be entered here, so the next
                // lookup rebuilds the map from scratch.
                RowsMoved();
                break;
            }
        }
    } else {
        RowsMoved();
    }
    StartScrollBarTimer();
    return first;
}

void CListCtrlEx::InsertRowsInOrder(std::vector<TListRow> rows) {
    if (rows.empty()) {
        return;
    }
    if (!m_bMarkSortedColumn || m_nSortColumn < 0) {
        InsertRowsAt(GetItemCount(), std::move(rows));
        return;
    }
    // A few rows go to their places one by one (a binary search each); more are sorted among
    // themselves and merged into the rows in one reordering.
    constexpr size_t kPlaceEachMax = 8;
    if (m_bRowsInOrder && rows.size() <= kPlaceEachMax) {
        for (TListRow& row : rows) {
            // Finds the first row that the new one sorts before, so it lands after its equals.
            // Among 10, 20, 20, 30 a new 20 tests index 2, then index 3, and goes in at 3.
            int lo = 0;
            int hi = GetItemCount();
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (RowBefore(row.data, m_pModel->Data(mid), m_nSortColumn, m_bAscending)) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            std::vector<TListRow> one;
            // Goes in singly, because the next search must already see this row in place.
            one.push_back(std::move(row));
            InsertRowsAt(lo, std::move(one));
        }
        return;
    }
    // Read before the insertion, while the count still covers just the old rows. Zero tells
    // SortRows that nothing can be taken as sorted and everything has to be.
    const int inOrder = m_bRowsInOrder ? GetItemCount() : 0;
    InsertRowsAt(GetItemCount(), std::move(rows));
    SortRows(m_nSortColumn, m_bAscending, inOrder);
}

bool CListCtrlEx::DeleteItem(int row) {
    if (!m_pModel->RemoveRow(row)) {
        return false;
    }
    RowsMoved();
    return true;
}

void CListCtrlEx::DeleteAllItems() {
    m_pModel->RemoveAllRows();
    // An empty list is in order by definition, so filling it through InsertRowsInOrder can start
    // from there.
    m_bRowsInOrder = true;
    RowsMoved();
}

// Drops only the validity flag; the map is rebuilt by the next FindRowByData, so a run of
// deletions costs no rebuild until a lookup is made.
void CListCtrlEx::RowsMoved() {
    m_bRowMapValid = false;
}

// Answers from a map built on demand, and gives the topmost row when several share the data, or -1
// when none does. Data 5, 2, 5 in three rows make a map of six entries, with 0 at index 5, 1 at
// index 2 and -1 elsewhere.
int CListCtrlEx::FindRowByData(intptr_t data) const {
    const int count = GetItemCount();
    if (!m_bRowMapValid) {
        // Item data are indices into the owner's array, so a plain vector maps them; a value
        // far beyond the number of rows is left to the walk below.
        const intptr_t limit = 4 * static_cast<intptr_t>(count) + 1024;
        intptr_t size = 0;
        for (int row = 0; row < count; ++row) {
            const intptr_t value = m_pModel->Data(row);
            if (value >= 0 && value < limit) {
                size = std::max(size, value + 1);
            }
        }
        m_rowOfData.assign(static_cast<size_t>(size), -1);
        // Walks upwards so that the topmost of several rows with equal data writes last and wins.
        for (int row = count - 1; row >= 0; --row) {
            const intptr_t value = m_pModel->Data(row);
            if (value >= 0 && value < size) {
                m_rowOfData[value] = row;
            }
        }
        m_bRowMapValid = true;
    }
    if (data >= 0 && data < static_cast<intptr_t>(m_rowOfData.size())) {
        return m_rowOfData[data];
    }
    // Reached for negative data or data past the map's end. It scans from the top, so duplicates
    // again give the topmost row.
    for (int row = 0; row < count; ++row) {
        if (m_pModel->Data(row) == data) {
            return row;
        }
    }
    return -1;
}

void CListCtrlEx::SetCellText(int logicalCol, int row, const QString& text) {
    Q_ASSERT_X(logicalCol >= 0 && logicalCol < static_cast<int>(m_arrColMap.size()),
               "CListCtrlEx::SetCellText", "logical column outside the column map");
    // A logical column that is not shown is no error: the text is simply not stored. GetCellText
    // likewise answers an empty text for it.
    const int shown = ShownColumnOf(logicalCol);
    if (shown >= 0) {
        SetItemText(row, shown, text);
    }
}

QString CListCtrlEx::GetCellText(int logicalCol, int row) const {
    Q_ASSERT_X(logicalCol >= 0 && logicalCol < static_cast<int>(m_arrColMap.size()),
               "CListCtrlEx::GetCellText", "logical column outside the column map");
    const int shown = ShownColumnOf(logicalCol);
    return shown >= 0 ? GetItemText(row, shown) : QString();
}

void CListCtrlEx::SetItemText(int row, int shownCol, const QString& text) {
    if (m_pModel->IsCell(row, shownCol)) {
        m_pModel->SetText(row, shownCol, text);
        // A new text in the sort column suggests that the row's place has changed, so the next
        // InsertRowsInOrder sorts the whole list instead of searching in it.
        if (shownCol == m_nSortColumn) {
            m_bRowsInOrder = false;
        }
    }
}

QString CListCtrlEx::GetItemText(int row, int shownCol) const {
    return m_pModel->IsCell(row, shownCol) ? m_pModel->Text(row, shownCol) : QString();
}

// A row that does not exist gives -1, which cannot be told apart from a stored -1.
int CListCtrlEx::GetItemData(int row) const {
    return m_pModel->IsRow(row) ? static_cast<int>(m_pModel->Data(row)) : -1;
}

bool CListCtrlEx::SetItemData(int row, intptr_t data) {
    if (!m_pModel->IsRow(row)) {
        return false;
    }
    m_pModel->SetDataValue(row, data);
    // Comparisons work on the item data, so a new value can put the row out of order, and the
    // lookup map no longer matches either.
    m_bRowsInOrder = false;
    RowsMoved();
    return true;
}

void CListCtrlEx::SetCheckBoxes(bool bOn) {
    m_pModel->SetCheckable(bOn);
}

void CListCtrlEx::SetBeginDragHandler(std::function<void()> handler) {
    m_fnBeginDrag = std::move(handler);
    // An empty handler switches dragging off again; the model's item flags and the view's settings
    // have to agree for a drag to start.
    const bool on = static_cast<bool>(m_fnBeginDrag);
    m_pModel->SetDraggable(on);
    setDragEnabled(on);
    setDragDropMode(on ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

// Replaces the view's own drag entirely. The base method is not called, so the handler has to
// carry out the whole drag.
void CListCtrlEx::startDrag(Qt::DropActions /*supportedActions*/) {
    if (m_fnBeginDrag) {
        m_fnBeginDrag();
    }
}

bool CListCtrlEx::GetCheck(int row) const {
    return m_pModel->IsRow(row) && m_pModel->Checked(row);
}

void CListCtrlEx::SetCheck(int row, bool bChecked) {
    if (m_pModel->IsRow(row)) {
        m_pModel->SetChecked(row, bChecked);
    }
}

int CListCtrlEx::GetFirstSelectedRow() const {
    const QItemSelectionModel* sel = selectionModel();
    if (sel == nullptr) {
        return -1;
    }
    // Selection ranges come in no fixed order, so the smallest top row is searched for rather than
    // taken from the first range.
    int first = -1;
    for (const QItemSelectionRange& range : sel->selection()) {
        if (first < 0 || range.top() < first) {
            first = range.top();
        }
    }
    return first;
}

std::vector<int> CListCtrlEx::GetSelectedRows() const {
    std::vector<int> rows;
    if (const QItemSelectionModel* sel = selectionModel()) {
        for (const QItemSelectionRange& range : sel->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                rows.push_back(row);
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    // Ranges can share rows: 3 to 5 and 1 to 3 list row 3 twice. unique removes neighbours only,
    // which is why the sort comes first.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Replaces the whole selection by this row and makes it current. A row outside the list leaves the
// selection as it was.
void CListCtrlEx::SelectRow(int row) {
    if (m_pModel->IsRow(row) && selectionModel() != nullptr) {
        selectionModel()->setCurrentIndex(
            m_pModel->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// ---- sorting

void CListCtrlEx::EnableMarkSortedColumn(bool bMark) {
    // More than a header arrow: InsertRowsInOrder and SortNow keep the rows sorted only while this
    // is on.
    m_bMarkSortedColumn = bMark;
    horizontalHeader()->setSortIndicatorShown(bMark);
}

// Remembers column and direction for later insertions, SortNow and the sort timer, then sorts at
// once.
void CListCtrlEx::Sort(int shownCol, bool bAscending) {
    m_nSortColumn = shownCol;
    m_bAscending = bAscending;
    if (m_bMarkSortedColumn) {
        horizontalHeader()->setSortIndicator(shownCol,
                                             bAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    SortRows(shownCol, bAscending);
}

void CListCtrlEx::SortNow() {
    if (m_bMarkSortedColumn && m_nSortColumn >= 0) {
        SortRows(m_nSortColumn, m_bAscending);
    }
}

int CListCtrlEx::OnCompareItems(intptr_t data1, intptr_t data2, int shownCol) {
    // With no comparison function set, all rows count as equal, and the stable sort leaves them
    // where they are.
    return m_pfnCompare != nullptr ? m_pfnCompare(data1, data2, shownCol, m_pCompareUser) : 0;
}

bool CListCtrlEx::RowBefore(intptr_t dataA, intptr_t dataB, int shownCol, bool bAscending) {
    const int result = OnCompareItems(dataA, dataB, shownCol);
    // Descending tests for greater instead of negating the ascending answer. Equal rows must come
    // before each other in neither direction, or the sort would lose its strict ordering.
    return bAscending ? result < 0 : result > 0;
}

// The first sortedRows rows must already be in this order. With 100 such rows and 20 appended,
// only the last 20 are sorted and then merged in; when the value equals the row count nothing is
// sorted, and 0 sorts everything.
void CListCtrlEx::SortRows(int shownCol, bool bAscending, int sortedRows) {
    const int count = GetItemCount();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](int a, int b) {
        // The numbers compared are old row positions, valid throughout the sort because the model
        // is not touched until Permute.
        return RowBefore(m_pModel->Data(a), m_pModel->Data(b), shownCol, bAscending);
    };
    // Stable merges: a careless comparison can reorder rows oddly but never breaks the sort,
    // and rows that compare equal keep their order, new rows after the old ones.
    if (sortedRows > 0 && sortedRows < count) {
        std::stable_sort(order.begin() + sortedRows, order.end(), before);
        std::inplace_merge(order.begin(), order.begin() + sortedRows, order.end(), before);
    } else if (sortedRows < count) {
        std::stable_sort(order.begin(), order.end(), before);
    }
    m_bRowsInOrder = true;
    // An order that changed nothing skips the reordering, which spares the view a new layout and
    // keeps the data map valid.
    bool moved = false;
    for (int i = 0; i < count && !moved; ++i) {
        moved = order[i] != i;
    }
    if (moved) {
        m_pModel->Permute(order);
        RowsMoved();
    }
}

void CListCtrlEx::OnHeaderClicked(int shownCol) {
    // A second click on the same column turns the direction round; any other column starts
    // ascending.
    const bool ascending = shownCol == m_nSortColumn ? !m_bAscending : true;
    Sort(shownCol, ascending);
}

// ---- drawing

void CListCtrlEx::SetEraseBkgnd(bool bErase) {
    m_bEraseBkgnd = bErase ? 1 : 0;
}

CellColors CListCtrlEx::ColorsForRow(int row, int firstSelected,
                                     const std::string& notActivatedText) const {
    // A state column that is unset or not shown counts as no state cell, so no row turns red by
    // it.
    const int stateShown = m_nStateCol != -1 ? ShownColumnOf(m_nStateCol) : -1;
    const bool hasState = stateShown >= 0 && m_pModel->IsCell(row, stateShown);
    // Converted to UTF-8, the encoding of the language texts, since the two are compared byte by
    // byte.
    const std::string state = hasState ? m_pModel->Text(row, stateShown).toStdString() : "";
    return DecideCellColors(row == firstSelected, hasState, state, notActivatedText);
}

CellColors CListCtrlEx::CellColorsAt(int row) const {
    return ColorsForRow(row, GetFirstSelectedRow(), g_langPublic.GetText("noactived"));
}

bool CListCtrlEx::IsProgressCell(int row, int shownCol) const {
    if (m_nProgressCol == -1) {
        return false;
    }
    // The progress column is kept as a logical number, so it is translated first. A cell of that
    // column without the closing percent sign is drawn as plain text.
    const int shown = ShownColumnOf(m_nProgressCol);
    return shown >= 0 && shown == shownCol && m_pModel->IsCell(row, shownCol) &&
           m_pModel->Text(row, shownCol).endsWith(QLatin1Char('%'));
}

QString CListCtrlEx::ToolTipTextAt(int row, int shownCol) const {
    if (shownCol < 0 || shownCol >= static_cast<int>(m_arrSortType.size()) ||
        !m_pModel->IsCell(row, shownCol)) {
        return QString();
    }
    // m_arrSortType turns the shown position back into the logical column, so the tip follows the
    // version column wherever it is placed.
    if (!ShowsVersionTip(m_arrSortType[shownCol], m_pModel->Text(row, shownCol).toStdString())) {
        return QString();
    }
    return QString::fromStdString(g_langPublic.GetText("vertip"));
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
    // Looked up once per paint and shared by the delegate for its cells, instead of walking the
    // selection and searching the text table for each one.
    m_nPaintFirstSelected = GetFirstSelectedRow();
    m_strPaintNotActivated = g_langPublic.GetText("noactived");
    QTableView::paintEvent(event);
}

bool CListCtrlEx::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex cell = indexAt(help->pos());
        const QString tip = m_bToolTip != 0 && cell.isValid()
                                ? ToolTipTextAt(cell.row(), cell.column())
                                : QString();
        // An empty text covers tips switched off, no cell under the mouse, a cell without a tip
        // and a missing language text alike.
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        // Marks the event as handled, so the base view does not go on to show a tip of its own.
        return true;
    }
    return QTableView::viewportEvent(event);
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* event) {
    if (m_bToolTip != 0) {
        const QModelIndex cell = indexAt(event->position().toPoint());
        // Off the cells both numbers are -1, so leaving a cell for empty space also counts as a
        // change and hides its tip.
        const int row = cell.isValid() ? cell.row() : -1;
        const int col = cell.isValid() ? cell.column() : -1;
        if (row != m_nHoverItem || col != m_nHoverSubItem) {
            m_nHoverItem = row;
            m_nHoverSubItem = col;
            // The tip of the new cell shows after the next hover pause.
            QToolTip::hideText();
        }
    }
    QTableView::mouseMoveEvent(event);
}

void CListCtrlEx::resizeEvent(QResizeEvent* event) {
    // The base class goes first so that the bars are judged by the new viewport size.
    QTableView::resizeEvent(event);
    RefreshScrollBars();
}

void CListCtrlEx::CreateScrollBars() {
    m_bScrollBars = true;
    RefreshScrollBars();
}

void CListCtrlEx::RefreshScrollBars() {
    if (!m_bScrollBars) {
        return;
    }
    // The bars' ranges from the rows and columns as they are now, not at the next layout.
    updateGeometries();
    // Two passes: showing or hiding one bar changes the page of the other.
    for (int pass = 0; pass < 2; ++pass) {
        bool changed = false;
        const auto apply = [&changed](QScrollBar* bar, Qt::ScrollBarPolicy current,
                                      const auto& setPolicy) {
            // With a page of 10, a maximum of 0 gives 9 >= 10 and hides the bar, while a maximum
            // of 1 gives 10 >= 10 and shows it. A page of 0 never shows it.
            const int page = bar->pageStep();
            // The last unit of the content is the bar's maximum plus its page, less one.
            const bool shown = ScrollBarShown(bar->maximum() + page - 1, page) && page > 0;
            const Qt::ScrollBarPolicy wanted =
                shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
            if (wanted != current) {
                // Set only on a real change, as each change of policy makes the view lay itself
                // out again and calls for another pass.
                setPolicy(wanted);
                changed = true;
            }
        };
        apply(verticalScrollBar(), verticalScrollBarPolicy(),
              [this](Qt::ScrollBarPolicy p) { setVerticalScrollBarPolicy(p); });
        apply(horizontalScrollBar(), horizontalScrollBarPolicy(),
              [this](Qt::ScrollBarPolicy p) { setHorizontalScrollBarPolicy(p); });
        horizontalScrollBar()->setSingleStep(ScrollLineStep(horizontalScrollBar()->pageStep()));
        if (!changed) {
            break;
        }
        // Recomputes ranges and pages with the new policies, so the second pass judges the room
        // that is really left.
        updateGeometries();
    }
}

// ---- timers

bool CListCtrlEx::SetTimer(uint32_t id, int ms) {
    // False when the timer target is already gone, as it is during destruction, or when the target
    // could not start the timer.
    return m_pTimerTarget != nullptr && m_pTimerTarget->SetTimer(id, ms);
}

bool CListCtrlEx::KillTimer(uint32_t id) {
    return m_pTimerTarget != nullptr && m_pTimerTarget->KillTimer(id);
}

void CListCtrlEx::StartScrollBarTimer() {
    // Started by the first of a run of insertions and left running by the others, so the bars
    // follow a list that keeps filling.
    if (!m_bScrollTimerPending) {
        // Keeps the result of SetTimer, so a timer that failed to start is tried again by the next
        // insertion.
        m_bScrollTimerPending = SetTimer(kTimerScrollBars, kScrollBarDelayMs);
    }
}

void CListCtrlEx::OnTimer(uint32_t id) {
    if (id == kTimerScrollBars) {
        // Cleared so that insertions after this tick can start the timer again; killing it makes
        // each start good for one refresh.
        m_bScrollTimerPending = false;
        KillTimer(kTimerScrollBars);
        RefreshScrollBars();
    } else if (id == kTimerSort) {
        // Also a single shot. Unlike SortNow, it sorts even when the sorted column is not marked,
        // as long as one has been chosen.
        KillTimer(kTimerSort);
        if (m_nSortColumn >= 0) {
            SortRows(m_nSortColumn, m_bAscending);
        }
    }
}
